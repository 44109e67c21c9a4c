// siphon's selection, --move-to and --forward, run as the built program
// against the built-in queue manager in a fresh root: which messages each
// criterion takes, what the others keep (BackoutCount as it was), the exit
// codes, dead letters sent home, and moves killed at random instants.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_file.h"
#include "idoc/definition_store.h"
#include "localqm/select_api.h"
#include "localqm/test_session.h"
#include "mq/mqmd.h"
#include "platform/crash_points.h"
#include "siphon/siphon.h"
#include "tests/run_program.h"
#include "tests/sanitizers.h"
#include "tests/stored_message.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunResult;
using testing::visibleFiles;

using Stored = testing::StoredMessage;
using testing::readStoredMessage;

std::string le32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
  return s;
}

std::string padded(const std::string& text, std::size_t width, char pad = ' ') {
  std::string s = text.substr(0, width);
  s.resize(width, pad);
  return s;
}

// An MQDLH (172 bytes, this machine's byte order) for a message whose own
// Format, Encoding and CodedCharSetId were these.
std::string deadLetterHeader(std::int32_t reason, const std::string& destQ, const std::string& destQm,
                             const std::string& format = "MQSTR", std::int32_t encoding = 273,
                             std::int32_t ccsid = 819) {
  return "DLH " + le32(1) + le32(reason) + padded(destQ, 48) + padded(destQm, 48) + le32(encoding) + le32(ccsid) +
         padded(format, 8) + le32(6) + padded("DEADLETTERHANDLER", 28) + "20261201" + "10000000";
}

// A MsgId of this text, padded with zero bytes, in hex as siphon's lines
// show it.
std::string hexId(const std::string& text) {
  std::string hex;
  for (char c : text) hex += format("%02x", static_cast<unsigned char>(c));
  hex.resize(48, '0');
  return hex;
}

// PutDate ("YYYYMMDD") and PutTime without its hundredths ("HHMMSS") of a
// moment.
std::string putDateOf(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  return format("%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}
std::string putSecondsOf(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  return format("%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

class SiphonSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(queueDir("Q1"));
    fs::create_directories(target);
  }
  fs::path queueDir(const std::string& q) const { return root / "QM1" / q; }

  // A message copied into a queue's folder; names sort in the order put.
  void put(const std::string& queue, Mqmd md, const std::string& body) {
    char name[32];
    std::snprintf(name, sizeof name, "m%06d", ++putCount);
    testing::writeFile(queueDir(queue) / name, std::string(mdView(md).chars()) + body);
  }
  static Mqmd descriptor(const std::string& msgId) {
    Mqmd md = defaultDescriptor();
    mdSetInt(md, md::Version, 2);
    mdSetChars(md, md::MsgId, msgId);
    mdSetChars(md, md::PutDate, "20010702");
    mdSetChars(md, md::PutTime, "13454512");
    return md;
  }
  std::vector<Stored> stored(const std::string& queue) const {
    std::vector<Stored> all;
    if (!fs::exists(queueDir(queue))) return all;
    for (const fs::path& p : visibleFiles(queueDir(queue))) all.push_back(readStoredMessage(p));
    return all;
  }
  std::vector<std::string> bodies(const std::string& queue) const {
    std::vector<std::string> all;
    for (const Stored& s : stored(queue)) all.push_back(s.body);
    return all;
  }
  std::vector<std::string> captured() const {
    std::vector<std::string> all;
    for (const fs::path& p : visibleFiles(target)) all.push_back(readStoredMessage(p).body);
    return all;
  }

  testing::RunOptions options(std::vector<std::string> args) const {
    testing::RunOptions o;
    o.program = testing::builtProgram("siphon");
    o.args = std::move(args);
    o.env = {"SIPHON_QM_ROOT=" + root.string(), "TZ=UTC"};
    return o;
  }
  RunResult siphon(std::vector<std::string> args) const { return testing::runProgram(options(std::move(args))); }

  testing::TempDir temp{"siphon-select"};
  fs::path root = temp.path() / "qmroot";
  fs::path target = temp.path() / "target";
  int putCount = 0;
};

// A mixed queue: each criterion takes exactly its messages, and the rest
// stay as they were (BackoutCount not raised: never got).
TEST_F(SiphonSelect, EachCriterionTakesExactlyTheMatchingMessages) {
  const std::time_t now = std::time(nullptr);
  auto fill = [&] {
    fs::remove_all(queueDir("Q1"));
    fs::create_directories(queueDir("Q1"));
    Mqmd old = descriptor("OLD");  // put 2001
    put("Q1", old, "old order 4711");
    Mqmd fresh = descriptor("FRESH");  // put a minute ago
    mdSetChars(fresh, md::PutDate, putDateOf(now - 60));
    mdSetChars(fresh, md::PutTime, putSecondsOf(now - 60) + "00");
    mdSetChars(fresh, mdField("PutApplName"), "ORDERAPP                    ");
    put("Q1", fresh, "fresh order 4712");
    Mqmd poison = descriptor("POISON");
    mdSetInt(poison, mdField("BackoutCount"), 5);
    mdSetChars(poison, md::PutDate, "2001071X");  // no date
    put("Q1", poison, "poison \x01\x02");
    Mqmd full = descriptor("QFULL");
    mdSetChars(full, md::Format, "MQDEAD  ");
    put("Q1", full, deadLetterHeader(2053, "ORDERS.IN", "QM1") + "dead order 4711");
    Mqmd unknown = descriptor("UNKNOWN");
    mdSetChars(unknown, md::Format, "MQDEAD  ");
    put("Q1", unknown, deadLetterHeader(2085, "INVOICES", "QM1") + "dead invoice");
  };
  struct Case {
    std::vector<std::string> criteria;
    std::vector<std::string> taken;
  };
  const std::string deadFull = deadLetterHeader(2053, "ORDERS.IN", "QM1") + "dead order 4711";
  const std::string deadUnknown = deadLetterHeader(2085, "INVOICES", "QM1") + "dead invoice";
  const Case cases[] = {
      {{"--older-than=7d"}, {"old order 4711", deadFull, deadUnknown}},
      {{"--newer-than=1h"}, {"fresh order 4712"}},
      {{"--older-than=30s", "--newer-than=2m"}, {"fresh order 4712"}},
      {{"--contains=4711"}, {"old order 4711", deadFull}},
      // The dead-letter header's bytes are not the body's.
      {{"--contains=ORDERS.IN"}, {}},
      {{"--contains-hex=0102"}, {"poison \x01\x02"}},
      {{"--reason=2053"}, {deadFull}},
      {{"--reason=MQRC_UNKNOWN_OBJECT_NAME"}, {deadUnknown}},
      {{"--dest=INVOICES"}, {deadUnknown}},
      {{"--appl=ORDERAPP"}, {"fresh order 4712"}},
      {{"--backout-min=1"}, {"poison \x01\x02"}},
      {{"--contains=order", "--older-than=1d"}, {"old order 4711", deadFull}},
      {{"--reason=2053", "--dest=INVOICES"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criteria.front() + (c.criteria.size() > 1 ? " " + c.criteria.back() : ""));
    fill();
    fs::remove_all(target);
    fs::create_directories(target);
    std::vector<std::string> args{"Q1", target.string()};
    args.insert(args.end(), c.criteria.begin(), c.criteria.end());
    RunResult r = siphon(args);
    EXPECT_EQ(r.exitCode, c.taken.empty() ? 3 : 0) << r.out << r.err;
    EXPECT_EQ(captured(), c.taken);
    EXPECT_EQ(stored("Q1").size() + c.taken.size(), 5u);
    for (const Stored& s : stored("Q1")) {
      const std::string id(mdBytes(s.md, md::MsgId).text());
      EXPECT_EQ(mdInt(s.md, mdField("BackoutCount")), id == "POISON" ? 5 : 0) << id;
    }
  }
}

// -b with a selection browses only what it selects; -i alone that finds
// nothing ends with 3; an invalid value is refused before connecting.
TEST_F(SiphonSelect, BrowseNoMatchAndRefusals) {
  put("Q1", descriptor("A"), "alpha");
  put("Q1", descriptor("B"), "beta");
  RunResult browsed = siphon({"Q1", "-b", target.string(), "--contains=bet"});
  EXPECT_EQ(browsed.exitCode, 0);
  EXPECT_EQ(captured(), std::vector<std::string>{"beta"});
  EXPECT_EQ(bodies("Q1"), (std::vector<std::string>{"alpha", "beta"}));

  EXPECT_EQ(siphon({"Q1", "-b", "--contains=gamma"}).exitCode, 3);
  EXPECT_EQ(siphon({"Q1", "-i", std::string(48, '0').replace(0, 2, "ff")}).exitCode, 3);
  EXPECT_EQ(bodies("Q1"), (std::vector<std::string>{"alpha", "beta"}));

  struct Refused {
    std::vector<std::string> args;
    std::string line;
  };
  const Refused refused[] = {
      {{"Q1", "--older-than=2w"}, "Invalid value \"2w\" for --older-than\n"},
      {{"Q1", "--contains-hex=abc"}, "Invalid value \"abc\" for --contains-hex\n"},
      {{"Q1", "--reason=MQRC_NO_SUCH_THING"}, "Invalid value \"MQRC_NO_SUCH_THING\" for --reason\n"},
      {{"Q1", "--backout-min=-1"}, "Invalid value \"-1\" for --backout-min\n"},
      {{"Q1", "--move-to=Q1"}, "--move-to names the queue being read: Q1\n"},
      {{"Q1", "--move-to=Q2", "-b"}, "--move-to cannot go with -b\n"},
      {{"Q1", "--forward", target.string()}, "--forward cannot go with a target folder\n"},
      {{"Q1", "--forward", "-o", "x.cap"}, "--forward cannot go with -o\n"},
      {{"Q1", "--forward", "-f"}, "--forward cannot go with -f\n"},
      {{"Q1", "--dry-run"}, "--dry-run needs --move-to or --forward\n"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = siphon(c.args);
    EXPECT_EQ(r.exitCode, 99);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Connect to queue manager"), std::string::npos);
  }
  EXPECT_EQ(bodies("Q1"), (std::vector<std::string>{"alpha", "beta"}));
}

// A dead-letter queue of 50 messages for three destinations and two
// reasons: --forward --reason=2053 sends exactly those home, header off and
// Format, Encoding and CodedCharSetId back; the rest stay untouched; one
// for a queue manager that is not this one stays, with exit code 2; a dry
// run changes nothing.
TEST_F(SiphonSelect, ForwardSendsDeadLettersHome) {
  const std::vector<std::string> destinations{"ORDERS.IN", "INVOICES", "SHIPPING"};
  for (const std::string& q : destinations) fs::create_directories(queueDir(q));
  fs::create_directories(queueDir("DLQ"));
  std::map<std::string, std::string> sentHome;  // body by destination, for reason 2053
  for (int i = 0; i < 50; ++i) {
    const std::string& dest = destinations[static_cast<std::size_t>(i % 3)];
    const std::int32_t reason = i % 2 ? 2085 : 2053;
    Mqmd md = descriptor("DLQ-" + std::to_string(i));
    mdSetChars(md, md::Format, "MQDEAD  ");
    mdSetChars(md, mdField("PutApplName"), "ORDERAPP");
    const std::string body = "message " + std::to_string(i);
    put("DLQ", md, deadLetterHeader(reason, dest, "QM1") + body);
  }
  Mqmd foreign = descriptor("FOREIGN");
  mdSetChars(foreign, md::Format, "MQDEAD  ");
  put("DLQ", foreign, deadLetterHeader(2053, "ORDERS.IN", "QM9") + "for elsewhere");
  const std::string foreignHex = hexId("FOREIGN");

  std::map<fs::path, std::string> before;
  for (const fs::path& p : visibleFiles(queueDir("DLQ"))) before[p] = readFile(p);

  RunResult dry = siphon({"DLQ", "--forward", "--reason=2053", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 2);
  std::map<fs::path, std::string> after;
  for (const fs::path& p : visibleFiles(queueDir("DLQ"))) after[p] = readFile(p);
  EXPECT_EQ(after, before);
  std::size_t wouldGo = 0;
  for (std::size_t at = dry.out.find(" would go to "); at != std::string::npos;
       at = dry.out.find(" would go to ", at + 1))
    ++wouldGo;
  EXPECT_EQ(wouldGo, 25u);
  EXPECT_NE(dry.out.find("Message " + hexId("DLQ-0") + " would go to ORDERS.IN at QM1\n"), std::string::npos)
      << dry.out;

  RunResult r = siphon({"DLQ", "--forward", "--reason=2053"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("Message " + foreignHex + " not forwarded to ORDERS.IN at QM9: reason 2087\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("MQRC_UNKNOWN_REMOTE_Q_MGR"), std::string::npos) << r.err;
  for (std::size_t d = 0; d < destinations.size(); ++d) {
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i)
      if (i % 3 == static_cast<int>(d) && i % 2 == 0) expected.push_back("message " + std::to_string(i));
    SCOPED_TRACE(destinations[d]);
    EXPECT_EQ(bodies(destinations[d]), expected);
    for (const Stored& s : stored(destinations[d])) {
      EXPECT_EQ(mdBytes(s.md, md::Format).chars(), "MQSTR   ");
      EXPECT_EQ(mdInt(s.md, md::Encoding), 273);
      EXPECT_EQ(mdInt(s.md, md::CodedCharSetId), 819);
      EXPECT_EQ(mdBytes(s.md, mdField("PutApplName")).text(), "ORDERAPP");
      EXPECT_EQ(mdBytes(s.md, md::PutDate).chars(), "20010702");
      EXPECT_EQ(mdBytes(s.md, md::MsgId).text().substr(0, 4), "DLQ-");
    }
  }
  std::vector<Stored> left = stored("DLQ");
  ASSERT_EQ(left.size(), 26u);
  for (const Stored& s : left) {
    EXPECT_EQ(mdInt(s.md, mdField("BackoutCount")), 0);
    EXPECT_EQ(mdBytes(s.md, md::Format).chars(), "MQDEAD  ");
    EXPECT_EQ(s.body.substr(0, 4), "DLH ");
  }
  // A dead letter whose destination is the queue read stays, reason 0.
  Mqmd loop = descriptor("LOOP");
  put("DLQ", loop, deadLetterHeader(2053, "DLQ", "QM1") + "round and round");
  RunResult again = siphon({"DLQ", "--forward", "--dest=DLQ"});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.out.find(" not forwarded to DLQ at QM1: reason 0\n"), std::string::npos) << again.out;
  EXPECT_EQ(stored("DLQ").size(), 27u);
}

// --move-to killed at random instants (run in a child process, with small
// batches), while a second siphon drains the source now and then: after each kill (and the recovery the next open
// makes), every message is on exactly one of the two queues or in the
// second siphon's capture folder.
TEST_F(SiphonSelect, MovesKilledAtRandomInstantsNeitherLoseNorRepeat) {
  const int messages = testing::kSanitized ? 600 : 2000;
  // Kills fall from just after the start to well into the move (a
  // sanitized build moves some ten times slower).
  const int latest = testing::kSanitized ? 1500 : 400;
  fs::create_directories(queueDir("Q2"));
  for (int i = 0; i < messages; ++i) put(i % 2 ? "Q1" : "Q2", descriptor(""), "message " + std::to_string(i));
  std::mt19937 random(20261216);
  int roundsThatMoved = 0;
  setenv("SIPHON_QM_ROOT", root.c_str(), 1);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string from = round % 2 ? "Q2" : "Q1", to = round % 2 ? "Q1" : "Q2";
    const std::size_t targetBefore = visibleFiles(queueDir(to)).size();
    pid_t mover = fork();
    if (mover == 0) {
      // Batches of 25, so that a kill within a quarter second finds some
      // committed and one open.
      StringSink console, error;
      DefinitionStore definitions{""};
      _exit(runSiphon({from, "--move-to=" + to}, localqm::chosenMqApiSource(), SiphonIo{console, error}, definitions,
                      {25, 60000}));
    }
    ASSERT_GT(mover, 0);
    pid_t drainer = -1;
    if (round % 3 == 0) drainer = testing::startProgram(options({from, target.string(), "-c", "20"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, latest)(random)));
    kill(mover, SIGKILL);
    int status = 0;
    waitpid(mover, &status, 0);
    if (drainer > 0) {
      EXPECT_EQ(WEXITSTATUS(testing::waitForProgram(drainer)), 0);
    }
    {
      // Opening both queues takes back what the killed run held.
      localqm::Session s;
      for (const char* q : {"Q1", "Q2"}) {
        MQHOBJ h = s.open(q, MQOO_INPUT_AS_Q_DEF);
        ASSERT_EQ(s.cc, MQCC_OK);
        localqm::close(s.h, &h, MQCO_NONE, &s.cc, &s.rc);
      }
    }
    std::multiset<std::string> seen;
    std::size_t onTarget = 0;
    for (const char* q : {"Q1", "Q2"}) {
      const std::vector<std::string> on = bodies(q);
      seen.insert(on.begin(), on.end());
      if (q == to) onTarget = on.size();
    }
    for (const std::string& b : captured()) seen.insert(b);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(messages));
    ASSERT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), static_cast<std::size_t>(messages));
    if (onTarget != targetBefore) ++roundsThatMoved;
  }
  // The kills fell while messages were moving, not only before or after.
  EXPECT_GE(roundsThatMoved, 10);
  unsetenv("SIPHON_QM_ROOT");
}

// A move killed right after each durable step of the queue manager (a
// claim, a put's file, a sync, a commit record ...), in turn, until it runs
// to its end: after recovery each message is on exactly one queue.
TEST_F(SiphonSelect, AMoveKilledAfterAnyStepLeavesEachMessageOnOneQueue) {
  setenv("SIPHON_QM_ROOT", root.c_str(), 1);
  std::uint64_t n = 1;
  for (; n < 2000; ++n) {
    fs::remove_all(root);
    fs::create_directories(queueDir("Q1"));
    fs::create_directories(queueDir("Q2"));
    for (int i = 0; i < 3; ++i) {
      Mqmd md = descriptor("M" + std::to_string(i));
      mdSetInt(md, md::Persistence, MQPER_PERSISTENT);
      put("Q1", md, "message " + std::to_string(i));
    }
    pid_t pid = fork();
    if (pid == 0) {
      StringSink console, error;
      DefinitionStore definitions{""};
      platform::crash_points::crashAfterStep(n);
      // Batches of two: a move of three commits twice.
      _exit(runSiphon({"Q1", "--move-to=Q2"}, localqm::chosenMqApiSource(), SiphonIo{console, error}, definitions,
                      {2, 60000}));
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    {
      localqm::Session s;
      for (const char* q : {"Q1", "Q2"}) {
        MQHOBJ h = s.open(q, MQOO_BROWSE);
        localqm::close(s.h, &h, MQCO_NONE, &s.cc, &s.rc);
      }
    }
    std::multiset<std::string> seen;
    for (const char* q : {"Q1", "Q2"})
      for (const std::string& b : bodies(q)) seen.insert(b);
    std::multiset<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert("message " + std::to_string(i));
    ASSERT_EQ(seen, expected) << "killed after step " << n;
    if (!killed) {
      EXPECT_EQ(bodies("Q2").size(), 3u);
      break;
    }
  }
  EXPECT_GT(n, 10u);
  EXPECT_LT(n, 2000u);
  std::cout << "[ crash points ] siphon --move-to: " << n - 1 << "\n";
  unsetenv("SIPHON_QM_ROOT");
}

}  // namespace
}  // namespace cap
