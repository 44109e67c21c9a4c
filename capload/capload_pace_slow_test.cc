// Paced runs of the built capload against the local queue manager, timed
// by a second program that reads the queue while capload puts: the
// messages arrive at the pace asked for, and a signal ends a long wait at
// once. The bounds are loose, so that a loaded machine passes them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "localqm/test_session.h"
#include "mq/mqmd.h"
#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CaploadPace : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "QM1" / "Q1");
    fs::create_directories(files);
    setenv("SIPHON_QM_ROOT", root.c_str(), 1);
  }
  void TearDown() override { unsetenv("SIPHON_QM_ROOT"); }

  // A capture file with a descriptor whose PutDate and PutTime are given,
  // or a body alone when they are empty.
  void capture(const std::string& name, const std::string& date, const std::string& time, const std::string& body) {
    if (date.empty()) {
      testing::writeFile(files / name, body);
      return;
    }
    Mqmd md = defaultDescriptor();
    mdSetInt(md, md::Version, 2);
    mdSetChars(md, md::PutDate, date);
    mdSetChars(md, md::PutTime, time);
    testing::writeFile(files / name, std::string(mdView(md).chars()) + body);
  }

  pid_t start(std::vector<std::string> args) {
    testing::RunOptions o;
    o.program = testing::builtProgram("capload");
    o.args = std::move(args);
    o.env = {"SIPHON_QM_ROOT=" + root.string(), "TZ=UTC"};
    o.outputFile = output.string();
    o.inChild = [] { testing::resetTerminationSignals(); };
    return testing::startProgram(o);
  }

  // Gets `n` messages from Q1 as they arrive, each waited for at most
  // `waitMs`; the moment each arrived, first first. Fewer when one does
  // not come in time.
  std::vector<Clock::time_point> arrivals(localqm::Session& reader, MQHOBJ q, int n, MQLONG waitMs = 15000) {
    std::vector<Clock::time_point> at;
    for (int i = 0; i < n; ++i) {
      localqm::Got g = reader.get(q, MQGMO_WAIT | MQGMO_NO_SYNCPOINT, waitMs);
      if (g.cc != MQCC_OK) {
        ADD_FAILURE() << "message " << i << " did not come: reason " << g.rc;
        break;
      }
      at.push_back(Clock::now());
    }
    return at;
  }

  static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  testing::TempDir temp{"capload-pace"};
  fs::path root = temp.path() / "qmroot";
  fs::path files = temp.path() / "files";
  fs::path output = temp.path() / "output";
};

TEST_F(CaploadPace, CapturesPutTwoSecondsApartArriveTwoSecondsApart) {
  capture("m1.CAP", "20261216", "10000000", "first");
  capture("m2.CAP", "20261216", "10000200", "second");
  capture("m3.CAP", "20261216", "10000400", "third");
  localqm::Session reader;
  MQHOBJ q = reader.open("Q1", MQOO_INPUT_AS_Q_DEF);
  ASSERT_EQ(reader.cc, MQCC_OK);
  const pid_t pid = start({"Q1", (files / "m*.CAP").string(), "--pace=original"});
  ASSERT_GT(pid, 0);
  std::vector<Clock::time_point> at = arrivals(reader, q, 3);
  const int status = testing::waitForProgram(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(at.size(), 3u);
  for (std::size_t i = 1; i < at.size(); ++i) {
    const double gap = seconds(at[i] - at[i - 1]);
    EXPECT_GE(gap, 1.5) << "message " << i;
    EXPECT_LE(gap, 3.5) << "message " << i;
  }
  EXPECT_NE(testing::readFile(output).find("\n3 Messages put to queue.\n"), std::string::npos);
}

TEST_F(CaploadPace, ARateOf50SpreadsAHundredMessagesOverTwoSeconds) {
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%03d.CAP", i);
    capture(name, "", "", "message " + std::to_string(i));
  }
  localqm::Session reader;
  MQHOBJ q = reader.open("Q1", MQOO_INPUT_AS_Q_DEF);
  ASSERT_EQ(reader.cc, MQCC_OK);
  const pid_t pid = start({"Q1", (files / "m*.CAP").string(), "--rate=50"});
  ASSERT_GT(pid, 0);
  std::vector<Clock::time_point> at = arrivals(reader, q, 100);
  const int status = testing::waitForProgram(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(at.size(), 100u);
  // 99 intervals of a fiftieth of a second: 1.98 s.
  const double span = seconds(at.back() - at.front());
  EXPECT_GE(span, 1.5);
  EXPECT_LE(span, 3.5);
  // Spread over the span, not in a burst: the first half arrived well
  // before the last message.
  EXPECT_GE(seconds(at.back() - at[49]), 0.7);
  EXPECT_NE(testing::readFile(output).find("\n100 Messages put to queue.\n"), std::string::npos);
}

// SIGINT while capload waits an hour for its second message: it ends at
// once by that signal, its first message on the queue and counted.
TEST_F(CaploadPace, ASignalEndsALongWaitAtOnce) {
  capture("m1.CAP", "20261216", "10000000", "first");
  capture("m2.CAP", "20261216", "11000000", "an hour later");
  localqm::Session reader;
  MQHOBJ q = reader.open("Q1", MQOO_INPUT_AS_Q_DEF);
  ASSERT_EQ(reader.cc, MQCC_OK);
  const pid_t pid = start({"Q1", (files / "m*.CAP").string(), "--pace=original", "--max-wait=2h"});
  ASSERT_GT(pid, 0);
  std::vector<Clock::time_point> at = arrivals(reader, q, 1);
  ASSERT_EQ(at.size(), 1u);
  const Clock::time_point sent = Clock::now();
  kill(pid, SIGINT);
  const int status = testing::waitForProgram(pid);
  EXPECT_LE(seconds(Clock::now() - sent), 2.0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  const std::string out = testing::readFile(output);
  EXPECT_NE(out.find((files / "m1.CAP").string() + "\n1 Messages put to queue.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("m2.CAP"), std::string::npos) << out;
  EXPECT_EQ(reader.get(q).rc, MQRC_NO_MSG_AVAILABLE);
}

}  // namespace
}  // namespace cap
