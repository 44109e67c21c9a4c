// The capload program: command line, the capture files of the patterns in
// name order, the message each file makes, and the units of work that put
// them onto the queue.
#include "capload/capload.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "base/age.h"
#include "base/command_line.h"
#include "base/long_options.h"
#include "capture/capture_file.h"
#include "mq/put_time.h"
#include "mqi/session.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/patterns.h"
#include "platform/signals.h"

namespace cap {
namespace {

// A run ended by signal N ends with 128 + N, as a shell reports it.
constexpr int kExitSignalBase = 128;

constexpr const char* kBanner = "MQSeries Message Put Utility Jul  2 2001\n";
constexpr const char* kUsage[] = {
    "Required parameter missing!\n",
    "\nSyntax:  Capload QueueName FileName.cap... [-m:QueueManager] [-a]",
    "\n         QueueName Queue to put the messages on.",
    "\n         FileName.cap Capture files to put, one message each (* and ? as wildcards).",
    "\n         -m  QueueManager",
    "\n         -a  AllContext - keep the identity and origin context of the files",
    "\n",
};

// The letters capload serves, and whether a value follows each; every
// other letter is refused.
constexpr LetterOption kLetters[] = {{'m', true}, {'a', false}};
constexpr LongOption kPaceOption{"pace", OptionValue::Required, "original",
                                 "Wait between puts as the files' put times were spaced"};
constexpr LongOption kMaxWaitOption{"max-wait", OptionValue::Required, "AGE",
                                    "The longest wait of --pace (90s, 15m, 2h, 7d; 10s when not given)"};
constexpr LongOption kRateOption{"rate", OptionValue::Required, "N", "Put at most N messages a second"};
constexpr LongOption kLongOptions[] = {kPaceOption, kMaxWaitOption, kRateOption, kHelpOption, kVersionOption};

// A paced run's waits are slept in slices this long, with a look at the
// signal flag between them.
constexpr std::int64_t kWaitSliceMicroseconds = 100000;
constexpr std::int64_t kMicrosecondsPerHundredth = 10000;
constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

constexpr MQLONG kOpenOptions = MQOO_OUTPUT | MQOO_FAIL_IF_QUIESCING;  // 8208

// The fields of the descriptor that a put takes from its caller, and the
// context groups that only set-all-context keeps.
constexpr const FieldRow* kCarriedFields[] = {
    &mdField("Report"),      &mdField("MsgType"),        &mdField("Expiry"),       &mdField("Feedback"),
    &mdField("Encoding"),    &mdField("CodedCharSetId"), &mdField("Format"),       &mdField("Priority"),
    &mdField("Persistence"), &mdField("MsgId"),          &mdField("CorrelId"),     &mdField("ReplyToQ"),
    &mdField("ReplyToQMgr"), &mdField("GroupId"),        &mdField("MsgSeqNumber"), &mdField("Offset"),
    &mdField("MsgFlags"),    &mdField("OriginalLength"),
};
constexpr const FieldRow* kContextFields[] = {
    // identity context
    &mdField("UserIdentifier"),
    &mdField("AccountingToken"),
    &mdField("ApplIdentityData"),
    // origin context
    &mdField("PutApplType"),
    &mdField("PutApplName"),
    &mdField("PutDate"),
    &mdField("PutTime"),
    &mdField("ApplOriginData"),
};

void copyField(Mqmd& to, const Mqmd& from, const FieldRow& f) {
  for (std::uint32_t i = 0; i < f.width; ++i) to[f.offset + i] = from[f.offset + i];
}

// A file to put: a pattern's match, or a pattern that matched nothing,
// which stands for itself and is tried as a file name: when nothing is
// there, no file matches it; otherwise opening it says why it matched
// nothing (a folder that may not be listed, a file where a folder should
// be).
struct FileToPut {
  std::string path;
  bool unmatchedPattern = false;
};

// The paths of a pattern's matches, in name order.
void addMatches(const std::string& pattern, std::vector<FileToPut>& paths) {
  std::vector<std::string> names = platform::expandPattern(pattern);
  if (names.empty()) {
    paths.push_back({pattern, true});
    return;
  }
  const std::string prefix = platform::directoryPrefix(pattern);
  for (const std::string& name : names) paths.push_back({prefix + name, false});
}

// The line that says why a file cannot be put (without its end), or ""
// when it was read whole.
std::string readFailure(const FileToPut& file, const platform::FileData& data) {
  switch (data.status) {
    case platform::FileData::Ok:
      break;
    case platform::FileData::CannotOpen:
      if (file.unmatchedPattern && data.error.missing()) return "No file matches " + file.path;
      return "Unable to read " + file.path + ": " + data.why;
    case platform::FileData::NoMemory:
      return "Unable to read " + file.path + ": it is too large to be held in memory";
    case platform::FileData::ReadError:
      return "Unable to read " + file.path + ": " + data.why;
  }
  // A message length is an MQLONG: a body beyond it cannot be put.
  if (data.size > static_cast<std::size_t>(std::numeric_limits<MQLONG>::max()))
    return "Unable to read " + file.path + ": it is too large for one message";
  return "";
}

struct LoadedFile {
  std::string path;
  platform::FileData data;
};

// The clock of the program.
class PlatformClock final : public PaceClock {
 public:
  std::int64_t nowMicroseconds() override { return platform::steadyMicroseconds(); }
  void sleepMicroseconds(std::int64_t us) override { platform::sleepMicroseconds(us); }
};

// The time to leave between the put of a file and the next one's: with
// --pace=original the gap between their put times (0 when it is negative
// or either is no date), at most --max-wait; with --rate=N a second's Nth
// part, rounded up to a whole microsecond; with both the longer.
std::int64_t paceMicroseconds(const CaploadOptions& o, std::optional<std::int64_t> previous,
                              std::optional<std::int64_t> next) {
  std::int64_t wait = 0;
  if (o.paceOriginal && previous && next && *next > *previous) {
    const std::int64_t longest = o.maxWaitSeconds * kMicrosecondsPerSecond;
    const std::int64_t hundredths = *next - *previous;
    wait = hundredths >= longest / kMicrosecondsPerHundredth ? longest : hundredths * kMicrosecondsPerHundredth;
  }
  if (o.rate > 0) wait = std::max(wait, (kMicrosecondsPerSecond + o.rate - 1) / o.rate);
  return wait;
}

// One run of capload after its command line is read.
class Load {
 public:
  Load(const CaploadOptions& o, const mqi::MqApiSource& api, CaploadIo io, PutBatchLimits limits, PaceClock& clock)
      : o_(o),
        session_(api, {io.console, io.error}, o.queueManager, o.queue),
        io_(io),
        limits_(limits),
        clock_(clock) {}

  int run();

 private:
  void line(const std::string& text) { io_.console.write(text); }
  void putLoop();
  // Reads the next batch's files whole; false when one cannot be read (the
  // run then stops with nothing of this batch put).
  bool readBatch(std::vector<LoadedFile>& batch);
  // Puts a batch and commits it; false when a put or the commit failed.
  bool putBatch(const std::vector<LoadedFile>& batch);
  // Commits the `put` messages of the unit in hand; false when that failed.
  bool commit(long put);
  bool paced() const { return o_.paceOriginal || o_.rate > 0; }
  // Sleeps until the clock reaches `due`; false when a signal came first.
  bool waitUntil(std::int64_t due);

  const CaploadOptions& o_;
  mqi::QueueSession session_;
  CaploadIo io_;
  PutBatchLimits limits_;
  PaceClock& clock_;

  std::vector<FileToPut> paths_;
  std::size_t next_ = 0;  // the next path to read
  long committed_ = 0;
  // Paced: whether a message was put, when (by clock_), and the put time
  // of its file.
  bool anyPut_ = false;
  std::int64_t lastPutAt_ = 0;
  std::optional<std::int64_t> lastPutTime_;
};

int Load::run() {
  for (const std::string& pattern : o_.patterns) addMatches(pattern, paths_);
  const MQLONG options = kOpenOptions | (o_.allContext ? MQOO_SET_ALL_CONTEXT : 0);
  return session_.run(
      mqi::QueueUse::Output, options, [this] { putLoop(); },
      [this] { line(format("%ld Messages put to queue.\n", committed_)); });
}

void Load::putLoop() {
  // A request to end (SIGINT, SIGTERM, SIGHUP) is looked at between files:
  // no file is read or put after it, and the batch in hand is committed
  // with the files put so far, exactly those whose lines were printed.
  while (next_ < paths_.size() && platform::terminationSignal() == 0) {
    std::vector<LoadedFile> batch;
    if (!readBatch(batch)) return;
    if (!putBatch(batch)) return;
  }
}

bool Load::readBatch(std::vector<LoadedFile>& batch) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  while (next_ < paths_.size() && static_cast<long>(batch.size()) < limits_.messages) {
    if (platform::terminationSignal() != 0) break;
    const FileToPut& next = paths_[next_++];
    LoadedFile file;
    file.path = next.path;
    file.data = platform::readWholeFile(file.path);
    const std::string failure = readFailure(next, file.data);
    if (!failure.empty()) {
      // Nothing of this batch has been put: the batches before it stay.
      io_.console.flush();
      io_.error.write(format("%s; %zu message%s of its batch not put\n", failure.c_str(), batch.size(),
                             batch.size() == 1 ? "" : "s"));
      session_.fail();
      return false;
    }
    bytes += file.data.size;
    batch.push_back(std::move(file));
    if (bytes >= limits_.bytes) break;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limits_.milliseconds)) break;
  }
  return true;
}

bool Load::putBatch(const std::vector<LoadedFile>& batch) {
  MQPMO pmo = mqi::defaultPmo();
  const MQLONG putOptions =
      MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING | (o_.allContext ? MQPMO_SET_ALL_CONTEXT : MQPMO_DEFAULT_CONTEXT);
  long put = 0;  // the messages of the unit in hand
  for (const LoadedFile& file : batch) {
    if (platform::terminationSignal() != 0) break;
    MessageToPut m = messageFromCapture(MutableBytes(file.data.bytes.get(), file.data.size), o_.allContext);
    if (paced()) {
      if (anyPut_) {
        const std::int64_t due = lastPutAt_ + paceMicroseconds(o_, lastPutTime_, m.putTime);
        if (clock_.nowMicroseconds() < due) {
          // No unit of work spans a wait: what is put so far is committed
          // first, so that another program sees it now.
          if (put > 0 && !commit(put)) return false;
          put = 0;
          if (!waitUntil(due)) break;
        }
      }
      anyPut_ = true;
      lastPutAt_ = clock_.nowMicroseconds();
      lastPutTime_ = m.putTime;
    }
    pmo.Options = putOptions;
    const mqi::CallResult r = session_.put(m.md.data(), pmo, static_cast<MQLONG>(m.body.size()), m.body.chars().data());
    if (r.reason != MQRC_NONE) session_.reportReason("MQPUT", r.reason);
    if (r.cc == MQCC_FAILED) {
      // The batch's earlier puts are taken back with it.
      session_.backOut();
      session_.failWith(r.reason);
      return false;
    }
    line(file.path + "\n");
    ++put;
  }
  return put == 0 || commit(put);
}

bool Load::commit(long put) {
  MQLONG reason = MQRC_NONE;
  if (!session_.commit(&reason)) {
    // Whatever of the unit a failed commit left open is backed out, so
    // that the disconnect cannot commit messages the count leaves out.
    session_.backOut();
    // Only MQRC_BACKED_OUT says that nothing of the batch was put; after
    // any other reason the queue manager may still carry it out.
    if (reason != MQRC_BACKED_OUT) {
      io_.console.flush();
      io_.error.write(
          format("%ld message%s of the last batch of unknown outcome: put or not\n", put, put == 1 ? "" : "s"));
    }
    return false;
  }
  committed_ += put;
  return true;
}

bool Load::waitUntil(std::int64_t due) {
  for (;;) {
    if (platform::terminationSignal() != 0) return false;
    const std::int64_t left = due - clock_.nowMicroseconds();
    if (left <= 0) return true;
    clock_.sleepMicroseconds(std::min(left, kWaitSliceMicroseconds));
  }
}

}  // namespace

CaploadParse parseCaploadArguments(const std::vector<std::string>& args, CaploadOptions& o) {
  if (args.empty()) return CaploadParse::MissingArgument;
  switch (infoRequest(args)) {
    case InfoRequest::Help:
      return CaploadParse::Help;
    case InfoRequest::Version:
      return CaploadParse::Version;
    case InfoRequest::None:
      break;
  }
  auto refuse = [&o](Refusal refusal) {
    o.refusal = std::move(refusal);
    return CaploadParse::Refused;
  };
  auto invalid = [&refuse](const LongOption& option, const std::string& value, const char* hint) {
    return refuse({"Invalid value \"" + value + "\" for --" + std::string(option.name) + "\n", hint});
  };
  o.queue = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      o.patterns.push_back(a);  // "/..." is a path
      continue;
    }
    if (isLongOption(a)) {
      const LongOptionRead read = readLongOption(kLongOptions, args, i);
      if (read.outcome != LongOptionRead::Ok) return refuse(refusalOf(read, a));
      // --help and --version are answered before the scan.
      const std::string value = read.value.value_or("");
      if (read.option->name == kPaceOption.name) {
        if (value != "original") return invalid(kPaceOption, value, "write it as --pace=original\n");
        o.paceOriginal = true;
      } else if (read.option->name == kMaxWaitOption.name) {
        const std::optional<std::int64_t> seconds = readAgeSeconds(value);
        if (!seconds)
          return invalid(kMaxWaitOption, value,
                         "write it as a whole number with s, m, h or d (90s, 15m, 2h, 7d), or of seconds alone\n");
        o.maxWaitSeconds = *seconds;
      } else if (read.option->name == kRateOption.name) {
        long rate = 0;
        if (!readWholeNumber(value, rate) || rate < 1)
          return invalid(kRateOption, value, "write it as a whole number of messages a second, 1 or more\n");
        o.rate = rate;
      }
      continue;
    }
    if (std::optional<Refusal> refused = refuseLetterOption(kLetters, kLongOptions, a)) return refuse(*refused);
    OptionArgument option = readOption(a);
    const char letter = option.letter;
    std::string& value = option.value;
    switch (letter) {
      case 'm':
        takeNextArgument(value, args, i);
        o.queueManager = value;
        break;
      case 'a':
        o.allContext = true;
        break;
      default:
        break;  // only the letters served come here
    }
  }
  return o.patterns.empty() ? CaploadParse::MissingArgument : CaploadParse::Ok;
}

MessageToPut messageFromCapture(MutableBytes file, bool allContext) {
  CaptureParts parts = splitCapture(file);
  MessageToPut m;
  m.md = defaultDescriptor();
  mdSetInt(m.md, md::Version, MQMD_VERSION_2);
  for (const FieldRow* f : kCarriedFields) copyField(m.md, parts.md, *f);
  if (allContext)
    for (const FieldRow* f : kContextFields) copyField(m.md, parts.md, *f);
  m.body = parts.body.view();
  if (parts.hasDescriptor) m.putTime = putTimeHundredths(parts.md);
  return m;
}

int runCapload(const std::vector<std::string>& args, const mqi::MqApiSource& api, CaploadIo io, PutBatchLimits limits,
               PaceClock* clock) {
  io.console.write(kBanner);
  CaploadOptions options;
  switch (parseCaploadArguments(args, options)) {
    case CaploadParse::MissingArgument:
      for (const char* part : kUsage) io.console.write(part);
      return kExitUsage;
    case CaploadParse::Refused:
      writeRefusal(io.console, io.error, options.refusal, kUsage);
      return kExitUsage;
    case CaploadParse::Help:
      writeHelp(io.console, kUsage, kLongOptions);
      return 0;
    case CaploadParse::Version:
      writeVersion(io.console, "capload");
      return 0;
    case CaploadParse::Ok:
      break;
  }
  PlatformClock platformClock;
  Load load(options, api, io, limits, clock ? *clock : platformClock);
  const int code = load.run();
  // A run that a signal ended says so, whatever else happened.
  if (int caught = platform::terminationSignal()) return kExitSignalBase + caught;
  return code;
}

}  // namespace cap
