// capload's run against a queue manager in memory: what each call is given,
// the console lines, the units of work and the exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capload/capload.h"
#include "mqi/fake_mq.h"
#include "platform/signals.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

class CaploadRun : public ::testing::Test {
 protected:
  // Capture files a.CAP, b.CAP, ... holding bodies "a", "b", ... (a body
  // alone); a name in `directories` is made a directory, which cannot be
  // read.
  void files(const std::string& names, const std::string& directories = "") {
    for (char c : names) testing::writeFile(dir / (std::string(1, c) + ".CAP"), std::string(1, c));
    for (char c : directories) fs::create_directories(dir / (std::string(1, c) + ".CAP"));
  }
  std::string path(char c) const { return (dir / (std::string(1, c) + ".CAP")).string(); }

  int run(std::vector<std::string> args, PutBatchLimits limits = PutBatchLimits{2, 60000, 1 << 20}) {
    return runCapload(args, qm.source(), CaploadIo{out, err}, limits);
  }
  std::string pattern() const { return (dir / "*.CAP").string(); }

  static std::string head(const std::string& qmName = "", const std::string& q = "Q1") {
    return "MQSeries Message Put Utility Jul  2 2001\nConnect to queue manager " + qmName + "\ntarget put queue is " +
           q + "\n";
  }

  testing::TempDir temp{"capload-run"};
  fs::path dir = temp.path();
  mqi::FakeMq qm;
  StringSink out, err;
};

const std::string kSyntax =
    "\nSyntax:  Capload QueueName FileName.cap... [-m:QueueManager] [-a]"
    "\n         QueueName Queue to put the messages on."
    "\n         FileName.cap Capture files to put, one message each (* and ? as wildcards)."
    "\n         -m  QueueManager"
    "\n         -a  AllContext - keep the identity and origin context of the files"
    "\n";

// A mistyped option is refused before any MQ call: nothing is put.
TEST_F(CaploadRun, ARefusedCommandLinePutsNothing) {
  files("ab");
  struct Case {
    std::vector<std::string> args;
    std::string line, hint;
  } cases[] = {
      {{"Q1", pattern(), "-z"}, "Unknown option -z\n", ""},
      {{"Q1", pattern(), "-all"}, "Unknown option -all\n", "long options begin with --\n"},
      {{"Q1", "--rate=5", pattern()}, "Unknown option --rate=5\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    out.text.clear();
    err.text.clear();
    EXPECT_EQ(run(c.args), 99);
    EXPECT_EQ(out.text, "MQSeries Message Put Utility Jul  2 2001\n" + c.line + kSyntax);
    EXPECT_EQ(err.text, c.hint);
  }
  EXPECT_TRUE(qm.calls.empty());
  EXPECT_TRUE(qm.queue.empty());
}

TEST_F(CaploadRun, HelpAndVersionAnswerWithoutAnyCall) {
  EXPECT_EQ(run({"Q1", "--help"}), 0);
  EXPECT_EQ(out.text, "MQSeries Message Put Utility Jul  2 2001\n" + kSyntax +
                          "         --help     Write this text and end\n"
                          "         --version  Write the program's version and end\n");
  out.text.clear();
  EXPECT_EQ(run({"--version"}), 0);
  EXPECT_EQ(out.text, "MQSeries Message Put Utility Jul  2 2001\ncapload 1.0.0\n");
  EXPECT_EQ(err.text, "");
  EXPECT_TRUE(qm.calls.empty());
}

TEST_F(CaploadRun, PutsEveryFileInNameOrderInBatchesUnderSyncpoint) {
  files("cabde");
  EXPECT_EQ(run({"Q1", pattern(), "-mQMX"}), 0);
  const std::string opt = " opt " + std::to_string(MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING | MQPMO_DEFAULT_CONTEXT);
  EXPECT_EQ(qm.lines(),
            (std::vector<std::string>{"CONN QMX", "OPEN Q1 8208 v1", "PUT a" + opt + " md v2", "PUT b" + opt + " md v2",
                                      "CMIT 2", "PUT c" + opt + " md v2", "PUT d" + opt + " md v2", "CMIT 2",
                                      "PUT e" + opt + " md v2", "CMIT 1", "CLOSE 0", "DISC"}));
  EXPECT_EQ(out.text, head("QMX") + path('a') + "\n" + path('b') + "\n" + path('c') + "\n" + path('d') + "\n" +
                          path('e') + "\n5 Messages put to queue.\n");
  EXPECT_EQ(err.text, "");
}

// SIGTERM while a batch is being put (it arrives during the put of d):
// no file after it is put or printed, the batch in hand is committed with
// exactly the files printed, and the run ends with 128 + 15. It runs in a
// child process, with the programs' own handler installed there.
TEST_F(CaploadRun, ASignalCommitsTheBatchInHandWithThePrintedFiles) {
  files("abcdef");
  auto stopped = [&] {
    platform::catchTerminationSignals();
    qm.answer = [](const mqi::FakeMq::Call& c) -> std::optional<mqi::FakeMq::Reply> {
      if (c.kind == mqi::MqCall::Put && c.nth == 3) raise(SIGTERM);
      return std::nullopt;
    };
    const int code = run({"Q1", pattern()}, PutBatchLimits{10, 60000, 1 << 20});
    std::string got = std::to_string(code) + "\n" + out.text;
    for (const std::string& line : qm.lines()) got += line + "\n";
    const std::string put =
        " opt " + std::to_string(MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING | MQPMO_DEFAULT_CONTEXT) + " md v2\n";
    const std::string want = "143\n" + head() + path('a') + "\n" + path('b') + "\n" + path('c') + "\n" + path('d') +
                             "\n4 Messages put to queue.\nCONN \nOPEN Q1 8208 v1\nPUT a" + put + "PUT b" + put +
                             "PUT c" + put + "PUT d" + put + "CMIT 4\nCLOSE 0\nDISC\n";
    if (got != want) std::fprintf(stderr, "got:\n%swanted:\n%s", got.c_str(), want.c_str());
    std::_Exit(got == want ? 0 : 1);
  };
  EXPECT_EXIT(stopped(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CaploadRun, AllContextOpensAndPutsWithSetAllContext) {
  files("a");
  EXPECT_EQ(run({"Q1", "-a", pattern()}), 0);
  EXPECT_EQ(qm.lines()[1], "OPEN Q1 " + std::to_string(8208 | MQOO_SET_ALL_CONTEXT) + " v1");
  EXPECT_EQ(
      qm.lines()[2],
      "PUT a opt " + std::to_string(MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING | MQPMO_SET_ALL_CONTEXT) + " md v2");
}

TEST_F(CaploadRun, PatternsAreTakenInTurnAndOneMatchingNothingStopsTheRun) {
  files("ab");
  const std::string missing = (dir / "none*.CAP").string();
  EXPECT_EQ(run({"Q1", path('b'), path('a'), missing}, PutBatchLimits{10, 60000, 1 << 20}), 1);
  // Both files were read before the missing one stopped the run: their
  // batch never reached the queue.
  EXPECT_EQ(qm.lines(), (std::vector<std::string>{"CONN ", "OPEN Q1 8208 v1", "CLOSE 0", "DISC"}));
  EXPECT_EQ(out.text, head() + "0 Messages put to queue.\n");
  EXPECT_EQ(err.text, "No file matches " + missing + "; 2 messages of its batch not put\n");
}

TEST_F(CaploadRun, AFileThatCannotBeReadStopsTheRunAndEarlierBatchesStay) {
  files("abce", "d");
  EXPECT_EQ(run({"Q1", pattern()}), 1);
  EXPECT_EQ(qm.bodies(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(qm.lines().back(), "DISC");
  const std::vector<std::string> calls = qm.lines();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "PUT c opt 8226 md v2"), 0);
  EXPECT_EQ(out.text, head() + path('a') + "\n" + path('b') + "\n2 Messages put to queue.\n");
  EXPECT_EQ(err.text, "Unable to read " + path('d') + ": Is a directory; 1 message of its batch not put\n");
}

TEST_F(CaploadRun, EachFileThatCannotBeReadSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes x.CAP in the directory
    std::string pattern;                        // in the directory
    std::string line;                           // on standard error, @ the pattern's path
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "x.CAP", "Unable to read @: Is a directory"},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "x.CAP",
       "Unable to read @: not a regular file (a FIFO)"},
      {"a symbolic link to itself", [](const fs::path& p) { fs::create_symlink("x.CAP", p); }, "x.CAP",
       "Unable to read @: Too many levels of symbolic links"},
      // As a match removed between the expansion and the read.
      {"a match that names nothing", [](const fs::path& p) { fs::create_symlink("gone", p); }, "x.*",
       "Unable to read " + (dir / "x.CAP").string() + ": No such file or directory"},
      {"a pattern that matches nothing", [](const fs::path&) {}, "none*.CAP", "No file matches @"},
      {"a name that is not there", [](const fs::path&) {}, "none.CAP", "No file matches @"},
      {"a pattern below a file", [](const fs::path& p) { testing::writeFile(p, "x"); }, "x.CAP/*.CAP",
       "Unable to read @: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.make(dir / "x.CAP");
    files("a");
    mqi::FakeMq queue;
    StringSink console, error;
    const std::string pattern = (dir / c.pattern).string();
    EXPECT_EQ(runCapload({"Q1", path('a'), pattern}, queue.source(), CaploadIo{console, error}), 1);
    std::string line = c.line;
    if (std::size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, pattern);
    EXPECT_EQ(error.text, line + "; 1 message of its batch not put\n");
    EXPECT_EQ(console.text, head() + "0 Messages put to queue.\n");
    EXPECT_TRUE(queue.bodies().empty());
  }
}

TEST_F(CaploadRun, AFailedPutBacksItsBatchOutAndEndsWithTheReason) {
  files("abcde");
  qm.script(mqi::MqCall::Put, MQCC_FAILED, 2053, 3);  // d; queue full: 0x805, low 8 bits 5
  EXPECT_EQ(run({"Q1", pattern()}), 5);
  EXPECT_EQ(qm.bodies(), (std::vector<std::string>{"a", "b"}));
  const std::vector<std::string> calls = qm.lines();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"PUT d opt 8226 md v2", "BACK 1", "CLOSE 0", "DISC"}));
  EXPECT_EQ(out.text, head() + path('a') + "\n" + path('b') + "\n" + path('c') +
                          "\nMQPUT ended with reason code 2053\n2 Messages put to queue.\n");
}

TEST_F(CaploadRun, AFailedCommitIsNotCounted) {
  files("a");
  qm.script(mqi::MqCall::Cmit, MQCC_FAILED, MQRC_BACKED_OUT);  // 2003: low 8 bits 211
  EXPECT_EQ(run({"Q1", pattern()}), 2003 & 0xff);
  EXPECT_EQ(out.text, head() + path('a') + "\nMQCMIT ended with reason code 2003\n0 Messages put to queue.\n");
  // Backed out before the disconnect, which would commit it.
  const std::vector<std::string> calls = qm.lines();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"CMIT 1", "BACK 0", "CLOSE 0", "DISC"}));
}

TEST_F(CaploadRun, ABatchEndsAtItsByteBound) {
  files("abc");
  EXPECT_EQ(run({"Q1", pattern()}, PutBatchLimits{200, 60000, 2}), 0);
  EXPECT_EQ(qm.lines(mqi::MqCall::Cmit).size(), 2u);  // a+b reach two bytes; c alone
}

TEST_F(CaploadRun, ConnectionAndOpenFailuresEndWithTheirReason) {
  files("a");
  qm.script(mqi::MqCall::Conn, MQCC_FAILED, MQRC_Q_MGR_NOT_AVAILABLE);
  EXPECT_EQ(run({"Q1", pattern()}), 2059 & 0xff);
  EXPECT_EQ(out.text,
            "MQSeries Message Put Utility Jul  2 2001\nConnect to queue manager \n"
            "MQCONN ended with reason code 2059\n");

  qm = mqi::FakeMq();
  out = StringSink();
  qm.script(mqi::MqCall::Open, MQCC_FAILED, MQRC_UNKNOWN_OBJECT_NAME);
  EXPECT_EQ(run({"Q1", pattern()}), 37);
  EXPECT_EQ(out.text, head() +
                          "MQOPEN ended with reason code 2085\nunable to open queue for output\n"
                          "0 Messages put to queue.\n");
  EXPECT_EQ(qm.lines(), (std::vector<std::string>{"CONN ", "OPEN Q1 8208 v1", "DISC"}));
}

TEST_F(CaploadRun, AConnectionThatWasThereBeforeIsNotEnded) {
  files("a");
  qm.script(mqi::MqCall::Conn, MQCC_WARNING, MQRC_ALREADY_CONNECTED);
  EXPECT_EQ(run({"Q1", pattern()}), 0);
  EXPECT_EQ(qm.lines().back(), "CLOSE 0");
}

TEST_F(CaploadRun, AnMqLibraryThatCannotBeUsedIsReportedBeforeAnyConnection) {
  files("a");
  qm.unavailable = "MQ library /x.so has no call MQPUT";
  EXPECT_EQ(run({"Q1", pattern()}), 1);
  EXPECT_EQ(out.text, "MQSeries Message Put Utility Jul  2 2001\n");
  EXPECT_EQ(err.text, "MQ library /x.so has no call MQPUT\n");
  EXPECT_TRUE(qm.lines().empty());
}

}  // namespace
}  // namespace cap
