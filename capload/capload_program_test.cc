// The built capload against the local queue manager in a fresh root, once
// with the queue manager built in and once loaded through
// SIPHON_MQI_LIBRARY from its shared library: the command line, the
// descriptor each message carries, the context, and the failures.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_file.h"
#include "localqm/test_session.h"
#include "mq/mqmd.h"
#include "platform/process.h"
#include "tests/run_program.h"
#include "tests/stored_message.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunResult;
using testing::visibleFiles;

const std::string kBanner = "MQSeries Message Put Utility Jul  2 2001\n";
const std::string kUsage =
    "Required parameter missing!\n"
    "\nSyntax:  Capload QueueName FileName.cap... [-m:QueueManager] [-a]"
    "\n         QueueName Queue to put the messages on."
    "\n         FileName.cap Capture files to put, one message each (* and ? as wildcards)."
    "\n         -m  QueueManager"
    "\n         -a  AllContext - keep the identity and origin context of the files"
    "\n";

using Stored = testing::StoredMessage;
// A message file of the local queue manager: descriptor and body.
Stored stored(const fs::path& p) {
  Stored s = testing::readStoredMessage(p);
  EXPECT_TRUE(s.hasDescriptor) << p;
  return s;
}

const FieldRow& field(const std::string& name) {
  for (const FieldRow& f : kMqmdFields)
    if (name == f.name) return f;
  ADD_FAILURE() << "no field " << name;
  return kMqmdFields[0];
}
std::string bytesOf(const Mqmd& m, const std::string& name) { return std::string(mdBytes(m, field(name)).chars()); }
std::string padded(const std::string& text, std::size_t width, char pad) {
  return (text + std::string(width, pad)).substr(0, width);
}

// A descriptor as a queue manager hands it out, with a value of its own in
// every field that a put carries or a context holds.
Mqmd sampleDescriptor() {
  Mqmd d = defaultDescriptor();
  mdSetInt(d, md::Version, 2);
  mdSetInt(d, field("Report"), 0x0E000000);
  mdSetInt(d, md::MsgType, 1);
  mdSetInt(d, md::Expiry, 36000);
  mdSetInt(d, field("Feedback"), 275);
  mdSetInt(d, md::Encoding, 273);
  mdSetInt(d, md::CodedCharSetId, 500);
  mdSetChars(d, md::Format, "MQHRF2  ");
  mdSetInt(d, md::Priority, 7);
  mdSetInt(d, md::Persistence, 1);
  mdSetChars(d, md::MsgId, "MSGID-0123456789-ABCDEF");
  mdSetChars(d, md::CorrelId, "CORREL-ZYX");
  mdSetChars(d, field("ReplyToQ"), "REPLY.QUEUE");
  mdSetChars(d, field("ReplyToQMgr"), "QMREPLY");
  mdSetChars(d, field("UserIdentifier"), "sapuser     ");
  mdSetChars(d, field("AccountingToken"), "\x16\x01\x05\x15token");
  mdSetChars(d, field("ApplIdentityData"), "identity data");
  mdSetInt(d, md::PutApplType, 28);
  mdSetChars(d, field("PutApplName"), "SAP R/3 gateway");
  mdSetChars(d, md::PutDate, "20010702");
  mdSetChars(d, md::PutTime, "13454512");
  mdSetChars(d, field("ApplOriginData"), "ORIG");
  mdSetChars(d, field("GroupId"), "GROUP-42");
  mdSetInt(d, md::MsgSeqNumber, 3);
  mdSetInt(d, field("Offset"), 4096);
  mdSetInt(d, field("MsgFlags"), 0x10);
  mdSetInt(d, md::OriginalLength, 8192);
  return d;
}

const char* const kCarried[] = {"Report",      "MsgType",  "Expiry",       "Feedback", "Encoding", "CodedCharSetId",
                                "Format",      "Priority", "Persistence",  "MsgId",    "CorrelId", "ReplyToQ",
                                "ReplyToQMgr", "GroupId",  "MsgSeqNumber", "Offset",   "MsgFlags", "OriginalLength"};

enum class Calls { BuiltIn, Library };

class CaploadProgram : public ::testing::TestWithParam<Calls> {
 protected:
  fs::path queueDir(const std::string& queue = "Q1", const std::string& qm = "QM1") const { return root / qm / queue; }

  void SetUp() override {
    fs::create_directories(queueDir());
    fs::create_directories(files);
    fs::create_directories(work);
  }

  fs::path capture(const std::string& name, const Mqmd* md, const std::string& body) {
    std::string bytes = md ? std::string(mdView(*md).chars()) + body : body;
    testing::writeFile(files / name, bytes);
    return files / name;
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e{"SIPHON_QM_ROOT=" + root.string(), "TZ=UTC"};
    if (GetParam() == Calls::Library) e.push_back("SIPHON_MQI_LIBRARY=" + testing::builtProgram("libmqm_r.so"));
    return e;
  }
  testing::RunOptions options(std::vector<std::string> args, std::function<void()> inChild = nullptr) const {
    testing::RunOptions o;
    o.program = testing::builtProgram("capload");
    o.args = std::move(args);
    o.env = env();
    o.workDir = work.string();
    o.inChild = std::move(inChild);
    return o;
  }
  RunResult capload(std::vector<std::string> args, std::function<void()> inChild = nullptr) {
    return testing::runProgram(options(std::move(args), std::move(inChild)));
  }
  static std::string head(const std::string& qm = "", const std::string& q = "Q1") {
    return kBanner + "Connect to queue manager " + qm + "\ntarget put queue is " + q + "\n";
  }

  testing::TempDir temp{"capload-program"};
  fs::path root = temp.path() / "qmroot";
  fs::path files = temp.path() / "files";
  fs::path work = temp.path() / "work";
};

TEST_P(CaploadProgram, WithoutQueueOrPatternWritesTheUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, std::vector<std::string>{"Q1"},
                                        std::vector<std::string>{"Q1", "-a", "-m", "QM1"}}) {
    RunResult r = capload(args);
    EXPECT_EQ(r.exitCode, 99);
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(visibleFiles(queueDir()).empty());
}

// An option capload does not serve ends the run before the queue manager
// is touched: nothing is put and no connection is made.
TEST_P(CaploadProgram, AMistypedOptionPutsNothing) {
  const fs::path f = capture("a.CAP", nullptr, "body");
  RunResult r = capload({"Q1", f.string(), "-z"});
  EXPECT_EQ(r.exitCode, 99);
  EXPECT_EQ(r.out, kBanner + "Unknown option -z\n" + kUsage.substr(kUsage.find('\n') + 1));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(visibleFiles(queueDir()).empty());
  EXPECT_FALSE(fs::exists(root / "QM1" / ".owners"));
}

TEST_P(CaploadProgram, PutsTheMatchesOfEachPatternInNameOrder) {
  fs::create_directories(queueDir("Q2", "QM2"));
  capture("b.CAP", nullptr, "second");
  capture("a.CAP", nullptr, "first");
  capture("c.TXT", nullptr, "not matched");
  capture("z.CAP", nullptr, "third, named on its own");
  // Without a directory part a pattern is looked up in the working
  // directory, and its paths begin with that directory.
  testing::writeFile(work / "w.CAP", "fourth");
  RunResult r = capload({"Q2", (files / "?.CAP").string(), "-m", "QM2", (files / "z.CAP").string(), "w.CAP"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string cwd = fs::canonical(work).string() + "/";
  EXPECT_EQ(r.out, head("QM2", "Q2") + (files / "a.CAP").string() + "\n" + (files / "b.CAP").string() + "\n" +
                       (files / "z.CAP").string() + "\n" + (files / "z.CAP").string() + "\n" + cwd + "w.CAP\n" +
                       "5 Messages put to queue.\n");
  EXPECT_EQ(r.err, "");
  std::vector<fs::path> queued = visibleFiles(queueDir("Q2", "QM2"));
  std::vector<std::string> bodies;
  for (const fs::path& p : queued) bodies.push_back(stored(p).body);
  EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second", "third, named on its own", "third, named on its own",
                                              "fourth"}));
}

TEST_P(CaploadProgram, CarriesTheDescriptorAndTakesTheQueueManagersContext) {
  const Mqmd file = sampleDescriptor();
  capture("m.CAP", &file, "<order/>");
  RunResult r = capload({"Q1", (files / "m.CAP").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> queued = visibleFiles(queueDir());
  ASSERT_EQ(queued.size(), 1u);
  Stored s = stored(queued[0]);
  EXPECT_EQ(s.body, "<order/>");
  for (const char* name : kCarried) EXPECT_EQ(bytesOf(s.md, name), bytesOf(file, name)) << name;
  EXPECT_EQ(mdInt(s.md, md::Version), 2);
  // Identity and origin context as the queue manager sets them.
  EXPECT_EQ(bytesOf(s.md, "UserIdentifier"), padded(platform::effectiveUserName(), 12, ' '));
  EXPECT_EQ(bytesOf(s.md, "AccountingToken"), std::string(32, '\0'));
  EXPECT_EQ(bytesOf(s.md, "ApplIdentityData"), std::string(32, ' '));
  EXPECT_EQ(mdInt(s.md, md::PutApplType), 6);
  EXPECT_EQ(bytesOf(s.md, "PutApplName"), padded("capload", 28, ' '));
  EXPECT_NE(bytesOf(s.md, "PutDate"), "20010702");
  EXPECT_EQ(bytesOf(s.md, "ApplOriginData"), "    ");
}

TEST_P(CaploadProgram, AllContextKeepsTheWholeDescriptor) {
  const Mqmd file = sampleDescriptor();
  capture("m.CAP", &file, "<order/>");
  RunResult r = capload({"Q1", "-a", (files / "m.CAP").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> queued = visibleFiles(queueDir());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(readFile(queued[0]), readFile(files / "m.CAP"));
}

TEST_P(CaploadProgram, ABodyAloneGoesWithTheDefaultDescriptor) {
  // A file shorter than a descriptor that begins with "MD" is a body too.
  capture("a.CAP", nullptr, "plain body");
  capture("b.CAP", nullptr, "MD but short");
  RunResult r = capload({"Q1", (files / "*.CAP").string(), "-a"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> queued = visibleFiles(queueDir());
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(stored(queued[0]).body, "plain body");
  EXPECT_EQ(stored(queued[1]).body, "MD but short");
  for (const fs::path& p : queued) {
    Stored s = stored(p);
    // The defaults as the queue resolves them, and a new message id.
    EXPECT_EQ(mdInt(s.md, md::Priority), 0);
    EXPECT_EQ(mdInt(s.md, md::Persistence), 0);
    EXPECT_EQ(mdInt(s.md, md::MsgType), 8);
    EXPECT_EQ(mdInt(s.md, md::Expiry), -1);
    EXPECT_EQ(mdInt(s.md, md::Encoding), 546);
    EXPECT_EQ(bytesOf(s.md, "Format"), "        ");
    EXPECT_EQ(mdInt(s.md, md::MsgSeqNumber), 1);
    EXPECT_EQ(mdInt(s.md, md::OriginalLength), -1);
    EXPECT_NE(bytesOf(s.md, "MsgId"), std::string(24, '\0'));
    EXPECT_EQ(bytesOf(s.md, "CorrelId"), std::string(24, '\0'));
    EXPECT_EQ(bytesOf(s.md, "PutDate"), std::string(8, '\0'));  // the default's context, kept by -a
  }
  EXPECT_NE(bytesOf(stored(queued[0]).md, "MsgId"), bytesOf(stored(queued[1]).md, "MsgId"));
}

TEST_P(CaploadProgram, AFileThatCannotBeReadStopsTheRunAndCommittedBatchesStay) {
  // 205 files; the 203rd is a directory. The first batch (200 files) is
  // committed; the second holds two files read whole before the one that
  // fails, and none of them reaches the queue.
  std::string expected = head();
  for (int i = 0; i < 205; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%04d.CAP", i);
    if (i == 202) {
      fs::create_directories(files / name);
      continue;
    }
    capture(name, nullptr, "message " + std::to_string(i));
    if (i < 200) expected += (files / name).string() + "\n";
  }
  RunResult r = capload({"Q1", (files / "m*.CAP").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, expected + "200 Messages put to queue.\n");
  EXPECT_EQ(r.err,
            "Unable to read " + (files / "m0202.CAP").string() + ": Is a directory; 2 messages of its batch not put\n");
  std::vector<fs::path> queued = visibleFiles(queueDir());
  ASSERT_EQ(queued.size(), 200u);
  EXPECT_EQ(stored(queued.front()).body, "message 0");
  EXPECT_EQ(stored(queued.back()).body, "message 199");
  // Nothing of the failed batch waits uncommitted either.
  EXPECT_EQ(std::count_if(fs::recursive_directory_iterator(queueDir()), fs::recursive_directory_iterator(),
                          [](const fs::directory_entry& e) { return e.is_regular_file(); }),
            200 + (fs::exists(queueDir() / ".seq") ? 1 : 0));
}

// Run as root, capload runs as an unprivileged user that owns the queue
// manager's folders but may not read the file.
TEST_P(CaploadProgram, AFileItMayNotReadAndAPatternThatMatchesNothingSayWhy) {
  capture("a.CAP", nullptr, "first");
  const fs::path secret = capture("secret.CAP", nullptr, "not for capload");
  ASSERT_EQ(chmod(secret.c_str(), 0), 0);
  std::function<void()> unprivileged;
  if (geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
      ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0);
    unprivileged = [] {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    };
  }
  RunResult r = capload({"Q1", (files / "a.CAP").string(), secret.string()}, unprivileged);
  ASSERT_NE(r.exitCode, 125) << "could not become an unprivileged user";
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, head() + "0 Messages put to queue.\n");
  EXPECT_EQ(r.err, "Unable to read " + secret.string() + ": Permission denied; 1 message of its batch not put\n");

  const std::string none = (files / "none*.CAP").string();
  r = capload({"Q1", none, (files / "a.CAP").string()}, unprivileged);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, head() + "0 Messages put to queue.\n");
  EXPECT_EQ(r.err, "No file matches " + none + "; 0 messages of its batch not put\n");
  EXPECT_TRUE(visibleFiles(queueDir()).empty());
}

// On a terminal the paths show with their controls as "?" and their
// letters as they are; a pipe gets them as they stand.
TEST_P(CaploadProgram, OnATerminalNoControlOfANameReachesTheScreen) {
  const std::string csi = "\x1b[2J";
  const fs::path file = capture(csi + "\xc3\x84.CAP", nullptr, "x");
  const std::string none = (files / (csi + "*.none")).string();
  const std::string shownFiles = files.string() + "/?[2J";
  testing::RunOptions o = options({"Q1", file.string(), none});
  o.env.insert(o.env.end(), {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"});
  RunResult shown = testing::runOnTerminal(o, testing::OnTerminal::OutputAndError);
  EXPECT_EQ(shown.exitCode, 1);
  EXPECT_EQ(shown.out, head() + "No file matches " + shownFiles + "*.none; 1 message of its batch not put\n" +
                           "0 Messages put to queue.\n");
  RunResult piped = capload({"Q1", file.string(), none});
  EXPECT_EQ(piped.err, "No file matches " + none + "; 1 message of its batch not put\n");

  o = options({"Q1", file.string()});
  o.env.insert(o.env.end(), {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"});
  shown = testing::runOnTerminal(o, testing::OnTerminal::OutputAndError);
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.out, head() + shownFiles + "\xc3\x84.CAP\n1 Messages put to queue.\n");
  EXPECT_EQ(visibleFiles(queueDir()).size(), 1u);
}

TEST_P(CaploadProgram, AnUnknownQueueEndsWith2085) {
  capture("a.CAP", nullptr, "x");
  RunResult r = capload({"NO.SUCH.QUEUE", (files / "a.CAP").string()});
  EXPECT_EQ(r.exitCode, 2085 & 0xff);  // 37
  EXPECT_EQ(r.out,
            head("", "NO.SUCH.QUEUE") +
                "MQOPEN ended with reason code 2085\nunable to open queue for output\n0 Messages put to queue.\n");
  // The name on standard error; the built-in queue manager says where it looked.
  EXPECT_EQ(r.err,
            "MQOPEN reason code 2085: MQRC_UNKNOWN_OBJECT_NAME" +
                (GetParam() == Calls::BuiltIn
                     ? " (no queue directory " + (root / "QM1" / "NO.SUCH.QUEUE").string() + "; create it with mkdir)"
                     : std::string()) +
                "\n");
}

TEST_P(CaploadProgram, AnUnknownQueueManagerEndsWith2059) {
  capture("a.CAP", nullptr, "x");
  RunResult r = capload({"Q1", (files / "a.CAP").string(), "-m:NOQM"});
  EXPECT_EQ(r.exitCode, 2059 & 0xff);  // 11
  EXPECT_EQ(r.out, kBanner + "Connect to queue manager NOQM\nMQCONN ended with reason code 2059\n");
  EXPECT_EQ(r.err, "MQCONN reason code 2059: MQRC_Q_MGR_NOT_AVAILABLE" +
                       (GetParam() == Calls::BuiltIn
                            ? " (no queue manager directory " + (root / "NOQM").string() + "; create it with mkdir)"
                            : std::string()) +
                       "\n");
  EXPECT_TRUE(visibleFiles(queueDir()).empty());
}

// A file-size limit stops the queue manager's write of a message file: the
// put fails with its reason and capload says so, instead of dying of the
// signal.
TEST_P(CaploadProgram, UnderAFileSizeLimitAPutFailsWithItsReason) {
  capture("big.CAP", nullptr, std::string(64 * 1024, 'L'));
  RunResult r = capload({"Q1", (files / "big.CAP").string()}, [] {
    struct rlimit limit {
      16 * 1024, 16 * 1024
    };
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitCode, MQRC_RESOURCE_PROBLEM & 0xff);
  EXPECT_NE(r.out.find("MQPUT ended with reason code 2102\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0 Messages put to queue.\n"), std::string::npos) << r.out;
  EXPECT_TRUE(visibleFiles(queueDir()).empty());
}

// A file that reports a size of 0, as those under /proc do, is read to its
// end.
TEST_P(CaploadProgram, AFileThatReportsNoSizeIsReadToItsEnd) {
  RunResult r = capload({"Q1", "/proc/self/mountinfo"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> queued = visibleFiles(queueDir());
  ASSERT_EQ(queued.size(), 1u);
  std::string body = stored(queued[0]).body;
  EXPECT_GT(body.size(), 0u);
  EXPECT_NE(body.find(" / "), std::string::npos) << "the mount table: " << body.substr(0, 200);
}

// capload killed the moment the first of its messages appears on the
// queue: once the queue is opened again, each batch of 200 is there whole
// or not at all.
TEST_P(CaploadProgram, KilledAtItsFirstVisibleMessageLeavesWholeBatches) {
  if (GetParam() == Calls::Library) GTEST_SKIP() << "the library serves the same code";
  Mqmd md = defaultDescriptor();
  mdSetInt(md, md::Version, 2);
  mdSetInt(md, md::Persistence, MQPER_PERSISTENT);
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%04d.CAP", i);
    capture(name, &md, "message " + std::to_string(i));
  }
  setenv("SIPHON_QM_ROOT", root.c_str(), 1);
  std::map<std::size_t, int> outcomes;
  for (int trial = 0; trial < 12; ++trial) {
    fs::remove_all(root / "QM1");
    fs::create_directories(queueDir());
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, queueDir().c_str(), IN_MOVED_TO), 0);
    pid_t pid = testing::startProgram(options({"Q1", (files / "m*.CAP").string()}));
    ASSERT_GT(pid, 0);
    alignas(inotify_event) char buf[4096];
    bool seen = false;
    while (!seen) {
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) break;
      ssize_t n = read(watch, buf, sizeof buf);
      for (ssize_t off = 0; n > 0 && off < n;) {
        inotify_event e;
        std::memcpy(&e, buf + off, sizeof e);
        if (e.len && buf[off + static_cast<ssize_t>(sizeof e)] != '.') seen = true;
        off += static_cast<ssize_t>(sizeof e + e.len);
      }
    }
    kill(pid, SIGKILL);
    testing::waitForProgram(pid);
    close(watch);
    ASSERT_TRUE(seen);
    {
      // The next open of the queue finishes or takes back what was left.
      localqm::Session s;
      s.open("Q1", MQOO_BROWSE);
      ASSERT_EQ(s.cc, MQCC_OK);
    }
    std::size_t left = visibleFiles(queueDir()).size();
    EXPECT_TRUE(left == 0 || left == 200 || left == 400) << "trial " << trial << ": " << left << " messages";
    ++outcomes[left];
  }
  unsetenv("SIPHON_QM_ROOT");
  for (const auto& [count, trials] : outcomes)
    std::cout << "[ outcome ] " << count << " messages: " << trials << " trials\n";
}

// capload stopped by SIGINT or SIGHUP in the middle of a run: it puts no
// file after the signal, commits the batch in hand with exactly the files
// whose lines it printed, writes its count line and ends by the signal.
TEST_P(CaploadProgram, ASignalCommitsExactlyThePrintedFiles) {
  if (GetParam() == Calls::Library) GTEST_SKIP() << "the library serves the same code";
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%04d.CAP", i);
    capture(name, nullptr, "message " + std::to_string(i));
  }
  setenv("SIPHON_QM_ROOT", root.c_str(), 1);
  for (int sent : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(sent);
    fs::remove_all(root / "QM1");
    fs::create_directories(queueDir());
    testing::RunOptions o = options({"Q1", (files / "m*.CAP").string()}, [] { testing::resetTerminationSignals(); });
    o.outputFile = (temp.path() / "output").string();
    pid_t pid = testing::startProgram(o);
    ASSERT_GT(pid, 0);
    // The first batch is on the queue: the second is under way.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (visibleFiles(queueDir()).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, sent);
    int status = testing::waitForProgram(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came: " << status;
    EXPECT_EQ(WTERMSIG(status), sent);
    {
      // Whatever was left open is settled at the next open.
      localqm::Session s;
      s.open("Q1", MQOO_BROWSE);
    }
    std::istringstream out(readFile(o.outputFile));
    std::multiset<std::string> printed, queued;
    std::string line, last;
    while (std::getline(out, line)) {
      if (line.rfind(files.string(), 0) == 0) printed.insert(readFile(line));
      last = line;
    }
    for (const fs::path& f : visibleFiles(queueDir())) queued.insert(stored(f).body);
    EXPECT_EQ(queued, printed);
    EXPECT_LT(printed.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(last, std::to_string(printed.size()) + " Messages put to queue.");
    std::cout << "[ stopped ] by signal " << sent << " after " << printed.size() << " of " << n << " files\n";
  }
  unsetenv("SIPHON_QM_ROOT");
}

// Round trip: siphon drains a queue holding every kind of sample message,
// each with a descriptor; capload puts the capture files back; siphon
// drains again. The second captures are the first ones byte for byte, but
// for the identity and origin context without -a.
class CaploadRoundTrip : public CaploadProgram {
 protected:
  void fillWithSamples() {
    std::vector<fs::path> samples = visibleFiles(fs::path(SOURCE_DIR) / "samples");
    int n = 0;
    for (const fs::path& p : samples) {
      if (p.extension() != ".CAP") continue;
      std::string bytes = readFile(p);
      if (bytes.size() < kMqmdLength || bytes.compare(0, 2, "MD") != 0) {
        // A body alone gets a descriptor of its own, as a queue manager
        // hands it out.
        Mqmd d = sampleDescriptor();
        mdSetChars(d, md::MsgId, "SAMPLE-" + std::to_string(n));
        mdSetInt(d, md::Priority, n % 10);
        mdSetInt(d, md::Persistence, n % 2);
        mdSetInt(d, md::MsgSeqNumber, n + 1);
        bytes = std::string(mdView(d).chars()) + bytes;
      }
      char name[16];
      std::snprintf(name, sizeof name, "m%04d", n++);
      testing::writeFile(queueDir() / name, bytes);
    }
    count = n;
    ASSERT_GE(count, 10);
  }
  RunResult siphon(const fs::path& target) {
    fs::create_directories(target);
    testing::RunOptions o;
    o.program = testing::builtProgram("siphon");
    o.args = {"Q1", target.string()};
    o.env = env();
    o.workDir = work.string();
    return testing::runProgram(o);
  }
  // Drains, puts back and drains again; the two sets of capture files.
  // The queue holds the samples unless the test filled it (and set count).
  void roundTrip(bool allContext, std::vector<fs::path>& first, std::vector<fs::path>& second) {
    if (count == 0) fillWithSamples();
    RunResult r = siphon(temp.path() / "first");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> args{"Q1", (temp.path() / "first" / "*.CAP").string()};
    if (allContext) args.push_back("-a");
    r = capload(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n" + std::to_string(count) + " Messages put to queue.\n"), std::string::npos) << r.out;
    r = siphon(temp.path() / "second");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(visibleFiles(queueDir()).empty());
    first = visibleFiles(temp.path() / "first");
    second = visibleFiles(temp.path() / "second");
    ASSERT_EQ(first.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(second.size(), first.size());
  }
  int count = 0;
};

// A get returns the Expiry a message has left: a limited one is a little
// lower after the round trip, an unlimited one stays. The other bytes
// compare whole.
std::string withoutExpiry(std::string capture) {
  if (capture.size() >= kMqmdLength) capture.replace(md::Expiry.offset, 4, 4, '\0');
  return capture;
}
void expectExpiryFell(const std::string& before, const std::string& after, const fs::path& which) {
  ASSERT_GE(before.size(), kMqmdLength);
  ASSERT_GE(after.size(), kMqmdLength);
  std::int32_t was =
      mdInt(descriptorFrom(ByteView(reinterpret_cast<const std::uint8_t*>(before.data()), kMqmdLength)), md::Expiry);
  std::int32_t is =
      mdInt(descriptorFrom(ByteView(reinterpret_cast<const std::uint8_t*>(after.data()), kMqmdLength)), md::Expiry);
  if (was < 0) {
    EXPECT_EQ(is, was) << which;
  } else {
    EXPECT_LE(is, was) << which;
    EXPECT_GT(is, was - 600) << which << ": a minute at most";
  }
}

TEST_P(CaploadRoundTrip, WithAllContextTheCapturesComeBackWhole) {
  std::vector<fs::path> first, second;
  roundTrip(true, first, second);
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::string a = readFile(first[i]), b = readFile(second[i]);
    EXPECT_EQ(withoutExpiry(b), withoutExpiry(a)) << first[i];
    expectExpiryFell(a, b, first[i]);
  }
}

// Files copied into the queue without a descriptor are got with one that
// stays the same through the round trip (the MsgId and the put time
// derived from the file included).
TEST_P(CaploadRoundTrip, FilesCopiedInWithoutADescriptorComeBackWhole) {
  for (const char* name : {"c1", "c2", "c3"})
    testing::writeFile(queueDir() / name, std::string("copied in as ") + name);
  count = 3;
  std::vector<fs::path> first, second;
  roundTrip(true, first, second);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::string a = readFile(first[i]);
    EXPECT_EQ(readFile(second[i]), a) << first[i];
    ASSERT_GE(a.size(), kMqmdLength);
    Mqmd d = descriptorFrom(ByteView(reinterpret_cast<const std::uint8_t*>(a.data()), kMqmdLength));
    EXPECT_EQ(mdInt(d, md::CodedCharSetId), 1208);
    EXPECT_EQ(mdInt(d, md::PutApplType), 0);
    ids.insert(bytesOf(d, "MsgId"));
  }
  EXPECT_EQ(ids.size(), 3u) << "a MsgId of its own for each file";
  EXPECT_EQ(ids.count(std::string(24, '\0')), 0u);
}

TEST_P(CaploadRoundTrip, WithoutItOnlyTheContextIsNew) {
  std::vector<fs::path> first, second;
  roundTrip(false, first, second);
  const std::size_t from = field("UserIdentifier").offset;
  const std::size_t to = field("ApplOriginData").offset + field("ApplOriginData").width;
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::string a = readFile(first[i]), b = readFile(second[i]);
    ASSERT_EQ(b.size(), a.size()) << first[i];
    expectExpiryFell(a, b, first[i]);
    a = withoutExpiry(a);
    b = withoutExpiry(b);
    EXPECT_EQ(b.substr(0, from), a.substr(0, from)) << first[i];
    EXPECT_EQ(b.substr(to), a.substr(to)) << first[i];
    EXPECT_EQ(b.substr(from + field("PutApplName").offset - from, 7), "capload") << first[i];
    EXPECT_NE(b.substr(from, to - from), a.substr(from, to - from)) << first[i];
  }
}

std::string callsName(const ::testing::TestParamInfo<Calls>& c) {
  return c.param == Calls::BuiltIn ? "BuiltIn" : "Library";
}
INSTANTIATE_TEST_SUITE_P(Calls, CaploadProgram, ::testing::Values(Calls::BuiltIn, Calls::Library), callsName);
INSTANTIATE_TEST_SUITE_P(Calls, CaploadRoundTrip, ::testing::Values(Calls::BuiltIn, Calls::Library), callsName);

}  // namespace
}  // namespace cap
