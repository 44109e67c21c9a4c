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
// after any step; a power cut also loses what no sync has written out):
//   1 MQGET under syncpoint         the queue manager holds the message
//                                     aside: a crash gives it back
//   2 its capture file written      without a name (O_TMPFILE), then
//                                     linked under its name whole: a crash
//                                     leaves no half file, and a whole one
//                                     whose message goes back to the queue
//                                     (written twice, never lost)
//   ... steps 1-2 for each message of the batch
//   3 syncfs of the target folder's file system, then a sync of the
//     folder                        the batch's files are on the disk
//   4 MQCMIT                        the messages leave the queue
// With -o the named file is replaced: written without a name and synced,
// locked, linked under a hidden name beside it (".NAME.PID.N.tmp"),
// renamed over it, the folder synced. A crash before the link leaves the
// old file whole and nothing else; one between the link and the rename
// leaves the hidden name too, unlocked now, and the next run into that
// folder removes it; the message goes back to the queue either way. A
// report (-f) is flushed, and a report file synced, before its MQCMIT. A
// write that fails removes the batch's files and backs the batch out. A
// test kills a drain after each of these steps (siphon_crash_test.cc).
//
// SIGINT, SIGTERM and SIGHUP (noted by the program's handler) stop the
// drain before its next get: the batch in hand goes through steps 3 and 4
// as at the end of any drain (or is backed out when a write fails), the
// closing lines are written, and the exit status is the signal's. A second
// signal ends the process at once, as a kill after any step above.
#include "siphon/siphon.h"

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
#include "idoc/definition_store.h"
#include "localqm/local_qm.h"
#include "mq/mqmd.h"
#include "mqi/session.h"
#include "platform/durable.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "records/ims_records.h"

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
    kHelpOption,
    kVersionOption,
};

constexpr MQLONG kGetOpenOptions = MQOO_INPUT_AS_Q_DEF | MQOO_FAIL_IF_QUIESCING;  // 8193
constexpr MQLONG kBrowseOpenOptions = MQOO_BROWSE | MQOO_FAIL_IF_QUIESCING;       // 8200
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
  if (digits.size() != 2 * id.size()) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < id.size(); ++i) {
    int hi = value(digits[2 * i]), lo = value(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    id[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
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

// One run of siphon after its command line is read.
class Drain {
 public:
  Drain(const SiphonOptions& o, const mqi::MqApiSource& api, SiphonIo io, DefinitionStore& definitions,
        BatchLimits limits)
      : o_(o),
        session_(api, {io.console, io.error}, o.queueManager, o.queue),
        io_(io),
        definitions_(definitions),
        limits_(limits),
        report_(io.console, io.console, io.error) {
    report_.detailed = o.detailed;
    report_.deliveryLayout = &ims::kDeliveryAligned;
  }

  int run();

 private:
  void line(const std::string& text) { io_.console.write(text); }
  // What siphon does while the queue is open.
  void drainQueue();
  void getLoop();
  // Routes one message; false when it could not be written (the batch is
  // then backed out).
  bool route(MutableBytes body);
  bool printReport(MutableBytes body);
  // Commits the open batch once its files are durable; false when that
  // failed and the loop must stop.
  bool commitBatch();
  // A write failed: the batch's files go, its messages go back.
  void failBatch(const std::string& what, const std::string& why);
  bool batchIsFull() const;

  const SiphonOptions& o_;
  mqi::QueueSession session_;
  SiphonIo io_;
  DefinitionStore& definitions_;
  BatchLimits limits_;
  Report report_;

  Mqmd md_ = defaultDescriptor();
  MessageBuffer buffer_;
  CaptureNaming naming_;
  platform::SyncedDirectory directory_;

  // The open unit of work: messages got but not yet committed, and the
  // capture files written for them.
  long batchCount_ = 0;
  std::vector<std::string> batchFiles_;
  std::chrono::steady_clock::time_point batchStart_;

  long committed_ = 0;
  bool stopped_ = false;  // a write or a commit failed: no more gets
};

int Drain::run() {
  return session_.run(
      mqi::QueueUse::Input, o_.browse ? kBrowseOpenOptions : kGetOpenOptions, [this] { drainQueue(); },
      [this] { line(format("%ld Messages pulled from queue.\n", committed_)); });
}

void Drain::drainQueue() {
  if (!buffer_.resize(kFirstBufferSize)) {
    session_.fail();
    return;
  }
  // The target directory is held open from the start, so that a sync
  // reports every write-back failure of the files written into it.
  // A directory that cannot be opened fails its first capture file, or
  // else its first sync.
  if (!o_.outputFile && o_.targetDir && !o_.format)
    directory_.open(o_.targetDir->empty() ? std::string(".") : *o_.targetDir).ignore();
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
  while (cc != MQCC_FAILED && !stopped_) {
    // A request to end takes no further message: the batch in hand is
    // finished after the loop. A get waits 10 ms at most, so it is soon
    // seen.
    if (platform::terminationSignal() != 0) break;
    gmo.Options = o_.browse ? (MQGMO_BROWSE_NEXT | MQGMO_WAIT) : (MQGMO_WAIT | MQGMO_SYNCPOINT);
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
      continue;
    }
    // A 2080 that asks for no more room than was offered cannot be served
    // by growing the buffer: it ends the loop like any failed get.
    if (reason == MQRC_TRUNCATED_MSG_FAILED) cc = MQCC_FAILED;
    if (reason != MQRC_NONE) session_.reportReason("MQGET", reason);
    if (cc == MQCC_FAILED) {
      // A failed get without a reason still ends as a failure.
      session_.failWith(reason);
      break;
    }
    // The body is what the queue manager says it returned, within what the
    // buffer was offered.
    std::size_t length = dataLength < 0 ? 0 : static_cast<std::size_t>(dataLength);
    if (length > static_cast<std::size_t>(offered)) length = static_cast<std::size_t>(offered);
    if (batchCount_ == 0) batchStart_ = std::chrono::steady_clock::now();
    ++batchCount_;
    if (!route(MutableBytes(buffer_.data(), length))) break;
    if (batchIsFull() && !commitBatch()) break;
    if (o_.countLimit > 0 && committed_ + batchCount_ >= o_.countLimit) break;
  }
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
    return true;
  }
  CaptureResult r = captureMessage(naming_, io_.console, md, body.view(), o_.targetDir ? &*o_.targetDir : nullptr);
  if (r.attempted && !r.written) {
    failBatch(r.path, r.error);
    return false;
  }
  if (r.written) batchFiles_.push_back(r.path);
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
    printMessage(report_, definitions_, md, body, {o_.bodyText, o_.hex});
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
  printMessage(toFile, definitions_, md, body, {o_.bodyText, o_.hex});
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
  if (!batchFiles_.empty()) {
    std::string why = directory_.sync().text();
    if (!why.empty()) {
      failBatch(o_.targetDir->empty() ? std::string(".") : *o_.targetDir, why);
      return false;
    }
  }
  if (!o_.browse && !session_.commit()) {
    // The files stay: their messages come back to the queue and may be
    // written twice, never lost.
    batchCount_ = 0;
    batchFiles_.clear();
    stopped_ = true;
    return false;
  }
  committed_ += batchCount_;
  batchCount_ = 0;
  batchFiles_.clear();
  return true;
}

void Drain::failBatch(const std::string& what, const std::string& why) {
  for (const std::string& path : batchFiles_) {
    // A file that stays is a second copy of a message that goes back to
    // the queue: never a loss, but worth a word.
    platform::Status removed = platform::removeFile(path);
    if (!removed.ok()) io_.error.write(format("Unable to remove %s: %s\n", path.c_str(), removed.text().c_str()));
  }
  io_.error.write(format("Unable to write %s: %s; %ld message%s left on the queue\n", what.c_str(), why.c_str(),
                         batchCount_, batchCount_ == 1 ? "" : "s"));
  if (!o_.browse) session_.backOut();
  batchCount_ = 0;
  batchFiles_.clear();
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
      if (name == "body") o.bodyText = true;
      if (name == "hex") o.hex = true;
      if ((name == "body" || name == "hex") && firstDisplay.empty()) firstDisplay = a;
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
  // A display of the body belongs to a report: without -f the messages
  // would be taken and the option would show nothing.
  if (!o.format && !firstDisplay.empty()) return refuse({firstDisplay + " needs -f (a formatted report)\n", ""});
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

int runSiphonToItsEnd(const std::vector<std::string>& args, const mqi::MqApiSource& api, SiphonIo io,
                      DefinitionStore& definitions, BatchLimits limits) {
  io.console.write(kBanner);
  SiphonOptions options;
  switch (parseSiphonArguments(args, options)) {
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
  if (int refused = prepareTarget(options, io.error)) return refused;
  Drain drain(options, api, io, definitions, limits);
  return drain.run();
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
