// Delivery as MQ's default local queue does it: priority order for gets
// and the browse cursor, the lifetime of a message, the answers of a put
// to its Priority and Expiry, and the descriptor of a file copied in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localqm/copied_in.h"
#include "localqm/queue_index.h"
#include "localqm/test_session.h"
#include "mq/mqmd.h"
#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap::localqm {
namespace {

namespace stdfs = std::filesystem;
using cap::testing::TempDir;

// Opening for get, put, browse and inquire lets one handle serve every call a test makes,
// including depth queries and browse cursors.
constexpr MQLONG kAll = MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT | MQOO_BROWSE | MQOO_INQUIRE;

// Each test gets a fresh temporary root holding one queue, QM1/Q1, whose messages are the files in
// that directory.
class Delivery : public ::testing::Test {
 protected:
  void SetUp() override {
    // Overwriting the variable before any Session exists means every connection made by the test
    // uses this root, and so does every forked child, since it inherits the environment.
    setenv("SIPHON_QM_ROOT", root.path().c_str(), 1);
    stdfs::create_directories(queueDir());
  }
  void TearDown() override { unsetenv("SIPHON_QM_ROOT"); }
  stdfs::path queueDir() const { return root.path() / "QM1" / "Q1"; }
  // Names that start with a dot are left out, so an empty result means no message files are left
  // in the queue directory.
  std::vector<std::string> messageFiles() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(queueDir()))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    return names;
  }
  // The member is built before SetUp runs, so its path is ready when SetUp exports it.
  TempDir root{"delivery-test"};
};

// Starting from the default descriptor keeps every other field at its default, so only the
// priority differs between puts.
MQMD withPriority(MQLONG priority) {
  MQMD md = mqi::defaultMd();
  md.Priority = priority;
  return md;
}

MQMD withExpiry(MQLONG expiry) {
  MQMD md = mqi::defaultMd();
  md.Expiry = expiry;
  return md;
}

// BROWSE_FIRST restarts the cursor at the head. The loop then steps with BROWSE_NEXT until any
// answer other than MQCC_OK, an error as much as no message. The queue is left unchanged.
std::vector<std::string> browseAll(Session& s, MQHOBJ q) {
  std::vector<std::string> bodies;
  for (Got g = s.get(q, MQGMO_BROWSE_FIRST); g.cc == MQCC_OK; g = s.get(q, MQGMO_BROWSE_NEXT)) bodies.push_back(g.body);
  return bodies;
}

// These are destructive gets, so on return the queue holds nothing this handle could get.
std::vector<std::string> getAll(Session& s, MQHOBJ q) {
  std::vector<std::string> bodies;
  for (Got g = s.get(q); g.cc == MQCC_OK; g = s.get(q)) bodies.push_back(g.body);
  return bodies;
}

// MQ character fields are fixed-width and not null-terminated, so exactly width bytes are copied,
// blank padding included.
std::string text(const MQCHAR* field, std::size_t width) { return std::string(field, width); }
std::string bytes(const MQBYTE* field, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(field), width);
}

// Each round forks a child that puts and exits before the parent puts, so the four writers run
// strictly in turn. Within each priority the expected order is therefore child0, parent0, child1,
// parent1, and priorities run from 9 down to 0.
TEST_F(Delivery, PutsOfEveryPriorityFromTwoProcessesComeHighestFirstAndInOrderWithin) {
  // Rounds of puts, each of every priority in a mixed order, by a child
  // process and by this one in turn.
  auto putRound = [](const std::string& who) {
    Session s;
    MQHOBJ q = s.open("Q1", MQOO_OUTPUT);
    bool ok = s.cc == MQCC_OK;
    for (int p : {3, 0, 9, 5, 1, 8, 2, 7, 4, 6}) {
      MQMD md = withPriority(p);
      s.put(q, who + "-p" + std::to_string(p), 0, &md);
      ok = ok && s.cc == MQCC_OK;
    }
    return ok;
  };
  for (int round = 0; round < 2; ++round) {
    const std::string n = std::to_string(round);
    pid_t child = fork();
    // _exit skips atexit handlers and test-framework teardown in the child; its exit status alone
    // carries whether every put succeeded.
    if (child == 0) _exit(putRound("child" + n) ? 0 : 1);
    int status = 0;
    // Waiting here keeps the child's ten puts wholly before the parent's, which the expected order
    // depends on.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(putRound("parent" + n));
  }
  std::vector<std::string> expected;
  for (int p = 9; p >= 0; --p)
    for (const char* who : {"child0", "parent0", "child1", "parent1"})
      expected.push_back(std::string(who) + "-p" + std::to_string(p));

  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  EXPECT_EQ(browseAll(s, q), expected);
  // Two rounds, two processes, ten priorities: 40 messages.
  EXPECT_EQ(s.depth(q), 40);
  Session other;  // a process that never saw the puts arrive
  MQHOBJ oq = other.open("Q1", kAll);
  EXPECT_EQ(getAll(other, oq), expected);
  // The first session's depth drops to zero after gets made through the other connection, so depth
  // is read from the queue and not from this session's own count.
  EXPECT_EQ(s.depth(q), 0);
}

// The cursor sits on "a" when the priority 9 message arrives. That message sorts before the
// cursor, so BROWSE_NEXT, which only moves forward, never reaches it. The priority 1 message sorts
// after "b" and is reached.
TEST_F(Delivery, ABrowseCursorSeesAHigherPriorityArrivingBehindItOnlyAfterBrowseFirst) {
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  MQMD five = withPriority(5);
  s.put(q, "a", 0, &five);
  s.put(q, "b", 0, &five);
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_FIRST).body, "a");
  MQMD nine = withPriority(9), one = withPriority(1);
  s.put(q, "behind the cursor", 0, &nine);
  s.put(q, "ahead of it", 0, &one);
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT).body, "b");
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT).body, "ahead of it");
  // The cursor has passed the last message, so it answers no message although one is still unseen
  // ahead of the head.
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT).rc, MQRC_NO_MSG_AVAILABLE);
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_FIRST).body, "behind the cursor");
  // A get takes the highest priority whatever the cursor says.
  EXPECT_EQ(s.get(q).body, "behind the cursor");
}

TEST_F(Delivery, GetsInARowSeeWhatOthersPutMeanwhile) {
  // Gets in a row may trust what they know of the queue for a moment; a
  // message another process puts is still got first when it ranks first,
  // and a get that finds nothing it knows of looks again before it answers.
  auto putFromChild = [](const std::string& body, MQLONG priority) {
    // The put runs in a separate process and is committed before waitpid returns, so the next get
    // must find it through the queue and not through anything this session holds.
    pid_t child = fork();
    if (child == 0) {
      Session c;
      MQHOBJ q = c.open("Q1", MQOO_OUTPUT);
      MQMD md = withPriority(priority);
      if (c.cc == MQCC_OK) c.put(q, body, 0, &md);
      _exit(c.cc == MQCC_OK ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  MQMD zero = withPriority(0);
  for (const char* body : {"a", "b", "c"}) s.put(q, body, 0, &zero);
  EXPECT_EQ(s.get(q).body, "a");
  ASSERT_TRUE(putFromChild("urgent", 9));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Priority 9 outranks the two priority 0 messages already known, so it is got before "b".
  EXPECT_EQ(s.get(q).body, "urgent");
  EXPECT_EQ(s.get(q).body, "b");
  // The last put comes from a connection of another thread that stands
  // ready, so that it lands while the gets still trust what they know.
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false, go = false, put = false;
  // The putter opens its connection before signalling ready, so only the put itself happens after
  // go. Taking the lock before setting ready means the main thread cannot miss the signal.
  std::thread putter([&] {
    Session p;
    MQHOBJ pq = p.open("Q1", MQOO_OUTPUT);
    std::unique_lock<std::mutex> lock(mu);
    ready = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
    p.put(pq, "late", 0, &zero);
    put = p.cc == MQCC_OK;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return ready; });
  }
  // "c" is the last message the earlier gets knew of. It is got while the putter is still waiting,
  // so "late" arrives only once nothing known is left.
  EXPECT_EQ(s.get(q).body, "c");
  {
    std::unique_lock<std::mutex> lock(mu);
    go = true;
    cv.notify_all();
    cv.wait(lock, [&] { return put; });
  }
  // "late" is committed before this get starts, so only a get that looks at the queue again finds
  // it.
  Got late = s.get(q);
  putter.join();
  EXPECT_EQ(late.cc, MQCC_OK);
  EXPECT_EQ(late.body, "late");
  EXPECT_EQ(s.get(q).rc, MQRC_NO_MSG_AVAILABLE);
}

// Six cases run in table order against one queue that already holds a priority 8 message.
// MQPRI_PRIORITY_AS_Q_DEF (-1) and 9 are accepted. 12 is accepted with a warning. A priority of -2
// fails, and so do an Expiry of 0 or of -2.
TEST_F(Delivery, APutsPriorityAndExpiryAreCheckedAndOutOfRangeValuesPlaced) {
  struct Case {
    MQLONG priority, expiry;
    MQLONG cc, rc;
  };
  // clang-format off
  const Case cases[] = {
      {MQPRI_PRIORITY_AS_Q_DEF, MQEI_UNLIMITED, MQCC_OK,      MQRC_NONE},
      {12,                      MQEI_UNLIMITED, MQCC_WARNING, MQRC_PRIORITY_EXCEEDS_MAXIMUM},
      {9,                       600,            MQCC_OK,      MQRC_NONE},
      {-2,                      MQEI_UNLIMITED, MQCC_FAILED,  MQRC_PRIORITY_ERROR},
      {0,                       0,              MQCC_FAILED,  MQRC_EXPIRY_ERROR},
      {0,                       -2,             MQCC_FAILED,  MQRC_EXPIRY_ERROR},
  };
  // clang-format on
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  MQMD eight = withPriority(8);
  s.put(q, "eight", 0, &eight);
  for (const Case& c : cases) {
    SCOPED_TRACE("Priority " + std::to_string(c.priority) + ", Expiry " + std::to_string(c.expiry));
    MQMD md = withPriority(c.priority);
    md.Expiry = c.expiry;
    // The body names the priority, so the queue-default case is the body "priority -1" in the gets
    // below.
    s.put(q, "priority " + std::to_string(c.priority), 0, &md);
    EXPECT_EQ(s.cc, c.cc);
    EXPECT_EQ(s.rc, c.rc);
  }
  // The eight message plus the three accepted puts: 4.
  EXPECT_EQ(s.depth(q), 4) << "a failed put leaves nothing";
  // 12 takes the place of 9 (first in, first out with the 9 put after
  // it) and keeps its value; -1 is stored as 0.
  Got g = s.get(q);
  EXPECT_EQ(g.body, "priority 12");
  EXPECT_EQ(g.md.Priority, 12);
  EXPECT_EQ(s.get(q).body, "priority 9");
  EXPECT_EQ(s.get(q).body, "eight");
  g = s.get(q);
  EXPECT_EQ(g.body, "priority -1");
  EXPECT_EQ(g.md.Priority, 0);
}

// The test reads the stored file itself, so it checks what is written to disk, not only what a get
// reports.
TEST_F(Delivery, APutWithCodedCharSetIdZeroIsStoredAs1208) {
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  MQMD md = mqi::defaultMd();
  md.CodedCharSetId = MQCCSI_Q_MGR;
  s.put(q, "text", 0, &md);
  std::vector<std::string> files = messageFiles();
  ASSERT_EQ(files.size(), 1u);
  std::string stored = cap::testing::readFile(queueDir() / files[0]);
  // The descriptor is at the start of the file, and this check comes before reading any field from
  // it.
  ASSERT_GE(stored.size(), kMqmdLength);
  EXPECT_EQ(
      ByteView(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()).i32le(md::CodedCharSetId.offset),
      1208);
  EXPECT_EQ(s.get(q).md.CodedCharSetId, 1208);
}

TEST_F(Delivery, AnExpiredMessageIsNeverGotOrBrowsedAndGoesWhenMet) {
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  for (const char* body : {"short-lived, browsed", "short-lived, got"}) {
    // Expiry counts tenths of a second, so 3 is 300 ms and the 350 ms pause outlives it.
    MQMD md = withExpiry(3);
    s.put(q, body, 0, &md);
  }
  s.put(q, "lasting");
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(s.depth(q), 3) << "expired messages count until they are removed";
  // The browse skips both expired messages and shows the lasting one.
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_FIRST).body, "lasting");
  EXPECT_EQ(s.get(q).body, "lasting");
  // After the lasting message is got, only the expired messages remain. The get answers no
  // message, and by then the depth is zero and both of their files are gone.
  EXPECT_EQ(s.get(q).rc, MQRC_NO_MSG_AVAILABLE);
  EXPECT_EQ(s.depth(q), 0);
  EXPECT_TRUE(messageFiles().empty());

  // A get that matches an identifier meets it too.
  MQMD md = withExpiry(3);
  // The literal is exactly 24 characters, the width of MsgId, so its terminator is not copied.
  std::memcpy(md.MsgId, "EXPIRING MESSAGE ID 0001", 24);
  s.put(q, "matched", 0, &md);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  MQMD match = mqi::defaultMd();
  std::memcpy(match.MsgId, "EXPIRING MESSAGE ID 0001", 24);
  // The match descriptor selects by the same MsgId. Its only candidate has expired, so the answer
  // is no message, and that message's file is removed as well.
  EXPECT_EQ(s.get(q, 0, 0, 1000, &match).rc, MQRC_NO_MSG_AVAILABLE);
  EXPECT_TRUE(messageFiles().empty());
}

TEST_F(Delivery, TwoBrowsesASecondApartShowAFallingExpiry) {
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  // 600 tenths is one minute.
  MQMD md = withExpiry(600);
  s.put(q, "one minute", 0, &md);
  EXPECT_EQ(md.Expiry, 600) << "the caller's field is left as it was";
  MQLONG first = s.get(q, MQGMO_BROWSE_FIRST).md.Expiry;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  MQLONG second = s.get(q, MQGMO_BROWSE_FIRST).md.Expiry;
  // Tenths of a second, rounded up; the margins are for a busy machine.
  EXPECT_GE(first, 590);
  EXPECT_LE(first, 600);
  // One second is 10 tenths, so the second browse shows at least 10 less than the first and, on a
  // loaded machine, at most 30 less.
  EXPECT_LE(second, first - 10);
  EXPECT_GE(second, first - 30);
  MQLONG got = s.get(q).md.Expiry;
  EXPECT_LE(got, second) << "the get returns what is left too";
  EXPECT_GE(got, second - 30);
}

// A day-old capture with Expiry 20, put back with its whole descriptor by
// capload: its lifetime runs from the put, not from its PutDate.
TEST_F(Delivery, ACapturePutBackLivesFromItsPutNotFromItsPutDate) {
  Mqmd d = defaultDescriptor();
  mdSetInt(d, md::Version, 2);
  // 20 tenths is a two-second lifetime. Counted from a PutDate a day old, the message would long
  // since have expired.
  mdSetInt(d, md::Expiry, 20);
  mdSetInt(d, md::Priority, 0);
  mdSetInt(d, md::Persistence, 0);
  // The day before the test runs.
  PutStamp yesterday = putStampOf(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      (std::chrono::system_clock::now() - std::chrono::hours(24)).time_since_epoch())
                                      .count());
  mdSetChars(d, md::PutDate, std::string(yesterday.date, 8));
  mdSetChars(d, md::PutTime, std::string(yesterday.time, 8));
  const stdfs::path capture = root.path() / "day-old.CAP";
  // A capture file is the descriptor's bytes followed by the body.
  cap::testing::writeFile(capture, std::string(mdView(d).chars()) + "a day old");
  cap::testing::RunOptions o;
  o.program = cap::testing::builtProgram("capload");
  o.args = {"Q1", capture.string(), "-a"};
  o.env = {"SIPHON_QM_ROOT=" + root.path().string()};
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  // Got the moment capload commits it (a waiting get), not once capload
  // has ended.
  pid_t loader = cap::testing::startProgram(o);
  ASSERT_GT(loader, 0);
  // The waiting get returns as soon as the message is committed. Little time has passed since the
  // put, so the remaining Expiry must still be between 15 and 20.
  Got g = s.get(q, MQGMO_WAIT, 30000);
  EXPECT_EQ(cap::testing::waitForProgram(loader), 0);
  EXPECT_EQ(g.body, "a day old");
  EXPECT_GE(g.md.Expiry, 15);
  EXPECT_LE(g.md.Expiry, 20);
  EXPECT_EQ(text(g.md.PutDate, 8), std::string(yesterday.date, 8)) << "set-all context keeps it";
  loader = cap::testing::startProgram(o);
  ASSERT_GT(loader, 0);
  EXPECT_EQ(cap::testing::waitForProgram(loader), 0);
  // 2.5 seconds outlasts the two-second lifetime counted from this second put. The get then finds
  // nothing, and the message's file is removed too.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(s.get(q).rc, MQRC_NO_MSG_AVAILABLE);
  EXPECT_TRUE(messageFiles().empty());
}

// 2026-03-01 12:34:56.78 UTC
constexpr std::int64_t kCopiedAt = 1772368496LL * 1000000000 + 780000000;

// The access time is left as it is (UTIME_OMIT), and only the modification time is set, split into
// whole seconds and nanoseconds.
void setModified(const stdfs::path& p, std::int64_t nanoseconds) {
  struct timespec times[2] = {
      {0, UTIME_OMIT}, {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// What a get shows of a file copied in without a descriptor.
void expectCopiedInDescriptor(const MQMD& md) {
  EXPECT_EQ(md.Priority, 0);
  EXPECT_EQ(md.Persistence, MQPER_NOT_PERSISTENT);
  EXPECT_EQ(md.CodedCharSetId, 1208);
  EXPECT_EQ(md.Encoding, 546);
  EXPECT_EQ(text(md.Format, 8), "        ");
  EXPECT_EQ(md.PutApplType, MQAT_NO_CONTEXT);
  EXPECT_EQ(text(md.PutApplName, 28), std::string(28, ' '));
  EXPECT_EQ(text(md.UserIdentifier, 12), std::string(12, ' '));
  EXPECT_EQ(text(md.PutDate, 8), "20260301");
  EXPECT_EQ(text(md.PutTime, 8), "12345678");
  EXPECT_EQ(md.Expiry, MQEI_UNLIMITED);
  EXPECT_NE(bytes(md.MsgId, 24), std::string(24, '\0'));
}

TEST_F(Delivery, AFileCopiedInShowsOneDescriptorThroughBrowsesGetsAndBackouts) {
  cap::testing::writeFile(queueDir() / "copied.CAP", "copied by hand");
  cap::testing::writeFile(queueDir() / "other.CAP", "another one");
  setModified(queueDir() / "copied.CAP", kCopiedAt);
  setModified(queueDir() / "other.CAP", kCopiedAt);
  // A second name outside the queue, which a backout must leave alone.
  const stdfs::path outside = root.path() / "kept elsewhere";
  // The hard link shares the file's data. Its content after the backout shows whether the backout
  // wrote into that data or left it alone.
  stdfs::create_hard_link(queueDir() / "copied.CAP", outside);

  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  Got browsed = s.get(q, MQGMO_BROWSE_FIRST);
  ASSERT_EQ(browsed.body, "copied by hand");
  expectCopiedInDescriptor(browsed.md);
  Session other;  // another connection derives the same descriptor
  MQHOBJ oq = other.open("Q1", kAll);
  Got again = other.get(oq, MQGMO_BROWSE_FIRST);
  EXPECT_EQ(bytes(again.md.MsgId, 24), bytes(browsed.md.MsgId, 24));
  Got second = s.get(q, MQGMO_BROWSE_NEXT);
  ASSERT_EQ(second.body, "another one");
  // The two files were given the same modification time, yet their MsgIds still differ.
  EXPECT_NE(bytes(second.md.MsgId, 24), bytes(browsed.md.MsgId, 24)) << "each file has its own";

  // Got and backed out: rewritten (a body alone, and a file with another
  // name) with the descriptor it showed, its BackoutCount raised.
  Got got = s.get(q, MQGMO_SYNCPOINT);
  ASSERT_EQ(got.body, "copied by hand");
  EXPECT_EQ(bytes(got.md.MsgId, 24), bytes(browsed.md.MsgId, 24));
  localqm::back(s.h, &s.cc, &s.rc);
  ASSERT_EQ(s.cc, MQCC_OK);
  // The outside name still holds the body alone. The backout therefore wrote a new file, with the
  // descriptor in front, under another name rather than over the shared data.
  EXPECT_EQ(cap::testing::readFile(outside), "copied by hand");
  Got afterBackout = other.get(oq, MQGMO_BROWSE_FIRST);
  EXPECT_EQ(afterBackout.body, "copied by hand");
  EXPECT_EQ(bytes(afterBackout.md.MsgId, 24), bytes(browsed.md.MsgId, 24));
  EXPECT_EQ(text(afterBackout.md.PutDate, 8), "20260301");
  EXPECT_EQ(text(afterBackout.md.PutTime, 8), "12345678");
  // The backout raised the count from 0 to 1, and every other shown field is the descriptor the
  // file showed before.
  EXPECT_EQ(afterBackout.md.BackoutCount, 1);
  EXPECT_EQ(afterBackout.md.CodedCharSetId, 1208);
  Got taken = other.get(oq);
  EXPECT_EQ(bytes(taken.md.MsgId, 24), bytes(browsed.md.MsgId, 24));
}

TEST_F(Delivery, ACopiedInFileWithAnOutOfRangePriorityTakesThePlaceOfNineOrZero) {
  // Each file is a full descriptor with the given priority, followed by its own name as the body.
  auto described = [&](const std::string& name, std::int32_t priority) {
    Mqmd d = defaultDescriptor();
    mdSetInt(d, md::Priority, priority);
    cap::testing::writeFile(queueDir() / name, std::string(mdView(d).chars()) + name);
  };
  described("a", 40);
  described("b", -7);
  described("c", 9);
  described("d", 0);
  cap::testing::writeFile(queueDir() / "e", "e");  // a body alone: priority 0
  Session s;
  MQHOBJ q = s.open("Q1", kAll);
  // 40 is placed with the 9s, and -7 with the 0s. Within each priority, the order is the order in
  // which the files were both written and named.
  EXPECT_EQ(browseAll(s, q), (std::vector<std::string>{"a", "c", "b", "d", "e"}));
}

TEST(PutStamp, IsTheUtcDateAndTimeInHundredths) {
  struct Case {
    std::int64_t seconds, nanoseconds;
    const char* date;
    const char* time;
  };
  // clang-format off
  const Case cases[] = {
      {0,          0,         "19700101", "00000000"},
      {1709251199, 999999999, "20240229", "23595999"},
      {946598401,  50000000,  "19991231", "00000105"},
      {4107564428, 120000000, "21000301", "06070812"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The cases show the time is truncated and not rounded: 999999999 nanoseconds yields 99
    // hundredths, and 50000000 yields 05.
    PutStamp s = putStampOf(c.seconds * 1000000000 + c.nanoseconds);
    EXPECT_EQ(std::string(s.date, 8), c.date) << c.seconds;
    EXPECT_EQ(std::string(s.time, 8), c.time) << c.seconds;
  }
}

TEST(QueueIndex, NamesTheQueueManagerGeneratesHoldTheirTime) {
  // An accepted name is 20 digits with a leading zero, followed by .CAP or .np.CAP.
  EXPECT_EQ(generatedNameMicroseconds("01765000000000000123.CAP"), 1765000000000000123LL);
  EXPECT_EQ(generatedNameMicroseconds("01765000000000000123.np.CAP"), 1765000000000000123LL);
  // Each rejected name breaks one rule: 19 digits, a non-digit, a lowercase suffix, no .CAP, a
  // value beyond the range of a 64-bit integer, or no digits at all.
  for (const char* other : {"1765000000000000123.CAP", "0176500000000000012x.CAP", "01765000000000000123.cap",
                            "01765000000000000123.np", "99999999999999999999.CAP", "a.CAP"})
    EXPECT_EQ(generatedNameMicroseconds(other), std::nullopt) << other;
}

TEST(QueueIndex, RemainingExpiryRoundsUpAndEndsAtZero) {
  // clang-format off
  struct Case { std::int32_t expiry; std::int64_t elapsed; std::int32_t left; };
  // Times here are in microseconds. An elapsed 100000 is one tenth, so 20 falls to 19. With
  // 1999999 elapsed, 1 microsecond is left, and that rounds up to 1. -1 (unlimited) never changes.
  const Case cases[] = {
      {-1, 1000000000, -1},
      {20, 0,          20},
      {20, 1,          20},
      {20, 100000,     19},
      {20, 1999999,    1},
      {20, 2000000,    0},
      {20, -5000000,   20},  // accepted "in the future": a clock set back
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(remainingExpiry(c.expiry, 1000000000000, 1000000000000 + c.elapsed), c.left) << c.elapsed;
}

}  // namespace
}  // namespace cap::localqm
