// capload's run against a queue manager in memory: what each call is given,
// the console lines, the units of work and the exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capload/capload.h"
#include "mq/mqmd.h"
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

  // Capture files a.CAP, b.CAP, ... in that order, each with a descriptor
  // whose PutDate and PutTime are the two halves of its entry
  // ("20261216 10000000"); an entry "" makes a body alone.
  void timedFiles(const std::vector<std::string>& putTimes) {
    char c = 'a';
    for (const std::string& t : putTimes) {
      const std::string name = std::string(1, c) + ".CAP";
      if (t.empty()) {
        testing::writeFile(dir / name, std::string(1, c));
      } else {
        Mqmd md = defaultDescriptor();
        mdSetInt(md, md::Version, 2);
        mdSetChars(md, md::PutDate, t.substr(0, 8));
        mdSetChars(md, md::PutTime, t.substr(9, 8));
        testing::writeFile(dir / name, std::string(mdView(md).chars()) + std::string(1, c));
      }
      ++c;
    }
  }

  testing::TempDir temp{"capload-run"};
  fs::path dir = temp.path();
  mqi::FakeMq qm;
  StringSink out, err;
};

// A clock that moves only when slept on. Each wait is noted with the
// number of MQ calls made before it, so that the waits can be read in
// their place among the calls; the slices of one wait are added up.
class FakeClock final : public PaceClock {
 public:
  explicit FakeClock(const mqi::FakeMq& qm) : qm_(qm) {}
  std::int64_t nowMicroseconds() override { return now_; }
  void sleepMicroseconds(std::int64_t us) override {
    EXPECT_GT(us, 0);
    EXPECT_LE(us, 100000) << "a wait is slept in slices of at most a tenth of a second";
    now_ += us;
    ++slices;
    if (onSleep) onSleep(slices);
    if (!waits_.empty() && waits_.back().afterCalls == qm_.calls.size())
      waits_.back().us += us;
    else
      waits_.push_back({qm_.calls.size(), us});
  }

  // The lines of the calls with "WAIT <microseconds>" where each wait
  // was.
  std::vector<std::string> sequence() const {
    std::vector<std::string> lines = qm_.lines(), out;
    std::size_t w = 0;
    for (std::size_t i = 0; i <= lines.size(); ++i) {
      for (; w < waits_.size() && waits_[w].afterCalls == i; ++w) out.push_back("WAIT " + std::to_string(waits_[w].us));
      if (i < lines.size()) out.push_back(lines[i]);
    }
    return out;
  }
  // The time waited between each put and the next (0 when none).
  std::vector<std::int64_t> waitsBetweenPuts() const {
    std::vector<std::int64_t> gaps;
    bool put = false;
    std::int64_t waited = 0;
    for (const std::string& line : sequence()) {
      if (line.rfind("WAIT ", 0) == 0) waited += std::stoll(line.substr(5));
      if (line.rfind("PUT ", 0) != 0) continue;
      if (put) gaps.push_back(waited);
      put = true;
      waited = 0;
    }
    return gaps;
  }

  long slices = 0;
  std::function<void(long)> onSleep;  // called after slice n is slept

 private:
  struct Wait {
    std::size_t afterCalls;
    std::int64_t us;
  };
  const mqi::FakeMq& qm_;
  std::int64_t now_ = 1000000;
  std::vector<Wait> waits_;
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
      {{"Q1", "--speed=5", pattern()}, "Unknown option --speed=5\n", ""},
      {{"Q1", pattern(), "--rate=0"},
       "Invalid value \"0\" for --rate\n",
       "write it as a whole number of messages a second, 1 or more\n"},
      {{"Q1", "--pace=fast", pattern()}, "Invalid value \"fast\" for --pace\n", "write it as --pace=original\n"},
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
  EXPECT_EQ(out.text,
            "MQSeries Message Put Utility Jul  2 2001\n" + kSyntax +
                "         --pace=original  Wait between puts as the files' put times were spaced\n"
                "         --max-wait=AGE   The longest wait of --pace (90s, 15m, 2h, 7d; 10s when not given)\n"
                "         --rate=N         Put at most N messages a second\n"
                "         --help           Write this text and end\n"
                "         --version        Write the program's version and end\n");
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

// 2003 says nothing of the batch was put; any other reason leaves it
// unknown (a commit record may still be carried out).
TEST_F(CaploadRun, AFailedCommitIsNotCountedAndSaysWhetherItsBatchMayStillBePut) {
  const struct {
    MQLONG reason;
    const char* files;
    const char* unknown;  // on standard error after the reason line
  } cases[] = {
      {MQRC_BACKED_OUT, "a", ""},
      {MQRC_RESOURCE_PROBLEM, "a", "1 message of the last batch of unknown outcome: put or not\n"},
      {MQRC_RESOURCE_PROBLEM, "ab", "2 messages of the last batch of unknown outcome: put or not\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reason) + " " + c.files);
    const fs::path here = dir / (std::to_string(c.reason) + c.files);
    fs::create_directories(here);
    std::string lines = head();
    for (const char* f = c.files; *f; ++f) {
      testing::writeFile(here / (std::string(1, *f) + ".CAP"), std::string(1, *f));
      lines += (here / (std::string(1, *f) + ".CAP")).string() + "\n";
    }
    mqi::FakeMq mq;
    StringSink o, e;
    mq.script(mqi::MqCall::Cmit, MQCC_FAILED, c.reason);
    EXPECT_EQ(
        runCapload({"Q1", (here / "*.CAP").string()}, mq.source(), CaploadIo{o, e}, PutBatchLimits{2, 60000, 1 << 20}),
        c.reason & 0xff);
    EXPECT_EQ(o.text,
              lines + "MQCMIT ended with reason code " + std::to_string(c.reason) + "\n0 Messages put to queue.\n");
    const std::size_t reasonLine = e.text.find("MQCMIT reason code");
    ASSERT_NE(reasonLine, std::string::npos) << e.text;
    EXPECT_EQ(e.text.substr(e.text.find('\n', reasonLine) + 1), c.unknown);
    // Backed out before the disconnect, which would commit it.
    const std::vector<std::string> calls = mq.lines();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"CMIT " + std::to_string(std::strlen(c.files)), "BACK 0", "CLOSE 0", "DISC"}));
  }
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

// Paced runs: the time left between each put and the next, for the put
// times of the files (in the order the files are put), --max-wait and
// --rate.
TEST_F(CaploadRun, PacedPutsWaitAsThePutTimesAndTheRateAsk) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> putTimes;  // of a.CAP, b.CAP, ...; "" a body alone
    std::vector<std::int64_t> waits;    // microseconds, between each put and the next
  } cases[] = {
      {"the gaps of the put times",
       {"--pace=original"},
       {"20261216 10000000", "20261216 10000200", "20261216 10000250", "20261216 10000251"},
       {2000000, 500000, 10000}},
      {"in the order of the files, a step back waits nothing",
       {"--pace=original"},
       {"20261216 10000500", "20261216 10000200", "20261216 10000300", "20261216 10000300"},
       {0, 1000000, 0}},
      {"over midnight and the end of a month",
       {"--pace=original"},
       {"20261130 23595950", "20261201 00000100"},
       {1500000}},
      {"a put time that is no date waits nothing, before it and after it",
       {"--pace=original"},
       {"20261216 10000000", "20261216 1000xx00", "20261216 10000400", "", "20261216 10000600", "20261316 10000700",
        "20261216 10000800"},
       {0, 0, 0, 0, 0, 0}},
      {"at most 10 s by default",
       {"--pace=original"},
       {"20261216 10000000", "20261216 10003000", "20011216 10003000", "20261216 10003000"},
       {10000000, 0, 10000000}},
      {"at most --max-wait",
       {"--pace=original", "--max-wait=15s"},
       {"20261216 10000000", "20261216 10003000", "20261216 10003500"},
       {15000000, 5000000}},
      {"--max-wait in minutes",
       {"--max-wait=2m", "--pace=original"},
       {"20261216 10000000", "20261216 10030000", "20261216 10060000"},
       {120000000, 120000000}},
      {"--max-wait=0 waits nothing",
       {"--pace=original", "--max-wait=0"},
       {"20261216 10000000", "20261216 10000500"},
       {0}},
      {"--max-wait alone does not pace", {"--max-wait=1h"}, {"20261216 10000000", "20261216 10000500"}, {0}},
      {"--rate alone, whatever the put times",
       {"--rate=4"},
       {"20261216 10000000", "", "20261216 10000900", "20261216 10000000"},
       {250000, 250000, 250000}},
      {"a rate's interval is rounded up", {"--rate=3"}, {"", "", ""}, {333334, 333334}},
      {"a rate beyond a million a second leaves a microsecond", {"--rate=5000000"}, {"", ""}, {1}},
      {"with both, the longer wait",
       {"--pace=original", "--rate=2"},
       {"20261216 10000000", "20261216 10000200", "20261216 10000210", "", "20261216 10003000"},
       {2000000, 500000, 500000, 500000}},
      {"with both, --max-wait caps the put times' gaps only",
       {"--pace=original", "--max-wait=0s", "--rate=2"},
       {"20261216 10000000", "20261216 10000200"},
       {500000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    timedFiles(c.putTimes);
    qm = mqi::FakeMq();
    out.text.clear();
    FakeClock clock(qm);
    std::vector<std::string> args{"Q1", pattern()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(runCapload(args, qm.source(), CaploadIo{out, err}, PutBatchLimits{200, 60000, 1 << 20}, &clock), 0);
    EXPECT_EQ(qm.lines(mqi::MqCall::Put).size(), c.putTimes.size());
    EXPECT_EQ(clock.waitsBetweenPuts(), c.waits);
    EXPECT_NE(out.text.find(std::to_string(c.putTimes.size()) + " Messages put to queue.\n"), std::string::npos);
  }
  EXPECT_EQ(err.text, "");
}

// No unit of work spans a wait: what is put is committed before each wait,
// and puts with no wait between them stay in one unit.
TEST_F(CaploadRun, APacedRunCommitsBeforeEachWait) {
  timedFiles({"20261216 10000000", "20261216 10000000", "20261216 10000200", "20261216 10000300", "20261216 10000300",
              "20261216 10000100"});
  FakeClock clock(qm);
  EXPECT_EQ(runCapload({"Q1", pattern(), "--pace=original"}, qm.source(), CaploadIo{out, err},
                       PutBatchLimits{4, 60000, 1 << 20}, &clock),
            0);
  const std::string put = " opt " + std::to_string(MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING | MQPMO_DEFAULT_CONTEXT);
  // a and b were put in the same hundredth; e at d's time; f steps back.
  // The batch bound (4) still ends a unit: d is committed alone.
  EXPECT_EQ(clock.sequence(),
            (std::vector<std::string>{"CONN ", "OPEN Q1 8208 v1", "PUT a" + put + " md v2", "PUT b" + put + " md v2",
                                      "CMIT 2", "WAIT 2000000", "PUT c" + put + " md v2", "CMIT 1", "WAIT 1000000",
                                      "PUT d" + put + " md v2", "CMIT 1", "PUT e" + put + " md v2",
                                      "PUT f" + put + " md v2", "CMIT 2", "CLOSE 0", "DISC"}));
  EXPECT_EQ(out.text, head() + path('a') + "\n" + path('b') + "\n" + path('c') + "\n" + path('d') + "\n" + path('e') +
                          "\n" + path('f') + "\n6 Messages put to queue.\n");

  // With a rate, each message is its own unit.
  qm = mqi::FakeMq();
  out.text.clear();
  FakeClock rated(qm);
  EXPECT_EQ(runCapload({"Q1", pattern(), "--rate=10"}, qm.source(), CaploadIo{out, err},
                       PutBatchLimits{200, 60000, 1 << 20}, &rated),
            0);
  std::vector<std::string> want{"CONN ", "OPEN Q1 8208 v1"};
  for (char c : std::string("abcdef")) {
    if (c != 'a') want.push_back("WAIT 100000");
    want.push_back(std::string("PUT ") + c + put + " md v2");
    want.push_back("CMIT 1");
  }
  want.insert(want.end(), {"CLOSE 0", "DISC"});
  EXPECT_EQ(rated.sequence(), want);
  EXPECT_EQ(err.text, "");
}

// A put that fails after a wait backs out only the unit in hand: what was
// committed before the wait stays and is counted.
TEST_F(CaploadRun, AFailedPutAfterAWaitKeepsWhatWasCommitted) {
  files("abc");
  qm.script(mqi::MqCall::Put, MQCC_FAILED, 2053, 2);  // c
  FakeClock clock(qm);
  EXPECT_EQ(runCapload({"Q1", pattern(), "--rate=1"}, qm.source(), CaploadIo{out, err},
                       PutBatchLimits{200, 60000, 1 << 20}, &clock),
            5);
  EXPECT_EQ(qm.bodies(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out.text,
            head() + path('a') + "\n" + path('b') + "\nMQPUT ended with reason code 2053\n2 Messages put to queue.\n");
}

// SIGTERM in the middle of a long wait ends it within its slice: what was
// put is committed, nothing more is put, the count line is written and
// the run ends with 128 + 15. In a child process, with the programs' own
// handler installed there.
TEST_F(CaploadRun, ASignalEndsALongWait) {
  timedFiles({"20261216 10000000", "20261216 10000000", "20261216 10003000", "20261216 10003000"});
  auto stopped = [&] {
    platform::catchTerminationSignals();
    FakeClock clock(qm);
    clock.onSleep = [](long slice) {
      if (slice == 3) raise(SIGTERM);
    };
    const int code = runCapload({"Q1", pattern(), "--pace=original"}, qm.source(), CaploadIo{out, err},
                                PutBatchLimits{200, 60000, 1 << 20}, &clock);
    std::string got = std::to_string(code) + "\n" + out.text;
    for (const std::string& line : clock.sequence()) got += line + "\n";
    const std::string put =
        " opt " + std::to_string(MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING | MQPMO_DEFAULT_CONTEXT) + " md v2\n";
    const std::string want = "143\n" + head() + path('a') + "\n" + path('b') +
                             "\n2 Messages put to queue.\nCONN \nOPEN Q1 8208 v1\nPUT a" + put + "PUT b" + put +
                             "CMIT 2\nWAIT 300000\nCLOSE 0\nDISC\n";
    if (got != want) std::fprintf(stderr, "got:\n%swanted:\n%s", got.c_str(), want.c_str());
    std::_Exit(got == want ? 0 : 1);
  };
  EXPECT_EXIT(stopped(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cap
