// The siphon program: command line, connection, the get loop with its
// growing buffer, routing of each message, and the units of work that make
// sure a message leaves the queue only once it is safely written.
//
// Before it connects, siphon refuses a target inside the local queue
// manager's root (each capture would become a new message) and one it
// cannot write, and removes the hidden temporary files that killed runs
// left in the folder it writes to.
//
// What a crash leaves, step by step, for one batch of the drain (a kill
// after any step; a power cut also loses the data that no sync has
// written out, and keeps the names made in the order they were made, up
// to any point since the last sync):
//   1 MQGET under syncpoint         the queue manager holds the message
//                                     aside: a crash gives it back
//   2 its capture file written on   into a file without a name
//     the writer thread, while the    (O_TMPFILE): a crash leaves nothing
//     next message is got (1)         of it
//   ... steps 1-2 for each message of the batch (capture_batch.h)
//   3 syncfs of the target folder's the batch's files are on the disk,
//     file system, on the folder's    still without names
//     descriptor held open since
//     before the first write
//   4 each file linked under its    a crash leaves whole files whose
//     generated name, in the order    messages go back to the queue
//     of the gets, its name line      (written twice, never lost); every
//     written as it gets it           name leads to synced bytes
//   ... step 4 for each file of the batch
//   5 fsync of the target folder    the names are on the disk
//   6 MQCMIT                        the messages leave the queue
// A line that follows a get ("no more messages", a reason line) waits for
// steps 3-5 of the files in hand, so that each capture's name line stands
// before it. With --json or --stats the files in hand are also named
// (steps 3-5) once the bodies kept for their lines reach the bound the
// writer thread keeps, so that those copies stay bounded; the unit goes on.
// Where the file system makes no unnamed files, step 2 creates the file
// under a hidden locked name ".capture.PID.N.tmp", and step 4 is three
// steps: a rename to ".NAME.PID.N.tmp", a link under NAME, the hidden name
// unlinked. A crash leaves hidden names with one link, or after a link the
// hidden name beside its NAME; the next run into the folder removes both
// kinds (platform::removeAbandonedTemporaries).
// With -o the named file is replaced: written without a name and synced,
// locked, linked under a hidden name beside it (".NAME.PID.N.tmp"),
// renamed over it, the folder synced. A crash before the link leaves the
// old file whole and nothing else; one between the link and the rename
// leaves the hidden name too, unlocked now, and the next run into that
// folder removes it; the message goes back to the queue either way. A
// report (-f) is flushed, and a report file synced, before its MQCMIT. A
// write, sync or name that fails removes the batch's files (named or not)
// and backs the batch out. A test kills a drain after each of these steps
// and checks the order of the steps against a power cut
// (siphon_crash_test.cc).
//
// With --json a message's line is written once its capture file is (or,
// browsing, once it is got): a batch that fails after that leaves the
// message on the queue although its line was written.
//
// SIGINT, SIGTERM and SIGHUP (noted by the program's handler) stop the
// drain before its next get: the batch in hand goes through steps 3 to 6
// as at the end of any drain (or is backed out when a write fails), the
// closing lines are written, and the exit status is the signal's. A second
// signal ends the process at once, as a kill after any step above.
#include "siphon/siphon.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "base/command_line.h"
#include "base/long_options.h"
#include "capture/capture_file.h"
#include "dispatch/dispatch.h"
#include "dispatch/display_charset.h"
#include "dispatch/message_json.h"
#include "dispatch/queue_stats.h"
#include "idoc/definition_store.h"
#include "localqm/local_qm.h"
#include "mq/mqmd.h"
#include "mqi/session.h"
#include "platform/clock.h"
#include "platform/durable.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "records/ims_records.h"
#include "siphon/capture_batch.h"
#include "siphon/move.h"
#include "siphon/selection.h"

namespace cap {
namespace {

// A target refused before connecting.
constexpr int kExitRefused = 99;
// A run ended by signal N ends with 128 + N, as a shell reports it.
constexpr int kExitSignalBase = 128;

constexpr const char* kBanner = "MQSeries Message Get Utility Jul  2 2001\n";
constexpr const char* kUsage[] = {
    "Required parameter missing!\n",
    "\nSyntax:  Siphon QueueName [TempDir] [-c:Count] [-o:FileName.cap] [-m:QueueManager] [-x] [-f] [-d]",
    "\n         QueueName Queue to read the messages from.",
    "\n         TempDir Random file names created for each message.",
    "\n         -c  Count - Extract only count number of files.",
    "\n         -o  FileName - Extract one message as FileName.",
    "\n         -m  QueueManager",
    "\n         -x  NOMQHeader",
    "\n         -f  Format Message",
    "\n         -b  Browse, leave the messages on the queue",
    "\n         -i  MsgId - Only the message with this id (48 hex digits)",
    "\n         -r  CorrelId - Only messages with this correlation id",
    "\n",
};

// The letters siphon serves, and whether a value follows each; every other
// letter is refused.
constexpr LetterOption kLetters[] = {
    {'c', true}, {'d', false}, {'f', false}, {'m', true}, {'o', true}, {'n', true},
    {'t', true}, {'x', false}, {'b', false}, {'i', true}, {'r', true},
};
constexpr LongOption kLongOptions[] = {
    {"body", OptionValue::None, "", "With -f: after each report, the body behind its MQ headers as text"},
    {"hex", OptionValue::None, "", "With -f: after each report, the whole body as a hex dump"},
    {"json", OptionValue::None, "", "With -b or a target: one line of JSON per message"},
    {"stats", OptionValue::None, "", "With -b or a target: counts and histograms at the end"},
    {"convert", OptionValue::Optional, "CCSID", "With -f: show the body in its character set (or CCSID's)"},
    kSelectionOptions[0],
    kSelectionOptions[1],
    kSelectionOptions[2],
    kSelectionOptions[3],
    kSelectionOptions[4],
    kSelectionOptions[5],
    kSelectionOptions[6],
    kSelectionOptions[7],
    {"move-to", OptionValue::Required, "QUEUE", "Move the selected messages to QUEUE, unit by unit"},
    {"forward", OptionValue::None, "", "Send dead letters back to their destinations, headers off"},
    {"dry-run", OptionValue::None, "", "With --move-to or --forward: say where each message would go"},
    kHelpOption,
    kVersionOption,
};
static_assert(std::size(kSelectionOptions) == 8, "each option of the selection stands in the table above");

constexpr MQLONG kGetOpenOptions = MQOO_INPUT_AS_Q_DEF | MQOO_FAIL_IF_QUIESCING;  // 8193
constexpr MQLONG kBrowseOpenOptions = MQOO_BROWSE | MQOO_FAIL_IF_QUIESCING;       // 8200
// A selection browses, and takes what it selects from under the cursor.
constexpr MQLONG kSelectOpenOptions = kGetOpenOptions | MQOO_BROWSE;  // 8201
constexpr MQLONG kWaitMilliseconds = 10;
constexpr std::size_t kFirstBufferSize = 10;

// A message or correlation id: 48 hexadecimal digits (either letter
// case), bare, as x'...' (as the MQMD dump prints an id) or as x...
// (x'...' with the quotes taken off by a shell). False for anything else.
bool parseId(const std::string& text, std::array<std::uint8_t, 24>& id) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == 'x') {
    digits.erase(0, 1);
    if (digits.size() >= 2 && digits.front() == '\'' && digits.back() == '\'')
      digits = digits.substr(1, digits.size() - 2);
  }
  const std::optional<std::string> bytes = readHexBytes(digits);
  if (!bytes || bytes->size() != id.size()) return false;
  std::copy(bytes->begin(), bytes->end(), id.begin());
  return true;
}

// The message buffer: it only grows, and keeps one spare byte behind the
// longest body a get may return, for the report dispatcher's zero byte.
class MessageBuffer {
 public:
  bool resize(std::size_t size) {
    std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[size]);
    if (!fresh) return false;
    bytes_ = std::move(fresh);
    size_ = size;
    return true;
  }
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return bytes_.get(); }
  // What a get is offered: one byte less than the buffer holds.
  MQLONG offered() const { return static_cast<MQLONG>(size_ - 1); }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// What --json and --stats see of each message that is browsed or written
// to a capture file: its JSON line on `json`, or its count in `stats`.
struct Lookout {
  Sink* json = nullptr;
  QueueStats* stats = nullptr;
  long seen = 0;

  // `file` is the capture file written, or null. The header words of
  // `body` are repaired in place.
  void observe(const Mqmd* md, MutableBytes body, const std::string* file) {
    ++seen;
    if (stats) stats->add(file ? *file : format("message %ld", seen), md, body);
    if (json) {
      std::string line;
      appendMessageJson(line, file, md, body);
      json->write(line);
    }
  }
};

// One run of siphon after its command line is read.
class Drain {
 public:
  Drain(const SiphonOptions& o, const mqi::MqApiSource& api, SiphonIo io, DefinitionStore& definitions,
        BatchLimits limits, Lookout* lookout = nullptr)
      : o_(o),
        lookout_(lookout),
        session_(api, {io.console, io.error}, o.queueManager, o.queue),
        io_(io),
        definitions_(definitions),
        limits_(limits),
        report_(io.console, io.console, io.error) {
    report_.detailed = o.detailed;
    report_.deliveryLayout = &ims::kDeliveryAligned;
  }

  int run();
  // Messages taken (with -b: browsed) and committed.
  long committed() const { return committed_; }

 private:
  void line(const std::string& text) { io_.console.write(text); }
  // What siphon does while the queue is open.
  void drainQueue();
  void getLoop();
  // Routes one message; false when it could not be written (the batch is
  // then backed out).
  bool route(MutableBytes body);
  // Names the open batch's capture files once they are durable, before a
  // line that follows a get; false when that failed (the batch is then
  // backed out, with `gotSince` messages got since its last one).
  bool sealCaptures(long gotSince = 0);
  // A message looked at (--json, --stats) whose capture file has no name
  // yet: its descriptor and body, kept until the batch's files are named.
  struct PendingLook {
    std::optional<Mqmd> md;
    std::vector<std::uint8_t> body;
  };
  std::vector<PendingLook> pendingLooks_;
  std::size_t pendingBytes_ = 0;  // the bodies in pendingLooks_
  bool printReport(MutableBytes body);
  // Commits the open batch once its files are durable; false when that
  // failed and the loop must stop.
  bool commitBatch();
  // A write failed: the batch's files go, its messages go back (and
  // `gotSince` more, got after them and not yet counted in the batch).
  void failBatch(const std::string& what, const std::string& why, long gotSince = 0);
  bool batchIsFull() const;
  // With a selection: takes the browsed message from under the cursor;
  // false when it is not to be routed (another program took it first, or
  // the get failed: `cc` then says so).
  bool takeUnderCursor(MQLONG& cc);

  const SiphonOptions& o_;
  Lookout* lookout_;
  mqi::QueueSession session_;
  SiphonIo io_;
  DefinitionStore& definitions_;
  BatchLimits limits_;
  Report report_;

  Mqmd md_ = defaultDescriptor();
  MessageBuffer buffer_;
  CaptureNaming naming_;

  // The open unit of work: messages got but not yet committed, and the
  // capture files written for them.
  long batchCount_ = 0;
  CaptureBatch captures_{io_.console, naming_};
  std::chrono::steady_clock::time_point batchStart_;

  long committed_ = 0;
  bool stopped_ = false;  // a write or a commit failed: no more gets
  // A selection browses each message and takes only those it selects.
  bool selecting_ = o_.selection.any();
  std::int64_t start_ = nowHundredths();
};

int Drain::run() {
  const MQLONG options = o_.browse ? kBrowseOpenOptions : selecting_ ? kSelectOpenOptions : kGetOpenOptions;
  return session_.run(
      mqi::QueueUse::Input, options, [this] { drainQueue(); },
      [this] { line(format("%ld Messages pulled from queue.\n", committed_)); });
}

void Drain::drainQueue() {
  if (!buffer_.resize(kFirstBufferSize)) {
    session_.fail();
    return;
  }
  // The target directory is held open from the start, so that a sync
  // reports every write-back failure of the files written into it.
  // A directory that cannot be opened fails its first capture file.
  if (!o_.outputFile && o_.targetDir && !o_.format) captures_.open(*o_.targetDir);
  getLoop();
  if (!stopped_) commitBatch();
}

void Drain::getLoop() {
  MQGMO gmo = mqi::defaultGmo();
  // Only with -i or -r does the get match on an id: a version-2 MQGMO whose
  // MatchOptions name the ids given. Without them the MQGMO stays at
  // version 1 and the ids are reset to none before every get.
  if (o_.msgId || o_.correlId) {
    gmo.Version = MQGMO_VERSION_2;
    gmo.MatchOptions = (o_.msgId ? MQMO_MATCH_MSG_ID : 0) | (o_.correlId ? MQMO_MATCH_CORREL_ID : 0);
  }
  const ByteView noId(nullptr, 0);
  const ByteView msgId = o_.msgId ? ByteView(o_.msgId->data(), o_.msgId->size()) : noId;
  const ByteView correlId = o_.correlId ? ByteView(o_.correlId->data(), o_.correlId->size()) : noId;
  mdSetInt(md_, md::Version, MQMD_VERSION_2);
  MQLONG cc = MQCC_OK;
  bool retryUnder = false;  // a selection's browse did not fit: again from under the cursor
  while (cc != MQCC_FAILED && !stopped_) {
    // A request to end takes no further message: the batch in hand is
    // finished after the loop. A get waits 10 ms at most, so it is soon
    // seen.
    if (platform::terminationSignal() != 0) break;
    gmo.Options = o_.browse ? (MQGMO_BROWSE_NEXT | MQGMO_WAIT) : (MQGMO_WAIT | MQGMO_SYNCPOINT);
    if (selecting_) gmo.Options = (retryUnder ? MQGMO_BROWSE_MSG_UNDER_CURSOR : MQGMO_BROWSE_NEXT) | MQGMO_WAIT;
    retryUnder = false;
    gmo.WaitInterval = kWaitMilliseconds;
    mdSetBytes(md_, md::MsgId, msgId);
    mdSetBytes(md_, md::CorrelId, correlId);
    mdSetInt(md_, md::Encoding, MQENC_NATIVE);
    mdSetInt(md_, md::CodedCharSetId, -1);
    MQLONG dataLength = 0;
    const MQLONG offered = buffer_.offered();
    const mqi::CallResult got = session_.get(md_.data(), gmo, offered, buffer_.data(), dataLength);
    cc = got.cc;
    const MQLONG reason = got.reason;
    if (reason == MQRC_NO_MSG_AVAILABLE) {
      sealCaptures();
      line("no more messages\n");
      break;
    }
    if (reason == MQRC_TRUNCATED_MSG_FAILED && dataLength > offered) {
      // The message stays on the queue: the same get again, with room for
      // the whole message and the spare byte.
      const std::size_t size = static_cast<std::size_t>(dataLength) + 1;
      if (!buffer_.resize(size)) {
        io_.error.write(format("Unable to get a buffer of %zu bytes for the next message\n", size));
        session_.fail();
        break;
      }
      cc = MQCC_OK;
      retryUnder = selecting_;
      continue;
    }
    // A 2080 that asks for no more room than was offered cannot be served
    // by growing the buffer: it ends the loop like any failed get.
    if (reason == MQRC_TRUNCATED_MSG_FAILED) cc = MQCC_FAILED;
    if (reason != MQRC_NONE) {
      // A warning came with a message got under syncpoint: a batch that
      // fails now takes it back too.
      sealCaptures(cc != MQCC_FAILED && !o_.browse && !selecting_ ? 1 : 0);
      session_.reportReason("MQGET", reason);
    }
    if (cc == MQCC_FAILED) {
      // A failed get without a reason still ends as a failure.
      session_.failWith(reason);
      break;
    }
    if (stopped_) break;  // the batch before this message could not be named
    // The body is what the queue manager says it returned, within what the
    // buffer was offered.
    std::size_t length = dataLength < 0 ? 0 : static_cast<std::size_t>(dataLength);
    if (length > static_cast<std::size_t>(offered)) length = static_cast<std::size_t>(offered);
    if (selecting_) {
      if (!selects(o_.selection, md_, ByteView(buffer_.data(), length), start_)) continue;
      if (!o_.browse && !takeUnderCursor(cc)) {
        if (cc == MQCC_FAILED) break;
        continue;
      }
    }
    if (batchCount_ == 0) batchStart_ = std::chrono::steady_clock::now();
    ++batchCount_;
    if (!route(MutableBytes(buffer_.data(), length))) break;
    if (batchIsFull() && !commitBatch()) break;
    if (o_.countLimit > 0 && committed_ + batchCount_ >= o_.countLimit) break;
  }
}

bool Drain::takeUnderCursor(MQLONG& cc) {
  MQGMO gmo = mqi::defaultGmo();
  gmo.Options = MQGMO_MSG_UNDER_CURSOR | MQGMO_SYNCPOINT;
  MQLONG dataLength = 0;
  const mqi::CallResult got = session_.get(md_.data(), gmo, buffer_.offered(), buffer_.data(), dataLength);
  cc = got.cc;
  // Taken by another program since it was browsed: passed over.
  if (got.reason == MQRC_NO_MSG_UNDER_CURSOR) {
    cc = MQCC_OK;
    return false;
  }
  if (got.reason != MQRC_NONE) {
    // The reason line waits for the names of the files in hand.
    sealCaptures(got.cc != MQCC_FAILED ? 1 : 0);
    session_.reportReason("MQGET", got.reason);
  }
  if (got.cc != MQCC_FAILED) return !stopped_;
  // The message browsed fitted the buffer, so no get of it is truncated.
  cc = MQCC_FAILED;
  session_.failWith(got.reason);
  return false;
}

bool Drain::batchIsFull() const {
  if (batchCount_ >= limits_.messages) return true;
  auto elapsed = std::chrono::steady_clock::now() - batchStart_;
  return elapsed >= std::chrono::milliseconds(limits_.milliseconds);
}

bool Drain::route(MutableBytes body) {
  const Mqmd* md = o_.descriptor ? &md_ : nullptr;
  if (o_.format) {
    if (!printReport(body)) return false;
    // A printed report cannot be taken back: its message is committed now.
    return commitBatch();
  }
  if (o_.outputFile) {
    CaptureResult r = writeCaptureFile(io_.console, md, body.view(), *o_.outputFile);
    if (!r.written) {
      failBatch(r.path, r.error);
      return false;
    }
    if (lookout_) lookout_->observe(md, body, &r.path);
    return true;
  }
  // Without a target directory the message is dropped.
  if (o_.targetDir && !captures_.add(md, body.view())) {
    failBatch(captures_.failedPath(), captures_.why());
    return false;
  }
  if (lookout_) {
    // A capture file's line waits for the file's name, given once the
    // batch's bytes are on the disk.
    if (o_.targetDir) {
      PendingLook look{md ? std::optional<Mqmd>(*md) : std::nullopt, std::vector<std::uint8_t>(body.size())};
      body.view().copyTo(look.body.data(), look.body.size());
      pendingLooks_.push_back(std::move(look));
      // The copies stay bounded as the writer's are: past the bound the
      // files in hand are named (the unit goes on, committed as before).
      pendingBytes_ += body.size();
      const std::size_t most = limits_.heldBytes ? limits_.heldBytes : CaptureBatch::kMostQueuedBytes;
      if (pendingBytes_ >= most && !sealCaptures()) return false;
    } else {
      lookout_->observe(md, body, nullptr);
    }
  }
  return true;
}

bool Drain::sealCaptures(long gotSince) {
  if (stopped_) return false;
  const std::size_t namedBefore = captures_.named().size();
  if (!captures_.seal()) {
    failBatch(captures_.failedPath(), captures_.why(), gotSince);
    return false;
  }
  // The files are named in the order their messages came: the names this
  // seal gave are those of the messages looked at since the last one.
  const std::vector<std::string>& named = captures_.named();
  for (std::size_t i = 0; i < pendingLooks_.size(); ++i) {
    PendingLook& look = pendingLooks_[i];
    const std::size_t at = namedBefore + i;
    const std::string path = at < named.size() ? captures_.folder() + "/" + named[at] : std::string();
    lookout_->observe(look.md ? &*look.md : nullptr, MutableBytes(look.body.data(), look.body.size()),
                      path.empty() ? nullptr : &path);
  }
  pendingLooks_.clear();
  pendingBytes_ = 0;
  return true;
}

bool Drain::printReport(MutableBytes body) {
  const Mqmd* md = o_.descriptor ? &md_ : nullptr;
  std::FILE* file = nullptr;
  if (o_.outputFile) {
    platform::Status opened = platform::openReportFile(*o_.outputFile, file);
    if (!opened.ok()) io_.error.write(format("Unable to open %s: %s\n", o_.outputFile->c_str(), opened.text().c_str()));
  }
  if (!file) {
    // Standard output (also when the report file cannot be opened).
    printMessage(report_, definitions_, md, body, {o_.bodyText, o_.hex, o_.convert, o_.convertCcsid});
    io_.console.flush();
    if (!io_.console.ok()) {
      failBatch("standard output", "the report could not be written");
      return false;
    }
    return true;
  }
  FileSink sink(file, platform::terminalCharsetOf(file));
  Report toFile(sink, io_.console, io_.error);
  toFile.detailed = report_.detailed;
  toFile.deliveryLayout = report_.deliveryLayout;
  printMessage(toFile, definitions_, md, body, {o_.bodyText, o_.hex, o_.convert, o_.convertCcsid});
  sink.writeHeld();
  std::string why = platform::flushStream(file, true).text();
  if (!sink.ok() && why.empty()) why = "a write failed";
  if (std::fclose(file) != 0 && why.empty()) why = "closing it failed";
  if (!why.empty()) {
    failBatch(*o_.outputFile, why);
    return false;
  }
  return true;
}

bool Drain::commitBatch() {
  if (batchCount_ == 0) return true;
  if (!sealCaptures()) return false;
  if (!o_.browse && !session_.commit()) {
    // The files stay: their messages come back to the queue and may be
    // written twice, never lost.
    batchCount_ = 0;
    captures_.endUnit();
    stopped_ = true;
    return false;
  }
  committed_ += batchCount_;
  batchCount_ = 0;
  captures_.endUnit();
  return true;
}

void Drain::failBatch(const std::string& what, const std::string& why, long gotSince) {
  pendingLooks_.clear();
  pendingBytes_ = 0;
  captures_.discard(io_.error);
  const long left = batchCount_ + gotSince;
  io_.error.write(format("Unable to write %s: %s; %ld message%s left on the queue\n", what.c_str(), why.c_str(), left,
                         left == 1 ? "" : "s"));
  if (!o_.browse) session_.backOut();
  batchCount_ = 0;
  session_.fail();
  stopped_ = true;
}

}  // namespace

SiphonParse parseSiphonArguments(const std::vector<std::string>& args, SiphonOptions& o) {
  if (args.empty()) return SiphonParse::MissingArgument;
  switch (infoRequest(args)) {
    case InfoRequest::Help:
      return SiphonParse::Help;
    case InfoRequest::Version:
      return SiphonParse::Version;
    case InfoRequest::None:
      break;
  }
  auto refuse = [&o](Refusal refusal) {
    o.refusal = std::move(refusal);
    return SiphonParse::Refused;
  };
  o.queue = args[0];
  std::string firstDisplay;  // the first of --body and --hex, for a refusal without -f
  std::string firstJson, firstStats;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      // A plain argument ("/..." is a path): the first one is the target
      // directory unless one is set; later ones are ignored.
      if (!o.targetDir) o.targetDir = a;
      continue;
    }
    if (isLongOption(a)) {
      const LongOptionRead read = readLongOption(kLongOptions, args, i);
      if (read.outcome != LongOptionRead::Ok) return refuse(refusalOf(read, a));
      // --help and --version are answered before the scan.
      const std::string_view name = read.option->name;
      const std::string value = read.value.value_or("");
      std::string hint;
      switch (readSelectionOption(name, value, o.selection, hint)) {
        case SelectionRead::Read:
          continue;
        case SelectionRead::Invalid:
          return refuse({"Invalid value \"" + value + "\" for --" + std::string(name) + "\n", hint});
        case SelectionRead::NotSelection:
          break;
      }
      if (name == "move-to") {
        if (value.empty() || value.size() > 48)
          return refuse(
              {"Invalid value \"" + value + "\" for --move-to\n", "give a queue name of 1 to 48 characters\n"});
        o.moveTo = value;
      }
      if (name == "forward") o.forward = true;
      if (name == "dry-run") o.dryRun = true;
      if (name == "body") o.bodyText = true;
      if (name == "hex") o.hex = true;
      if (name == "convert") {
        const std::optional<std::int32_t> ccsid = convertOptionCcsid(read.value);
        if (!ccsid) return refuse({convertOptionRefusal(a), ""});
        o.convert = true;
        o.convertCcsid = *ccsid;
      }
      if (name == "json") o.json = true;
      if (name == "stats") o.stats = true;
      if ((name == "body" || name == "hex" || name == "convert") && firstDisplay.empty()) firstDisplay = a;
      if (name == "json" && firstJson.empty()) firstJson = a;
      if (name == "stats" && firstStats.empty()) firstStats = a;
      continue;
    }
    if (std::optional<Refusal> refused = refuseLetterOption(kLetters, kLongOptions, a)) return refuse(*refused);
    OptionArgument option = readOption(a);
    const char letter = option.letter;
    std::string& value = option.value;
    auto valueOrNext = [&]() {
      takeNextArgument(value, args, i);
      return value;
    };
    switch (letter) {
      case 'c':
        // A whole number; 0 or less means no limit.
        if (!readWholeNumber(valueOrNext(), o.countLimit))
          return refuse({"Invalid count " + (value.empty() ? a : value) + "\n", ""});
        break;
      case 'd':
        o.detailed = true;
        break;
      case 'f':
        o.format = true;
        o.countLimit = 1;
        break;
      case 'm':
        o.queueManager = valueOrNext();
        break;
      case 'o':
      case 'n':
        if (valueOrNext().empty()) return SiphonParse::InvalidFilename;
        o.outputFile = value;
        break;
      case 't':
        o.targetDir = value;  // exactly the value, also when empty
        break;
      case 'x':
        o.descriptor = false;
        break;
      case 'b':
        o.browse = true;
        break;
      case 'i':
        o.msgId.emplace();
        if (!parseId(valueOrNext(), *o.msgId)) return SiphonParse::InvalidMessageId;
        break;
      case 'r':
        o.correlId.emplace();
        if (!parseId(valueOrNext(), *o.correlId)) return SiphonParse::InvalidCorrelationId;
        break;
      default:
        break;  // only the letters served come here
    }
  }
  // --json and --stats show what is browsed or kept in capture files,
  // never the only trace of a message taken.
  const std::string& look = o.json ? firstJson : firstStats;
  if (o.json && o.stats) return refuse({firstJson + " cannot be used with " + firstStats + "\n", ""});
  if (!look.empty() && o.format) return refuse({look + " cannot be used with -f (a formatted report)\n", ""});
  if (!look.empty() && !firstDisplay.empty()) return refuse({firstDisplay + " cannot be used with " + look + "\n", ""});
  if (!look.empty() && !o.browse && !o.targetDir && !o.outputFile)
    return refuse({look + " needs -b (browse) or a target (capture files)\n", ""});
  // A display of the body belongs to a report: without -f the messages
  // would be taken and the option would show nothing.
  if (!o.format && !firstDisplay.empty()) return refuse({firstDisplay + " needs -f (a formatted report)\n", ""});
  // A move or forward goes from queue to queue: nothing is written to files
  // and nothing is only browsed.
  if (o.moveTo && o.forward) return refuse({"--move-to and --forward cannot go together\n", ""});
  if (o.moveTo || o.forward) {
    const std::string what = o.moveTo ? "--move-to" : "--forward";
    const char* other = o.targetDir    ? "a target folder"
                        : o.outputFile ? "-o"
                        : o.format     ? "-f"
                        : o.browse     ? "-b"
                                       : nullptr;
    if (other) return refuse({what + " cannot go with " + other + "\n", ""});
  }
  if (o.moveTo && *o.moveTo == o.queue) return refuse({"--move-to names the queue being read: " + o.queue + "\n", ""});
  if (o.dryRun && !o.moveTo && !o.forward) return refuse({"--dry-run needs --move-to or --forward\n", ""});
  return SiphonParse::Ok;
}

namespace {

// Where siphon will write, looked at before it connects: refused with exit
// code 99 when it lies inside the local queue manager's root or cannot be
// written (0 otherwise); then what killed runs left there is removed.
int prepareTarget(const SiphonOptions& o, Sink& error) {
  // The folders a file is made in: a capture file's or report file's
  // folder, also where a link under its name leads; the target directory.
  std::string named;
  std::vector<std::string> folders;
  if (o.outputFile) {
    named = *o.outputFile;
    folders = {platform::parentFolder(named), platform::folderOfFile(named)};
  } else if (o.targetDir && !o.format) {
    named = o.targetDir->empty() ? std::string(".") : *o.targetDir;
    folders = {named};
  } else {
    return 0;  // nothing is written but to standard output
  }
  // Whichever library serves the calls: a queue manager of this machine
  // keeps its queues there.
  const std::string root = localqm::rootDirectory();
  if (std::optional<platform::FileInfo> r = platform::fileInfo(root, platform::Links::Follow)) {
    for (const std::string& folder : folders) {
      if (!platform::isWithinDirectory(folder, r->identity)) continue;
      error.write(
          format("Unable to write %s: it is inside the queue manager's root %s\n", named.c_str(), root.c_str()));
      return kExitRefused;
    }
  }
  // A report file keeps its rule: when it cannot be opened, the report
  // goes to standard output.
  if (o.format) return 0;
  std::string checked = folders[0];
  platform::Status can = o.outputFile ? platform::checkCanReplace(named, checked) : platform::checkCanCreateIn(checked);
  if (!can.ok()) {
    error.write(format("Unable to write %s: %s\n", checked.c_str(), can.text().c_str()));
    return kExitRefused;
  }
  // A named file written where it stands (a device, a FIFO) makes no
  // temporary file.
  // Clearing what killed runs left is housekeeping: a folder that cannot
  // be listed was found writable just now, and the run goes on.
  if (!o.outputFile || checked != named) platform::removeAbandonedTemporaries(checked).ignore();
  return 0;
}

int runSiphonToItsEnd(const std::vector<std::string>& args, const mqi::MqApiSource& api, SiphonIo given,
                      DefinitionStore& definitions, BatchLimits limits) {
  SiphonOptions options;
  const SiphonParse outcome = parseSiphonArguments(args, options);
  // With --json standard output carries the JSON alone: every line siphon
  // writes there goes to standard error instead, as it is.
  Sink& json = given.console;
  const SiphonIo io = outcome == SiphonParse::Ok && options.json ? SiphonIo{given.error, given.error} : given;
  io.console.write(kBanner);
  switch (outcome) {
    case SiphonParse::MissingArgument:
      for (const char* part : kUsage) io.console.write(part);
      return kExitUsage;
    case SiphonParse::InvalidFilename:
      io.console.write("Invalid filename\n");
      return kExitUsage;
    case SiphonParse::InvalidMessageId:
      io.console.write("Invalid message id\n");
      return kExitUsage;
    case SiphonParse::InvalidCorrelationId:
      io.console.write("Invalid correlation id\n");
      return kExitUsage;
    case SiphonParse::Refused:
      writeRefusal(io.console, io.error, options.refusal, kUsage);
      return kExitUsage;
    case SiphonParse::Help:
      writeHelp(io.console, kUsage, kLongOptions);
      return 0;
    case SiphonParse::Version:
      writeVersion(io.console, "siphon");
      return 0;
    case SiphonParse::Ok:
      break;
  }
  if (options.outputFile) {
    options.countLimit = 1;
    io.console.write(format("Target file %s\n", options.outputFile->c_str()));
  } else {
    io.console.write(format("Target dir %s\n", options.targetDir ? options.targetDir->c_str() : "(null)"));
  }
  const bool selecting = options.selection.any() || options.msgId || options.correlId;
  if (options.moveTo || options.forward) {
    MoveRequest move{options.queue,      options.queueManager, options.moveTo,     options.forward,
                     options.dryRun,     options.selection,    options.msgId,      options.correlId,
                     options.countLimit, limits.messages,      limits.milliseconds};
    return runMove(move, api, io.console, io.error);
  }
  if (int refused = prepareTarget(options, io.error)) return refused;
  std::optional<QueueStats> stats;
  if (options.stats) stats.emplace(platform::wallClockNanoseconds() / 10'000'000);
  Lookout lookout{options.json ? &json : nullptr, stats ? &*stats : nullptr};
  Drain drain(options, api, io, definitions, limits, options.json || options.stats ? &lookout : nullptr);
  const int ended = drain.run();
  const int code = selectionExitCode(ended, false, selecting, drain.committed());
  if (stats) {
    stats->write(io.console);
    io.console.flush();
  }
  return code;
}

}  // namespace

int runSiphon(const std::vector<std::string>& args, const mqi::MqApiSource& api, SiphonIo io,
              DefinitionStore& definitions, BatchLimits limits) {
  const int code = runSiphonToItsEnd(args, api, io, definitions, limits);
  // A run that a signal ended says so, whatever else happened.
  if (int caught = platform::terminationSignal()) return kExitSignalBase + caught;
  return code;
}

}  // namespace cap
