// The capload program: command line, the capture files of the patterns in
// name order, the message each file makes, and the units of work that put
// them onto the queue.
#include "capload/capload.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>

#include "base/command_line.h"
#include "capture/capture_file.h"
#include "mqi/session.h"
#include "platform/files.h"
#include "platform/patterns.h"
#include "platform/signals.h"

namespace cap {
namespace {

constexpr int kExitUsage = 99;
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

constexpr MQLONG kOpenOptions = MQOO_OUTPUT | MQOO_FAIL_IF_QUIESCING;  // 8208

// The fields of the descriptor that a put takes from its caller, and the
// context groups that only set-all-context keeps.
constexpr const MdField* kCarriedFields[] = {
    &mdField("Report"),      &mdField("MsgType"),        &mdField("Expiry"),       &mdField("Feedback"),
    &mdField("Encoding"),    &mdField("CodedCharSetId"), &mdField("Format"),       &mdField("Priority"),
    &mdField("Persistence"), &mdField("MsgId"),          &mdField("CorrelId"),     &mdField("ReplyToQ"),
    &mdField("ReplyToQMgr"), &mdField("GroupId"),        &mdField("MsgSeqNumber"), &mdField("Offset"),
    &mdField("MsgFlags"),    &mdField("OriginalLength"),
};
constexpr const MdField* kContextFields[] = {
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

void copyField(Mqmd& to, const Mqmd& from, const MdField& f) {
  for (std::uint32_t i = 0; i < f.width; ++i) to[f.offset + i] = from[f.offset + i];
}

// The paths of a pattern's matches, in name order; a pattern that matches
// nothing stands for itself (and fails to be read).
void addMatches(const std::string& pattern, std::vector<std::string>& paths) {
  std::vector<std::string> names = platform::expandPattern(pattern);
  if (names.empty()) {
    paths.push_back(pattern);
    return;
  }
  const std::string prefix = platform::directoryPrefix(pattern);
  for (const std::string& name : names) paths.push_back(prefix + name);
}

// Why a file cannot be put, or "" when it was read whole.
std::string readFailure(const platform::FileData& file) {
  switch (file.status) {
    case platform::FileData::Ok:
      break;
    case platform::FileData::CannotOpen:
      return "it cannot be opened as a file";
    case platform::FileData::NoMemory:
      return "it is too large to be held in memory";
    case platform::FileData::ReadError:
      return "reading it failed";
  }
  // A message length is an MQLONG: a body beyond it cannot be put.
  if (file.size > static_cast<std::size_t>(std::numeric_limits<MQLONG>::max()))
    return "it is too large for one message";
  return "";
}

struct LoadedFile {
  std::string path;
  platform::FileData data;
};

// One run of capload after its command line is read.
class Load {
 public:
  Load(const CaploadOptions& o, const mqi::MqApiSource& api, CaploadIo io, PutBatchLimits limits)
      : o_(o), session_(api, {io.console, io.error}, o.queueManager, o.queue), io_(io), limits_(limits) {}

  int run();

 private:
  void line(const std::string& text) { io_.console.write(text); }
  void putLoop();
  // Reads the next batch's files whole; false when one cannot be read (the
  // run then stops with nothing of this batch put).
  bool readBatch(std::vector<LoadedFile>& batch);
  // Puts a batch and commits it; false when a put or the commit failed.
  bool putBatch(const std::vector<LoadedFile>& batch);

  const CaploadOptions& o_;
  mqi::QueueSession session_;
  CaploadIo io_;
  PutBatchLimits limits_;

  std::vector<std::string> paths_;
  std::size_t next_ = 0;  // the next path to read
  long committed_ = 0;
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
    LoadedFile file;
    file.path = paths_[next_++];
    file.data = platform::readWholeFile(file.path);
    const std::string why = readFailure(file.data);
    if (!why.empty()) {
      // Nothing of this batch has been put: the batches before it stay.
      io_.console.flush();
      io_.error.write(format("Unable to read %s: %s; %zu message%s of its batch not put\n", file.path.c_str(),
                             why.c_str(), batch.size(), batch.size() == 1 ? "" : "s"));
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
  long put = 0;
  for (const LoadedFile& file : batch) {
    if (platform::terminationSignal() != 0) break;
    MessageToPut m = messageFromCapture(MutableBytes(file.data.bytes.get(), file.data.size), o_.allContext);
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
  if (put == 0) return true;
  if (!session_.commit()) {
    // Whatever of the batch a failed commit left open is backed out, so
    // that the disconnect cannot commit messages the count leaves out.
    session_.backOut();
    return false;
  }
  committed_ += put;
  return true;
}

}  // namespace

CaploadParse parseCaploadArguments(const std::vector<std::string>& args, CaploadOptions& o) {
  if (args.empty()) return CaploadParse::MissingArgument;
  o.queue = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      o.patterns.push_back(a);  // "/..." is a path
      continue;
    }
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
        break;  // other letters are ignored
    }
  }
  return o.patterns.empty() ? CaploadParse::MissingArgument : CaploadParse::Ok;
}

MessageToPut messageFromCapture(MutableBytes file, bool allContext) {
  CaptureParts parts = splitCapture(file);
  MessageToPut m;
  m.md = defaultDescriptor();
  mdSetInt(m.md, md::Version, MQMD_VERSION_2);
  for (const MdField* f : kCarriedFields) copyField(m.md, parts.md, *f);
  if (allContext)
    for (const MdField* f : kContextFields) copyField(m.md, parts.md, *f);
  m.body = parts.body.view();
  return m;
}

int runCapload(const std::vector<std::string>& args, const mqi::MqApiSource& api, CaploadIo io, PutBatchLimits limits) {
  io.console.write(kBanner);
  CaploadOptions options;
  if (parseCaploadArguments(args, options) == CaploadParse::MissingArgument) {
    for (const char* part : kUsage) io.console.write(part);
    return kExitUsage;
  }
  Load load(options, api, io, limits);
  const int code = load.run();
  // A run that a signal ended says so, whatever else happened.
  if (int caught = platform::terminationSignal()) return kExitSignalBase + caught;
  return code;
}

}  // namespace cap
