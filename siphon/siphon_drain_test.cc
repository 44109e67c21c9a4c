// The built siphon against the local queue manager in a fresh root, once
// with the queue manager built in and once loaded through
// SIPHON_MQI_LIBRARY from its shared library: the command-line cases, the
// failures, and the promise that no message is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_file.h"
#include "mq/mqmd.h"
#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunResult;
using testing::visibleFiles;

const std::string kBanner = "MQSeries Message Get Utility Jul  2 2001\n";

// The body of a capture file (behind its descriptor, when it has one).
std::string bodyOf(const fs::path& p) {
  std::string bytes = readFile(p);
  std::vector<std::uint8_t> buf(bytes.begin(), bytes.end());
  CaptureParts parts = splitCapture(MutableBytes(buf.data(), buf.size()));
  return std::string(parts.body.view().chars());
}

enum class Calls { BuiltIn, Library };

class SiphonProgram : public ::testing::TestWithParam<Calls> {
 protected:
  fs::path queueDir(const std::string& queue = "Q1") const { return root / "QM1" / queue; }

  void SetUp() override {
    fs::create_directories(queueDir());
    fs::create_directories(target);
    fs::create_directories(work);
  }

  // Puts messages on a queue the way a person does: capture files copied
  // into its directory, named so that they sort in order.
  void fill(int n, const std::string& prefix = "message ", const std::string& queue = "Q1", bool descriptor = true) {
    for (int i = 0; i < n; ++i) put(prefix + std::to_string(i), queue, descriptor);
  }
  void put(const std::string& body, const std::string& queue = "Q1", bool descriptor = true) {
    Mqmd md = defaultDescriptor();
    mdSetInt(md, md::Version, 2);
    mdSetChars(md, md::PutDate, "20010702");
    mdSetChars(md, md::PutTime, "13454512");
    std::string bytes = descriptor ? std::string(mdView(md).chars()) + body : body;
    char name[32];
    std::snprintf(name, sizeof name, "m%08d", ++putCount);
    testing::writeFile(queueDir(queue) / name, bytes);
  }
  std::size_t depth(const std::string& queue = "Q1") const { return visibleFiles(queueDir(queue)).size(); }

  std::vector<std::string> env() const {
    std::vector<std::string> e{"SIPHON_QM_ROOT=" + root.string(), "TZ=UTC"};
    if (GetParam() == Calls::Library) e.push_back("SIPHON_MQI_LIBRARY=" + testing::builtProgram("libmqm_r.so"));
    return e;
  }
  RunResult siphon(std::vector<std::string> args, std::function<void()> inChild = nullptr) {
    testing::RunOptions o;
    o.program = testing::builtProgram("siphon");
    o.args = std::move(args);
    o.env = env();
    o.workDir = work.string();
    o.inChild = std::move(inChild);
    return testing::runProgram(o);
  }
  // The standard output of a run up to its connection.
  static std::string head(const std::string& targetLine, const std::string& qm = "", const std::string& q = "Q1") {
    return kBanner + targetLine + "Connect to queue manager " + qm + "\ntarget get queue is " + q + "\n";
  }

  testing::TempDir temp{"siphon-program"};
  fs::path root = temp.path() / "qmroot";
  fs::path target = temp.path() / "target";
  fs::path work = temp.path() / "work";
  int putCount = 0;
};

TEST_P(SiphonProgram, OnlyAQueueNameDropsEveryMessage) {
  fill(3);
  RunResult r = siphon({"Q1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, head("Target dir (null)\n") + "no more messages\n3 Messages pulled from queue.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(depth(), 0u);
  EXPECT_TRUE(visibleFiles(work).empty());
}

TEST_P(SiphonProgram, ATargetDirectoryGetsEveryMessageInOrder) {
  fill(3);
  RunResult r = siphon({"Q1", target.string(), (temp.path() / "second").string()});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<fs::path> files = visibleFiles(target);
  ASSERT_EQ(files.size(), 3u);
  std::string expected = head("Target dir " + target.string() + "\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bodyOf(files[i]), "message " + std::to_string(i));
    EXPECT_EQ(readFile(files[i]).substr(0, 2), "MD");
    expected += files[i].string() + "\n";
    struct stat st {};
    ASSERT_EQ(stat(files[i].c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 994081545);  // put 2001-07-02 13:45:45 UTC
  }
  EXPECT_EQ(r.out, expected + "no more messages\n3 Messages pulled from queue.\n");
  EXPECT_FALSE(fs::exists(temp.path() / "second"));
  EXPECT_EQ(depth(), 0u);
}

// Each case: arguments ("@T" the target directory, "@W" the working
// directory), then what must hold afterwards.
struct CountCase {
  const char* what;
  std::vector<std::string> args;
  int messages;
  std::size_t filesInTarget;
  std::size_t left;
};

TEST_P(SiphonProgram, CountLimits) {
  const CountCase cases[] = {
      {"-c:3 with 5 messages", {"-c:3", "@T"}, 5, 3, 2},
      {"-c 0 is no limit", {"-c", "0", "@T"}, 4, 4, 0},
      {"-c more than there are", {"-c9", "@T"}, 2, 2, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(queueDir());
    fs::create_directories(queueDir());
    fs::remove_all(target);
    fs::create_directories(target);
    fill(c.messages);
    std::vector<std::string> args{"Q1"};
    for (const std::string& a : c.args) args.push_back(a == "@T" ? target.string() : a);
    RunResult r = siphon(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(visibleFiles(target).size(), c.filesInTarget);
    EXPECT_EQ(depth(), c.left);
    EXPECT_NE(r.out.find(std::to_string(c.filesInTarget) + " Messages pulled from queue.\n"), std::string::npos);
  }
}

TEST_P(SiphonProgram, ANamedOutputFileTakesOneMessage) {
  fill(3);
  RunResult r = siphon({"Q1", "-o:ONE.CAP", "-c:3"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, head("Target file ONE.CAP\n") + "ONE.CAP\n1 Messages pulled from queue.\n");
  EXPECT_EQ(bodyOf(work / "ONE.CAP"), "message 0");
  EXPECT_EQ(depth(), 2u);
  // Run again: the file is replaced by the next message, nothing else is
  // left beside it.
  r = siphon({"Q1", "-o", "ONE.CAP"});
  EXPECT_EQ(bodyOf(work / "ONE.CAP"), "message 1");
  EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
}

TEST_P(SiphonProgram, FormattedReports) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int reports;
  } cases[] = {
      {"-f: one report", {"-f"}, 1},
      {"-f -c:0: every message", {"-f", "-c:0"}, 3},
      {"-c:0 -f: one report", {"-c:0", "-f"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(queueDir());
    fs::create_directories(queueDir());
    fill(3, "Hello");
    std::vector<std::string> args{"Q1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = siphon(args);
    EXPECT_EQ(r.exitCode, 0);
    std::string expected = head("Target dir (null)\n");
    for (int i = 0; i < c.reports; ++i) expected += "Unknown Message Type:  'Hello" + std::to_string(i) + "'\n";
    if (c.reports == 3) expected += "no more messages\n";
    EXPECT_EQ(r.out, expected + std::to_string(c.reports) + " Messages pulled from queue.\n");
    EXPECT_EQ(depth(), static_cast<std::size_t>(3 - c.reports));
  }
}

TEST_P(SiphonProgram, AReportFileNamedByTheNextArgument) {
  fill(2, "Hello");
  RunResult r = siphon({"Q1", "-f", "-o", "REPORT.TXT"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, head("Target file REPORT.TXT\n") + "1 Messages pulled from queue.\n");
  EXPECT_EQ(readFile(work / "REPORT.TXT"), "Unknown Message Type:  'Hello0'\n");
  EXPECT_EQ(visibleFiles(work).size(), 1u);  // no capture file
  EXPECT_EQ(depth(), 1u);
}

// A named output file that is not a regular file is written where it
// stands, never replaced: a FIFO with a reader gets the capture, a device
// stays a device. A directory is refused and its message stays.
TEST_P(SiphonProgram, ANamedOutputThatIsNotARegularFileIsWrittenInPlace) {
  fill(3);
  const fs::path fifo = work / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunResult r = siphon({"Q1", "-o", fifo.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  char buf[1024];
  ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  ASSERT_EQ(n, static_cast<ssize_t>(kMqmdLength + 9));
  EXPECT_EQ(std::string(buf + kMqmdLength, 9), "message 0");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A device node of our own (a second name for /dev/null), where the test
  // may make one.
  const fs::path device = work / "null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    r = siphon({"Q1", "-o", device.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(device));
  }
  std::size_t before = depth();
  r = siphon({"Q1", "-o", work.string()});
  EXPECT_EQ(r.exitCode, 99);
  EXPECT_EQ(r.out, kBanner + "Target file " + work.string() + "\n");
  EXPECT_EQ(r.err, "Unable to write " + work.string() + ": Is a directory\n");
  EXPECT_EQ(depth(), before);
}

// A report file that cannot be opened: the report goes to standard output,
// as it always did, and standard error says why the file stayed empty.
TEST_P(SiphonProgram, AReportFileThatCannotBeOpenedIsNamed) {
  fill(1, "Hello");
  const std::string report = (target / "no" / "such" / "REPORT.TXT").string();
  RunResult r = siphon({"Q1", "-f", "-o", report});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            head("Target file " + report + "\n") + "Unknown Message Type:  'Hello0'\n1 Messages pulled from queue.\n");
  EXPECT_EQ(r.err, "Unable to open " + report + ": No such file or directory\n");
}

// --body and --hex behind the report of a message whose MQRFH was written
// on a big-endian machine: the report reads its words reversed, the dump
// shows them as they arrived; on standard output or in the report file.
TEST_P(SiphonProgram, ReportWithBodyAndHexDump) {
  std::string rfh("RFH \0\0\0\2\0\0\0\x24\0\0\x01\x11\0\0\x04\xb8MQSTR   \0\0\0\0\0\0\x04\xb8", 36);
  const std::string dump =
      "00000000  52 46 48 20 00 00 00 02  00 00 00 24 00 00 01 11  |RFH .......$....|\n"
      "00000010  00 00 04 b8 4d 51 53 54  52 20 20 20 00 00 00 00  |....MQSTR   ....|\n"
      "00000020  00 00 04 b8 48 69" +
      std::string(33, ' ') +
      "|....Hi|\n"
      "00000026\n";
  const std::string report = "Unknown Message Type:  'Hi'\nHi\n" + dump;
  put(rfh + "Hi");
  put(rfh + "Hi");
  RunResult r = siphon({"Q1", "-f", "--body", "--hex"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, head("Target dir (null)\n") + report + "1 Messages pulled from queue.\n");
  r = siphon({"Q1", "--hex", "-f", "-o", "REPORT.TXT"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, head("Target file REPORT.TXT\n") + "1 Messages pulled from queue.\n");
  EXPECT_EQ(readFile(work / "REPORT.TXT"), "Unknown Message Type:  'Hi'\n" + dump);
  EXPECT_EQ(depth(), 0u);
}

// MQ's largest message is drained whole; a file whose body is one byte
// longer is no message and stays where it is.
TEST_P(SiphonProgram, TheLongestMessageIsDrainedWhole) {
  if (GetParam() == Calls::Library) GTEST_SKIP() << "the library serves the same code; 200 MB once is enough";
  std::string body(104857600, 'x');
  body.back() = 'z';
  put(body);
  put(body + "!", "Q1", false);
  RunResult r = siphon({"Q1", target.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("no more messages\n1 Messages pulled from queue.\n"), std::string::npos) << r.out;
  std::vector<fs::path> files = visibleFiles(target);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::file_size(files[0]), kMqmdLength + 104857600);
  EXPECT_TRUE(bodyOf(files[0]) == body);
  EXPECT_EQ(depth(), 1u);
}

TEST_P(SiphonProgram, BodiesAloneWithX) {
  fill(2);
  // -m takes no value here (the next argument is an option): the default
  // queue manager is used, and -x takes effect.
  RunResult r = siphon({"Q1", "-m", "-x", target.string()});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<fs::path> files = visibleFiles(target);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(readFile(files[0]), "message 0");
  struct stat st {};
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 994081545 + 86400);  // the time of writing, not of the put
}

TEST_P(SiphonProgram, MissingOutputFileNameEndsBeforeConnecting) {
  fill(1);
  RunResult r = siphon({"Q1", "-o"});
  EXPECT_EQ(r.exitCode, 99);
  EXPECT_EQ(r.out, kBanner + "Invalid filename\n");
  EXPECT_EQ(depth(), 1u);
}

// A mistyped command line ends before the queue manager is touched: no
// connection is made (none leaves its lock file), every message stays as
// it was, and nothing is written.
TEST_P(SiphonProgram, AMistypedCommandLineLeavesTheQueueAsItWas) {
  fill(3);
  std::map<std::string, std::string> before;
  for (const fs::path& p : visibleFiles(queueDir())) before[p.filename().string()] = readFile(p);
  const std::string syntax = "\nSyntax:  Siphon QueueName [TempDir]";
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"Q1", "--browse"}, "Unknown option --browse\n"},
      {{"Q1", "-v"}, "Unknown option -v\n"},
      {{"Q1", "-c"}, "Invalid count -c\n"},
      {{"Q1", "-c", "abc"}, "Invalid count abc\n"},
      {{"Q1", "-dry-run"}, "Unknown option -dry-run\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = siphon(c.args);
    EXPECT_EQ(r.exitCode, 99);
    EXPECT_EQ(r.out.substr(0, kBanner.size() + c.line.size() + syntax.size()), kBanner + c.line + syntax);
    EXPECT_EQ(r.out.find("Connect"), std::string::npos);
  }
  std::map<std::string, std::string> after;
  for (const fs::path& p : visibleFiles(queueDir())) after[p.filename().string()] = readFile(p);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(root / "QM1" / ".owners"));
  EXPECT_TRUE(visibleFiles(work).empty());
}

// -t with no value: the current directory (no next-argument rule, so the
// plain argument behind it is ignored).
TEST_P(SiphonProgram, TWithoutAValueMeansTheCurrentDirectory) {
  fill(1);
  RunResult r = siphon({"Q1", "-t", target.string()});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<fs::path> files = visibleFiles(work);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(visibleFiles(target).empty());
  EXPECT_EQ(r.out, head("Target dir \n") + "./" + files[0].filename().string() +
                       "\nno more messages\n1 Messages pulled from queue.\n");
}

// The first get fails with 2080 and is made again with a larger buffer;
// in browse mode the message stays under the cursor for that second get.
TEST_P(SiphonProgram, ALargeFirstMessageIsTakenWhole) {
  const std::string big(5000, 'B');
  put(big);
  put("small");
  for (bool browse : {true, false}) {
    SCOPED_TRACE(browse ? "browse" : "get");
    fs::remove_all(target);
    fs::create_directories(target);
    RunResult r = browse ? siphon({"Q1", "-b", target.string()}) : siphon({"Q1", target.string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("MQGET ended"), std::string::npos) << r.out;
    std::vector<fs::path> files = visibleFiles(target);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(bodyOf(files[0]), big);
    EXPECT_EQ(bodyOf(files[1]), "small");
    EXPECT_EQ(depth(), browse ? 2u : 0u);
  }
}

TEST_P(SiphonProgram, AnEmptyQueue) {
  RunResult r = siphon({"Q1", target.string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, head("Target dir " + target.string() + "\n") + "no more messages\n0 Messages pulled from queue.\n");
}

// The reason's name goes to standard error; the built-in queue manager
// adds the directory it looked for (a loaded library cannot say).
std::string reasonError(Calls calls, const std::string& nameAndReason, const std::string& hint) {
  return nameAndReason + (calls == Calls::BuiltIn ? " (" + hint + ")" : "") + "\n";
}

TEST_P(SiphonProgram, AnUnknownQueueEndsWithItsReason) {
  RunResult r = siphon({"NOPE"});
  EXPECT_EQ(r.exitCode, 37);  // 2085's low 8 bits
  EXPECT_EQ(r.out, head("Target dir (null)\n", "", "NOPE") +
                       "MQOPEN ended with reason code 2085\nunable to open queue for input\n"
                       "0 Messages pulled from queue.\n");
  EXPECT_EQ(r.err, reasonError(GetParam(), "MQOPEN reason code 2085: MQRC_UNKNOWN_OBJECT_NAME",
                               "no queue directory " + (root / "QM1" / "NOPE").string() + "; create it with mkdir"));
}

TEST_P(SiphonProgram, AnUnknownQueueManagerEndsWithItsReason) {
  fill(1);
  RunResult r = siphon({"Q1", "-m", "NOQM"});
  EXPECT_EQ(r.exitCode, 11);  // 2059's low 8 bits
  EXPECT_EQ(r.out, kBanner + "Target dir (null)\nConnect to queue manager NOQM\nMQCONN ended with reason code 2059\n");
  EXPECT_EQ(r.err, reasonError(GetParam(), "MQCONN reason code 2059: MQRC_Q_MGR_NOT_AVAILABLE",
                               "no queue manager directory " + (root / "NOQM").string() + "; create it with mkdir"));
  EXPECT_EQ(depth(), 1u);
}

// One message by its id: three messages put with capload -a (so that each
// keeps the MsgId of its capture file); browsing with -i copies exactly
// the one with that id, getting with -i takes exactly it, two stay.
TEST_P(SiphonProgram, OneMessageByItsId) {
  const fs::path captures = temp.path() / "captures";
  fs::create_directories(captures);
  const std::string ids[] = {"ORDER-0000000001-AAAAAAA", "ORDER-0000000002-BBBBBBB", "ORDER-0000000003-CCCCCCC"};
  for (int i = 0; i < 3; ++i) {
    Mqmd md = defaultDescriptor();
    mdSetInt(md, md::Version, 2);
    mdSetChars(md, md::MsgId, ids[i]);
    mdSetChars(md, md::PutDate, "20261215");
    mdSetChars(md, md::PutTime, "08150000");
    testing::writeFile(captures / ("m" + std::to_string(i) + ".CAP"),
                       std::string(mdView(md).chars()) + "body " + std::to_string(i));
  }
  testing::RunOptions load;
  load.program = testing::builtProgram("capload");
  load.args = {"Q1", (captures / "*.CAP").string(), "-a"};
  load.env = env();
  load.workDir = work.string();
  RunResult loaded = testing::runProgram(load);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
  ASSERT_EQ(depth(), 3u);

  // The second id as the MQMD dump shows it: x'...', lower case.
  std::string hex;
  for (unsigned char c : ids[1]) hex += format("%02x", c);
  const fs::path looked = temp.path() / "looked";
  fs::create_directories(looked);
  RunResult r = siphon({"Q1", looked.string(), "-b", "-i", "x'" + hex + "'"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> copies = visibleFiles(looked);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(bodyOf(copies[0]), "body 1");
  EXPECT_EQ(depth(), 3u);
  EXPECT_NE(r.out.find("\n1 Messages pulled from queue.\n"), std::string::npos) << r.out;

  // The same id in upper case, without the x: taken off the queue.
  std::string upper;
  for (char c : hex) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  r = siphon({"Q1", target.string(), "-i" + upper});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> taken = visibleFiles(target);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(bodyOf(taken[0]), "body 1");
  EXPECT_EQ(mdBytes(descriptorFrom(ByteView::of(readFile(taken[0]))), md::MsgId).chars(), ids[1]);
  std::vector<fs::path> left = visibleFiles(queueDir());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(bodyOf(left[0]), "body 0");
  EXPECT_EQ(bodyOf(left[1]), "body 2");
}

// A target that cannot be written is refused before connecting, with the
// folder and the system's reason: nothing is taken. A report file keeps
// its own rule (it falls back to standard output).
TEST_P(SiphonProgram, AnUnwritableTargetIsRefusedBeforeConnecting) {
  fill(5);
  testing::writeFile(temp.path() / "plain", "a regular file");
  const std::string plain = (temp.path() / "plain").string();
  const std::string missing = (temp.path() / "missing").string();
  struct Case {
    std::vector<std::string> args;
    std::string targetLine;
    std::string err;
  } cases[] = {
      {{plain + "/captures"},
       "Target dir " + plain + "/captures\n",
       "Unable to write " + plain + "/captures: Not a directory\n"},
      {{missing}, "Target dir " + missing + "\n", "Unable to write " + missing + ": No such file or directory\n"},
      {{"-o", missing + "/ONE.CAP"},
       "Target file " + missing + "/ONE.CAP\n",
       "Unable to write " + missing + ": No such file or directory\n"},
      {{"-o", plain + "/ONE.CAP"},
       "Target file " + plain + "/ONE.CAP\n",
       "Unable to write " + plain + ": Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args{"Q1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = siphon(args);
    EXPECT_EQ(r.exitCode, 99);
    EXPECT_EQ(r.out, kBanner + c.targetLine);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(depth(), 5u);
  }
  EXPECT_FALSE(fs::exists(missing));
  // Every message is there for a run into a good folder.
  RunResult r = siphon({"Q1", target.string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(visibleFiles(target).size(), 5u);
}

// A target inside the local queue manager's root is refused before
// connecting, with the built-in queue manager and through the library
// alike: written there, each capture would become a new message. Inside
// is what the file system says, through links and names not made yet; a
// folder whose name merely begins like the root's is not inside.
TEST_P(SiphonProgram, ATargetInsideTheQueueManagersRootIsRefused) {
  fs::create_directories(queueDir("LOOP"));
  fill(2, "loop ", "LOOP");
  const fs::path loop = queueDir("LOOP");
  const fs::path link = temp.path() / "link";
  fs::create_directory_symlink(root, link);
  const fs::path alias = temp.path() / "alias.CAP";
  fs::create_symlink(loop / "new.CAP", alias);  // a link to a name not made yet
  struct Case {
    std::vector<std::string> args;
    std::string targetLine;  // the line siphon writes before it refuses
    std::string named;       // the target the refusal names
    fs::path workDir;        // "" the usual one
  } cases[] = {
      {{loop.string()}, "Target dir " + loop.string() + "\n", loop.string(), ""},
      {{(link / "QM1" / "LOOP").string()},
       "Target dir " + (link / "QM1" / "LOOP").string() + "\n",
       (link / "QM1" / "LOOP").string(),
       ""},
      {{(loop / "not" / "made").string()},
       "Target dir " + (loop / "not" / "made").string() + "\n",
       (loop / "not" / "made").string(),
       ""},
      {{"-b", root.string()}, "Target dir " + root.string() + "\n", root.string(), ""},
      {{"-t"}, "Target dir \n", ".", loop},
      {{"-o", (loop / "ONE.CAP").string()},
       "Target file " + (loop / "ONE.CAP").string() + "\n",
       (loop / "ONE.CAP").string(),
       ""},
      {{"-o", alias.string()}, "Target file " + alias.string() + "\n", alias.string(), ""},
      {{"-f", "-c:0", "-o", (link / "QM1" / "LOOP" / "report.txt").string()},
       "Target file " + (link / "QM1" / "LOOP" / "report.txt").string() + "\n",
       (link / "QM1" / "LOOP" / "report.txt").string(),
       ""},
  };
  const std::vector<fs::path> before = visibleFiles(loop);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    testing::RunOptions o;
    o.program = testing::builtProgram("siphon");
    o.args = {"LOOP"};
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    o.env = env();
    o.workDir = c.workDir.empty() ? work.string() : c.workDir.string();
    RunResult r = testing::runProgram(o);
    EXPECT_EQ(r.exitCode, 99);
    EXPECT_EQ(r.out, kBanner + c.targetLine);
    EXPECT_EQ(r.err, "Unable to write " + c.named + ": it is inside the queue manager's root " + root.string() + "\n");
    EXPECT_EQ(visibleFiles(loop), before);
    for (const fs::path& f : before) EXPECT_EQ(bodyOf(f).substr(0, 5), "loop ");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(loop / "new.CAP")));
  // Beside the root, under a name that begins with the root's: drained.
  const fs::path beside = root.string() + "2";
  fs::create_directories(beside);
  RunResult r = siphon({"LOOP", beside.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(visibleFiles(beside).size(), 2u);
  EXPECT_EQ(depth("LOOP"), 0u);
}

// `siphon -o F` leaves no temporary file beside F; what a killed run left
// (a hidden ".F.PID.N.tmp" whose lock is free) the next run into that
// folder removes, never a name of another shape and never one whose lock
// a live run holds. So does a run into a target folder.
TEST_P(SiphonProgram, TemporaryFilesOfKilledRunsAreRemovedByTheNext) {
  fill(2);
  for (const fs::path& folder : {work, target}) {
    SCOPED_TRACE(folder.string());
    const fs::path abandoned = folder / ".ONE.CAP.4000001.0.tmp";
    const fs::path live = folder / ".ONE.CAP.4000002.0.tmp";
    const fs::path other = folder / ".ONE.CAP.tmp";
    for (const fs::path& p : {abandoned, live, other}) testing::writeFile(p, "half a capture");
    int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    RunResult r = folder == work ? siphon({"Q1", "-o", "ONE.CAP"}) : siphon({"Q1", target.string(), "-c:1"});
    close(held);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(readFile(live), "half a capture");
    EXPECT_EQ(readFile(other), "half a capture");
    std::size_t entries =
        static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    EXPECT_EQ(entries, 3u);  // the capture, the live one's and the other shape
  }
}

// A disk that fills up in the middle of a batch: a file-size limit makes
// one write fail. The batches committed before stay, the failed batch's
// files are removed and its messages stay on the queue: every message is
// in exactly one of the two places.
TEST_P(SiphonProgram, ADiskThatFillsUpMidBatchLosesNothing) {
  for (int i = 0; i < 300; ++i) put(i == 250 ? std::string(64 * 1024, 'L') : "message " + std::to_string(i));
  RunResult r = siphon({"Q1", target.string()}, [] {
    struct rlimit limit {
      16 * 1024, 16 * 1024
    };
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  std::vector<fs::path> files = visibleFiles(target);
  EXPECT_EQ(files.size(), 200u);
  EXPECT_EQ(depth(), 100u);
  EXPECT_NE(r.out.find("200 Messages pulled from queue.\n"), std::string::npos);
  std::set<std::string> seen;
  for (const fs::path& f : files) seen.insert(bodyOf(f));
  for (const fs::path& f : visibleFiles(queueDir())) seen.insert(bodyOf(f));
  EXPECT_EQ(seen.size(), 300u);
}

TEST_P(SiphonProgram, ALibraryThatCannotBeLoadedEndsBeforeConnecting) {
  fill(1);
  testing::RunOptions o;
  o.program = testing::builtProgram("siphon");
  o.args = {"Q1"};
  o.env = {"SIPHON_QM_ROOT=" + root.string(), "SIPHON_MQI_LIBRARY=" + (temp.path() / "no-such-lib.so").string()};
  RunResult r = testing::runProgram(o);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("no-such-lib.so"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Connect to queue manager"), std::string::npos);
  EXPECT_EQ(depth(), 1u);
}

// Two runs into one folder whose tags clash: every name a tag can have
// with sequence 0000 is taken already, so whatever this run's process id,
// it must move on and overwrite nothing.
TEST_P(SiphonProgram, RunsWithClashingTagsOverwriteNothing) {
  for (int tag = 0; tag < 999; ++tag) testing::writeFile(target / (std::to_string(tag) + "-0000.CAP"), "earlier run");
  fill(3);
  RunResult r = siphon({"Q1", target.string()});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<fs::path> files = visibleFiles(target);
  ASSERT_EQ(files.size(), 999u + 3u);
  int earlier = 0;
  for (const fs::path& f : files) earlier += readFile(f) == "earlier run";
  EXPECT_EQ(earlier, 999);
}

TEST_P(SiphonProgram, BrowseWritesEveryMessageAndLeavesThem) {
  fill(1000);
  RunResult r = siphon({"Q1", "-b", target.string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(visibleFiles(target).size(), 1000u);
  EXPECT_EQ(depth(), 1000u);
  EXPECT_NE(r.out.find("1000 Messages pulled from queue.\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Calls, SiphonProgram, ::testing::Values(Calls::BuiltIn, Calls::Library),
                         [](const ::testing::TestParamInfo<Calls>& p) {
                           return p.param == Calls::BuiltIn ? "BuiltIn" : "Library";
                         });

// The no-loss promise under concurrency and a crash; the built-in queue
// manager is enough here (the library serves the same code).
class SiphonNoLoss : public SiphonProgram {};

// Starts siphon without waiting for it: SIGINT, SIGTERM and SIGHUP at
// their default action (whatever this process does with them), or
// `ignored` ignored; standard output into `output` when one is named.
pid_t startSiphon(const std::vector<std::string>& args, const std::vector<std::string>& env, int ignored = 0,
                  const fs::path& output = {}) {
  testing::RunOptions o;
  o.program = testing::builtProgram("siphon");
  o.args = args;
  o.env = env;
  o.outputFile = output.string();
  o.inChild = [ignored] { testing::resetTerminationSignals(ignored); };
  return testing::startProgram(o);
}

// Waits until `dir` holds at least `count` capture files, a minute at most.
void waitForFiles(const fs::path& dir, std::size_t count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (visibleFiles(dir).size() < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int waitFor(pid_t pid) { return testing::waitForProgram(pid); }

// Counts each body over the capture files of some directories.
std::map<std::string, int> bodiesIn(const std::vector<fs::path>& dirs) {
  std::map<std::string, int> count;
  for (const fs::path& d : dirs)
    for (const fs::path& f : visibleFiles(d)) ++count[bodyOf(f)];
  return count;
}

TEST_P(SiphonNoLoss, TwoSiphonsWriteEachMessageExactlyOnce) {
  const int n = 10000;
  fill(n, "m");
  const fs::path a = temp.path() / "a", b = temp.path() / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  pid_t first = startSiphon({"Q1", a.string()}, env());
  pid_t second = startSiphon({"Q1", b.string()}, env());
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  int s1 = waitFor(first), s2 = waitFor(second);
  EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0);
  EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0);
  std::map<std::string, int> count = bodiesIn({a, b});
  EXPECT_EQ(count.size(), static_cast<std::size_t>(n));
  int twice = 0;
  for (const auto& [body, c] : count) twice += c != 1;
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(depth(), 0u);
}

// A siphon killed in the middle of a drain: what it committed is in its
// folder, what it had claimed goes back to the queue at the next open, so
// a second run finds every other message. Only the uncommitted batch may
// be written twice.
TEST_P(SiphonNoLoss, KilledMidDrainLosesNothing) {
  const int n = 3000;
  fill(n, "m");
  const fs::path a = temp.path() / "a", b = temp.path() / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  pid_t pid = startSiphon({"Q1", a.string()}, env());
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (visibleFiles(a).size() < 500 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, SIGKILL);
  int status = waitFor(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the drain ended before it could be killed";
  RunResult r = siphon({"Q1", b.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, int> count = bodiesIn({a, b});
  EXPECT_EQ(count.size(), static_cast<std::size_t>(n));
  int twice = 0;
  for (const auto& [body, c] : count) {
    EXPECT_LE(c, 2) << body;
    twice += c > 1;
  }
  EXPECT_LE(twice, 200);
  EXPECT_EQ(depth(), 0u);
}

// Ctrl-C in the middle of a drain: siphon takes no further message,
// commits the batch in hand (its files are whole), writes its closing
// lines and ends by the signal. Each message is in exactly one place:
// none comes back to be drained twice.
TEST_P(SiphonNoLoss, AnInterruptFinishesTheBatchInHandAndEndsByTheSignal) {
  const int n = 3000;
  fill(n, "m");
  const fs::path output = temp.path() / "output";
  pid_t pid = startSiphon({"Q1", target.string()}, env(), 0, output);
  ASSERT_GT(pid, 0);
  waitForFiles(target, 300);
  kill(pid, SIGINT);
  int status = waitFor(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the drain ended before the signal came: " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  std::map<std::string, int> count = bodiesIn({target, queueDir()});
  EXPECT_EQ(count.size(), static_cast<std::size_t>(n));
  for (const auto& [body, c] : count) EXPECT_EQ(c, 1) << body;
  const std::size_t captured = visibleFiles(target).size();
  EXPECT_LT(captured, static_cast<std::size_t>(n));
  const std::string out = readFile(output);
  EXPECT_EQ(out.find("ended with reason code"), std::string::npos) << out.substr(0, 400);
  const std::string closing = "\n" + std::to_string(captured) + " Messages pulled from queue.\n";
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

// A signal ignored when siphon starts (as nohup leaves SIGHUP, or a shell
// the signals of a background job) stays ignored: the drain goes on to
// its end.
TEST_P(SiphonNoLoss, AnIgnoredSignalStaysIgnored) {
  const int n = 2000;
  fill(n, "m");
  pid_t pid = startSiphon({"Q1", target.string()}, env(), SIGTERM);
  ASSERT_GT(pid, 0);
  waitForFiles(target, 200);
  EXPECT_LT(visibleFiles(target).size(), static_cast<std::size_t>(n)) << "the drain ended before the signal";
  kill(pid, SIGTERM);
  int status = waitFor(pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(visibleFiles(target).size(), static_cast<std::size_t>(n));
  EXPECT_EQ(depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Calls, SiphonNoLoss, ::testing::Values(Calls::BuiltIn),
                         [](const ::testing::TestParamInfo<Calls>&) { return "BuiltIn"; });

}  // namespace
}  // namespace cap
