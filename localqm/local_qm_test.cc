/*
 * Tests the queue manager that serves MQ calls from plain directories, checking each result both
 * through the calls and by looking at the files on disk. The LocalQm fixture points SIPHON_QM_ROOT
 * at a fresh temporary root holding QM1 and its queue Q1 before any test body connects, and clears
 * the variable afterwards. Tests drive the calls through Session and Got from test_session.h or
 * call the localqm functions directly. Cross-process claims, waiting gets and shared handles are
 * exercised by forked children and threads, which report back through pipes, exit statuses or
 * files under the root. The last test checks that chooseMqApi picks these functions unless
 * SIPHON_MQI_LIBRARY names a library.
 */
#include "localqm/local_qm.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "localqm/queue_store.h"
#include "localqm/select_api.h"
#include "localqm/test_session.h"
#include "mqi/mq_api.h"
#include "platform/crash_points.h"
#include "tests/sanitizers.h"
#include "tests/temp_files.h"

namespace cap::localqm {
namespace {

namespace stdfs = std::filesystem;
using cap::testing::TempDir;

// A queue manager root with QM1 and its queue Q1, for one test.
class LocalQm : public ::testing::Test {
 protected:
  // The variable is set first because the root is read from it when a connection is made. The
  // overwrite flag replaces any value already in the environment. create_directories makes QM1 and
  // QM1/Q1 in one step, and the queue manager and queue exist only as these directories.
  void SetUp() override {
    setenv("SIPHON_QM_ROOT", root.path().c_str(), 1);
    stdfs::create_directories(queueDir());
  }
  // Unsetting it keeps this test's root out of later tests, including the ChooseMqApi test, which
  // uses no fixture.
  void TearDown() override { unsetenv("SIPHON_QM_ROOT"); }
  // Follows the layout ROOT/QMGR/QUEUE, so any test can name another queue of QM1.
  stdfs::path queueDir(const std::string& q = "Q1") const { return root.path() / "QM1" / q; }
  // The message files of a queue, in name order.
  std::vector<std::string> messageFiles(const std::string& q = "Q1") const {
    // Names starting with '.' are skipped, which hides .seq and the .w work directories. A
    // directory with a plain name is still listed; the count at the put-order test relies on this.
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(queueDir(q)))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    // Sorting is needed because directory_iterator gives no order. Sorted name order is the order
    // in which gets deliver.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Constructed with the fixture, so the path exists before SetUp uses it.
  TempDir root{"localqm-test"};
};

// Input, output and inquire together let one handle put, get and ask for the depth.
constexpr MQLONG kIn = MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT | MQOO_INQUIRE;

TEST_F(LocalQm, ResultsOfConnectOpenAndGet) {
  {
    // No directory NOSUCH exists under the root, so the connect fails and the handle comes back
    // unusable.
    Session unknown("NOSUCH");
    EXPECT_EQ(unknown.cc, MQCC_FAILED);
    EXPECT_EQ(unknown.rc, MQRC_Q_MGR_NOT_AVAILABLE);
    EXPECT_EQ(unknown.h, MQHC_UNUSABLE_HCONN);
  }
  Session s;  // the empty name is QM1
  ASSERT_EQ(s.cc, MQCC_OK);
  // A second MQCONN on the same thread gets a warning and the handle it already has, not a new
  // connection.
  MQHCONN again = 0;
  MQLONG cc = -1, rc = -1;
  char qm1[48] = "QM1";
  conn(qm1, &again, &cc, &rc);
  EXPECT_EQ(cc, MQCC_WARNING);
  EXPECT_EQ(rc, MQRC_ALREADY_CONNECTED);
  EXPECT_EQ(again, s.h);

  // A name with no queue directory is unknown.
  s.open("NO.SUCH.QUEUE", kIn);
  EXPECT_EQ(s.cc, MQCC_FAILED);
  EXPECT_EQ(s.rc, MQRC_UNKNOWN_OBJECT_NAME);
  // A relative path that would lead back to Q1 is refused with the same reason as an unknown name,
  // so a queue name cannot reach outside its queue manager's directory.
  s.open("../QM1/Q1", kIn);
  EXPECT_EQ(s.rc, MQRC_UNKNOWN_OBJECT_NAME);

  MQHOBJ q = s.open("Q1", kIn);
  ASSERT_EQ(s.cc, MQCC_OK);
  // Waits 10 ms on the empty queue and times out. The returned length stays 0.
  Got empty = s.get(q, MQGMO_WAIT, 10);
  EXPECT_EQ(empty.cc, MQCC_FAILED);
  EXPECT_EQ(empty.rc, MQRC_NO_MSG_AVAILABLE);
  EXPECT_EQ(empty.length, 0);

  s.put(q, std::string(5000, 'x'));
  ASSERT_EQ(s.cc, MQCC_OK);
  // The 100-byte buffer is too small for 5000 bytes. The full length is still reported so the
  // caller can retry with a buffer of that size.
  Got big = s.get(q, 0, 0, 100);
  EXPECT_EQ(big.cc, MQCC_WARNING);
  EXPECT_EQ(big.rc, MQRC_TRUNCATED_MSG_FAILED);
  EXPECT_EQ(big.length, 5000);
  EXPECT_EQ(s.depth(q), 1) << "2080 leaves the message";
  // Accepting truncation returns the first 100 bytes and removes the message.
  Got accepted = s.get(q, MQGMO_ACCEPT_TRUNCATED_MSG, 0, 100);
  EXPECT_EQ(accepted.cc, MQCC_WARNING);
  EXPECT_EQ(accepted.rc, MQRC_TRUNCATED_MSG_ACCEPTED);
  EXPECT_EQ(accepted.length, 5000);
  EXPECT_EQ(accepted.body, std::string(100, 'x'));
  EXPECT_EQ(s.depth(q), 0) << "2079 takes the message";

  // A connection from MQCONN belongs to its thread.
  MQLONG otherCc = -1, otherRc = -1;
  // The join comes before the check so that otherRc has been written. Any thread other than the
  // connecting one gets HCONN_ERROR.
  std::thread([&] { localqm::cmit(s.h, &otherCc, &otherRc); }).join();
  EXPECT_EQ(otherRc, MQRC_HCONN_ERROR);
}

// The queue manager is a library inside someone else's program: it
// installs no signal handler and leaves the signal mask as it found it,
// through every kind of call (a waiting get included).
TEST_F(LocalQm, TheQueueManagerLeavesSignalsAlone) {
  // Builds one string from every signal below SIGRTMIN: its handler address and flags, then a B or
  // - for its place in the blocked mask. Comparing two such strings catches any change. Calling
  // sigaction with a null new action and sigprocmask with a null set only read.
  auto dispositions = [] {
    std::string text;
    for (int s = 1; s < SIGRTMIN; ++s) {
      struct sigaction a {};
      if (sigaction(s, nullptr, &a) != 0) continue;
      text += std::to_string(s) + ":" + std::to_string(reinterpret_cast<std::uintptr_t>(a.sa_handler)) + "/" +
              std::to_string(a.sa_flags) + " ";
    }
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    for (int s = 1; s < SIGRTMIN; ++s) text += sigismember(&mask, s) ? "B" : "-";
    return text;
  };
  const std::string before = dispositions();
  {
    Session s;
    MQHOBJ q = s.open("Q1", kIn);
    ASSERT_EQ(s.cc, MQCC_OK);
    // The steps cover a syncpoint put, a commit, a syncpoint get, a backout, a plain get of the
    // backed-out message, and a waiting get that times out on the now-empty queue.
    s.put(q, "under syncpoint", MQPMO_SYNCPOINT);
    localqm::cmit(s.h, &s.cc, &s.rc);
    s.get(q, MQGMO_SYNCPOINT);
    ASSERT_EQ(s.cc, MQCC_OK);
    localqm::back(s.h, &s.cc, &s.rc);
    s.get(q);
    s.get(q, MQGMO_WAIT, 20);
    EXPECT_EQ(s.rc, MQRC_NO_MSG_AVAILABLE);
  }
  EXPECT_EQ(dispositions(), before);
}

TEST_F(LocalQm, OptionsTheObjectWasNotOpenedForAreRefused) {
  Session s;
  // Opened for output only; the put on it supplies the message the cases below try to get.
  MQHOBJ out = s.open("Q1", MQOO_OUTPUT);
  s.put(out, "a");
  MQHOBJ in = s.open("Q1", MQOO_INPUT_AS_Q_DEF);
  struct Case {
    MQHOBJ object;
    MQLONG gmo;
    MQLONG reason;
  } cases[] = {
      {out, 0, MQRC_NOT_OPEN_FOR_INPUT},
      {in, MQGMO_BROWSE_FIRST, MQRC_NOT_OPEN_FOR_BROWSE},
      {in, MQGMO_SYNCPOINT | MQGMO_NO_SYNCPOINT, MQRC_OPTIONS_ERROR},
  };
  for (const Case& c : cases) {
    Got g = s.get(c.object, c.gmo);
    EXPECT_EQ(g.rc, c.reason) << c.gmo;
  }
  // Putting through an input-only handle is refused.
  s.put(in, "b");
  EXPECT_EQ(s.rc, MQRC_NOT_OPEN_FOR_OUTPUT);
  MQLONG selector = MQIA_Q_TYPE, value = 0;
  // The handle was opened without MQOO_INQUIRE, so even a valid selector is refused.
  inq(s.h, in, 1, &selector, 1, &value, 0, nullptr, &s.cc, &s.rc);
  EXPECT_EQ(s.rc, MQRC_NOT_OPEN_FOR_INQUIRE);
}

TEST_F(LocalQm, MessagesComeInNameOrderAndPutsSortAfterEveryGeneratedName) {
  // Files copied in by hand: a body alone, a hidden file, a directory.
  std::ofstream(queueDir() / "b.CAP") << "second";
  std::ofstream(queueDir() / "a.CAP") << "first";
  std::ofstream(queueDir() / ".hidden") << "not a message";
  stdfs::create_directory(queueDir() / "subdir");
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  for (int i = 0; i < 5; ++i) s.put(q, "put " + std::to_string(i));
  std::vector<std::string> files = messageFiles();
  // The eight entries are five puts, a.CAP, b.CAP and subdir; .hidden is filtered out by
  // messageFiles.
  ASSERT_EQ(files.size(), 8u);  // the directory is listed here but is no message
  // A put message is a capture file: the version 2 descriptor, the body.
  std::ifstream first(queueDir() / files[0], std::ios::binary);
  // Reads up to 400 bytes, and gcount trims the string to what the file held: 364 descriptor bytes
  // plus the 5 of "put 0".
  std::string bytes(400, '\0');
  first.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(first.gcount()));
  ASSERT_EQ(bytes.size(), 364u + 5u);
  // The file starts with the descriptor's StrucId, then Version 2 as a four-byte integer.
  EXPECT_EQ(bytes.substr(0, 8), std::string("MD  \x02\0\0\0", 8));
  EXPECT_EQ(bytes.substr(364), "put 0");
  std::vector<std::string> bodies;
  // Gets until the first failure, so s.rc ends up holding the reason for the empty queue.
  for (Got g = s.get(q); g.cc == MQCC_OK; g = s.get(q)) bodies.push_back(g.body);
  EXPECT_EQ(bodies, (std::vector<std::string>{"put 0", "put 1", "put 2", "put 3", "put 4", "first", "second"}));
  EXPECT_EQ(s.rc, MQRC_NO_MSG_AVAILABLE);
  EXPECT_TRUE(stdfs::exists(queueDir() / ".hidden"));
  // The next put still sorts after every name generated before.
  s.put(q, "later");
  ASSERT_EQ(messageFiles().size(), 2u);
  EXPECT_GT(messageFiles()[0], files[4]);
}

TEST_F(LocalQm, AMessageFileWithoutDescriptorComesWithTheDefaultOne) {
  // The content begins with "MD" but is shorter than a descriptor, so all of it is taken as the
  // body.
  std::ofstream(queueDir() / "m") << "MD but too short for a descriptor";
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  Got g = s.get(q);
  ASSERT_EQ(g.cc, MQCC_OK);
  EXPECT_EQ(g.body, "MD but too short for a descriptor");
  EXPECT_EQ(g.md.MsgType, MQMT_DATAGRAM);
  EXPECT_EQ(g.md.Encoding, MQENC_NATIVE);
  EXPECT_EQ(g.md.Version, MQMD_VERSION_2) << "the caller's Version is kept";
}

TEST_F(LocalQm, SyncpointGetsStayAsideUntilCommitOrBackout) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  s.put(q, "one");
  s.put(q, "two");
  std::vector<std::string> before = messageFiles();

  // A syncpoint get moves the file into the connection's work directory, so the depth drops at
  // once.
  Got g = s.get(q, MQGMO_SYNCPOINT);
  ASSERT_EQ(g.body, "one");
  EXPECT_EQ(s.depth(q), 1);
  localqm::back(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.cc, MQCC_OK);
  EXPECT_EQ(messageFiles(), before) << "backed out under its own name";
  // The backed-out message is first again, and its BackoutCount has gone from 0 to 1.
  g = s.get(q, MQGMO_SYNCPOINT);
  EXPECT_EQ(g.body, "one");
  EXPECT_EQ(g.md.BackoutCount, 1);
  localqm::cmit(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.cc, MQCC_OK);
  EXPECT_EQ(messageFiles(), std::vector<std::string>{before[1]});

  // MQDISC commits what is open.
  {
    // The share option makes a second, separate connection on this thread; a plain MQCONN would
    // return s's own handle.
    Session other("QM1", MQCNO_HANDLE_SHARE_BLOCK);
    MQHOBJ oq = other.open("Q1", kIn);
    EXPECT_EQ(other.get(oq, MQGMO_SYNCPOINT).body, "two");
  }
  // The session's MQDISC at the end of the scope committed its get, so the file is gone.
  EXPECT_TRUE(messageFiles().empty());
  EXPECT_EQ(s.get(q).rc, MQRC_NO_MSG_AVAILABLE);
}

TEST_F(LocalQm, SyncpointPutsAppearAtCommitAndVanishAtBackout) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  // A second connection reads, because syncpoint puts are visible only to their own unit of work
  // until commit.
  Session reader("QM1", MQCNO_HANDLE_SHARE_BLOCK);
  MQHOBJ rq = reader.open("Q1", kIn);
  s.put(q, "kept", MQPMO_SYNCPOINT);
  s.put(q, "dropped", MQPMO_SYNCPOINT);
  EXPECT_EQ(reader.get(rq).rc, MQRC_NO_MSG_AVAILABLE);
  localqm::back(s.h, &s.cc, &s.rc);
  EXPECT_EQ(reader.get(rq).rc, MQRC_NO_MSG_AVAILABLE);
  MQMD persistent = mqi::defaultMd();
  persistent.Persistence = MQPER_PERSISTENT;
  s.put(q, "first", MQPMO_SYNCPOINT, &persistent);
  s.put(q, "second", MQPMO_SYNCPOINT | MQPMO_NEW_MSG_ID);
  // Uncommitted puts wait in the hidden work directory, so no message file shows yet.
  EXPECT_TRUE(messageFiles().empty());
  localqm::cmit(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.cc, MQCC_OK);
  Got first = reader.get(rq);
  EXPECT_EQ(first.body, "first");
  EXPECT_EQ(first.md.Persistence, MQPER_PERSISTENT);
  EXPECT_EQ(reader.get(rq).body, "second");
  // Reset because the put filled output fields of persistent. A reused descriptor would carry them
  // into the next put.
  persistent = mqi::defaultMd();
  persistent.Persistence = MQPER_PERSISTENT;
  s.put(q, "outside syncpoint", 0, &persistent);
  EXPECT_EQ(reader.get(rq).body, "outside syncpoint") << "visible at once";
}

// Runs `child` in a forked process; returns its pid.
template <typename F>
pid_t forkChild(F child) {
  // The child runs `child` and then _exit, which skips atexit handlers and static destructors in
  // the copy of the test process. The parent only gets the pid.
  pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  return pid;
}

TEST_F(LocalQm, ClaimsOfAKilledProcessComeBackAtTheNextOpenButNotThoseOfALiveOne) {
  {
    // Both messages are committed first, so that each of the two processes below can claim one.
    Session s;
    MQHOBJ q = s.open("Q1", kIn);
    s.put(q, "claimed by the dead");
    s.put(q, "claimed by the living");
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child claims the first message, leaves a syncpoint put uncommitted and reports through the
  // pipe. It then pauses so that it stays alive, holding its connection's owner lock.
  pid_t child = forkChild([&] {
    Session s;
    MQHOBJ q = s.open("Q1", kIn);
    Got g = s.get(q, MQGMO_SYNCPOINT);
    s.put(q, "uncommitted put", MQPMO_SYNCPOINT);
    char c = g.body == "claimed by the dead" ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
  });
  char c = 0;
  // Blocks until the child has made its claim, so the steps below never race it.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');

  Session living;
  MQHOBJ lq = living.open("Q1", kIn);
  EXPECT_EQ(living.get(lq, MQGMO_SYNCPOINT).body, "claimed by the living");
  {
    Session other("QM1", MQCNO_HANDLE_SHARE_BLOCK);
    // The child still holds its lock, so opening takes back none of its files.
    MQHOBJ oq = other.open("Q1", kIn);  // the child is alive: nothing comes back
    EXPECT_EQ(other.get(oq).rc, MQRC_NO_MSG_AVAILABLE);
    // The child is killed and reaped, so its lock is gone before the reopen.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Opening again gives the dead child's claimed file back to the queue with BackoutCount raised
    // to 1. The living connection's claim and the dead child's uncommitted put both stay out.
    oq = other.open("Q1", kIn);  // now the dead child's claim comes back, the living one's does not
    Got g = other.get(oq);
    EXPECT_EQ(g.body, "claimed by the dead");
    EXPECT_EQ(g.md.BackoutCount, 1);
    EXPECT_EQ(other.get(oq).rc, MQRC_NO_MSG_AVAILABLE) << "neither the living claim nor the dead put";
  }
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(LocalQm, LockFilesOfConnectionsThatAreGoneAreRemoved) {
  // Counts the lock files under .owners, skipping names starting with '.'.
  auto ownerFiles = [&] {
    std::size_t n = 0;
    for (const auto& e : stdfs::directory_iterator(root.path() / "QM1" / ".owners"))
      n += e.path().filename().string()[0] != '.';
    return n;
  };
  // The child connects and exits without MQDISC, leaving its lock file behind with no holder.
  pid_t child = forkChild([] {
    Session s;
    _exit(s.cc == MQCC_OK ? 0 : 1);  // dies without MQDISC
  });
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  // The one file here is the dead child's.
  EXPECT_EQ(ownerFiles(), 1u);
  Session s;
  // Connecting removed the dead child's file, so the one left is this connection's own.
  EXPECT_EQ(ownerFiles(), 1u) << "only the live connection's";
}

TEST_F(LocalQm, ProcessesSharingAQueueGetEachMessageOnceInOrder) {
  constexpr int kMessages = 400;
  {
    Session s;
    MQHOBJ q = s.open("Q1", kIn);
    for (int i = 0; i < kMessages; ++i) {
      char body[16];
      // Zero-padded six-digit bodies make string order match put order, which the ordering check
      // below relies on.
      std::snprintf(body, sizeof body, "%06d", i);
      s.put(q, body);
    }
  }
  std::vector<pid_t> children;
  for (int k = 0; k < 3; ++k) {
    // k is captured by value because the loop variable changes while the children are being
    // forked. Each child writes what it got to its own file under the root.
    children.push_back(forkChild([&, k] {
      Session s;
      MQHOBJ q = s.open("Q1", kIn);
      std::ofstream out(root.path() / ("got" + std::to_string(k)));
      for (Got g = s.get(q); g.cc == MQCC_OK; g = s.get(q)) out << g.body << "\n";
    }));
  }
  for (pid_t p : children) waitpid(p, nullptr, 0);
  std::multiset<std::string> all;
  for (int k = 0; k < 3; ++k) {
    std::ifstream in(root.path() / ("got" + std::to_string(k)));
    std::string previous, line;
    while (std::getline(in, line)) {
      EXPECT_LT(previous, line) << "each process gets in put order";
      previous = line;
      all.insert(line);
    }
  }
  // The multiset size counts duplicates, and the set size drops them. Both being 400 means each
  // message was got exactly once.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kMessages));
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), static_cast<std::size_t>(kMessages));
}

TEST_F(LocalQm, AWaitingGetWakesWhenAnotherProcessPuts) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  auto start = std::chrono::steady_clock::now();
  // With nothing on the queue, the wait must last its whole 150 ms.
  Got timedOut = s.get(q, MQGMO_WAIT, 150);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(timedOut.rc, MQRC_NO_MSG_AVAILABLE);
  EXPECT_GE(waited, std::chrono::milliseconds(150));

  // The child waits 300 ms before putting, so the parent is already inside its unlimited wait when
  // the message arrives.
  pid_t child = forkChild([] {
    usleep(300 * 1000);
    Session p;
    MQHOBJ pq = p.open("Q1", MQOO_OUTPUT);
    p.put(pq, "wake up");
  });
  start = std::chrono::steady_clock::now();
  Got g = s.get(q, MQGMO_WAIT, MQWI_UNLIMITED);
  waited = std::chrono::steady_clock::now() - start;
  waitpid(child, nullptr, 0);
  EXPECT_EQ(g.body, "wake up");
  // A wake within 5 s shows the put from the other process ended the wait; an unlimited wait would
  // otherwise never return.
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(LocalQm, BrowseWalksTheQueueWithACursorPerHandleAndRemovesNothing) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn | MQOO_BROWSE);
  // A second handle on the same queue has its own browse cursor.
  MQHOBJ other = s.open("Q1", MQOO_BROWSE);
  s.put(q, "one");
  s.put(q, std::string(300, 'b'));
  s.put(q, "three");
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT).body, "one");
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_NEXT).body, "one") << "a cursor of its own";
  // The failed truncated browse still reports the full 300 bytes, and the retry below shows the
  // cursor did not move past that message.
  Got big = s.get(q, MQGMO_BROWSE_NEXT, 0, 10);
  EXPECT_EQ(big.rc, MQRC_TRUNCATED_MSG_FAILED);
  EXPECT_EQ(big.length, 300);
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT).body, std::string(300, 'b')) << "a retry with BROWSE_NEXT browses it";
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_NEXT, 0, 10).rc, MQRC_TRUNCATED_MSG_FAILED);
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_MSG_UNDER_CURSOR, 0, 1000).body, std::string(300, 'b'))
      << "so does one with BROWSE_MSG_UNDER_CURSOR";
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_NEXT).body, "three");
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT).body, "three");
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT).rc, MQRC_NO_MSG_AVAILABLE);
  // BROWSE_FIRST puts the cursor back on the first message.
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_FIRST).body, "one");
  EXPECT_EQ(s.get(q, MQGMO_MSG_UNDER_CURSOR).body, "one") << "the browsed message taken";
  // The message under the cursor has just been taken, so nothing is under it now.
  EXPECT_EQ(s.get(q, MQGMO_MSG_UNDER_CURSOR).rc, MQRC_NO_MSG_UNDER_CURSOR);
  EXPECT_EQ(s.get(q, MQGMO_BROWSE_NEXT, 0, 1000).body, std::string(300, 'b')) << "browsing goes on after it";
  // Only "one" was removed; browsing left the other two messages in place.
  EXPECT_EQ(s.depth(q), 2);
}

TEST_F(LocalQm, GetsMatchOnTheIdentifiersTheOptionsName) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  MQMD md[3];
  for (int i = 0; i < 3; ++i) {
    md[i] = mqi::defaultMd();
    // Each CorrelId is 24 bytes of one letter, A, B or C, while MsgId stays as the default gives
    // it.
    std::memset(md[i].CorrelId, 'A' + i, 24);
    s.put(q, "body " + std::to_string(i), 0, &md[i]);
  }
  EXPECT_NE(std::memcmp(md[0].MsgId, md[1].MsgId, 24), 0) << "a zero MsgId gets a new unique one";
  EXPECT_EQ(std::memcmp(md[0].MsgId, "LQM ", 4), 0);

  MQMD byCorrel = mqi::defaultMd();
  std::memcpy(byCorrel.CorrelId, md[2].CorrelId, 24);
  // The version 1 get options match on every non-zero identifier in the descriptor. Here only the
  // CorrelId of the third message is set.
  EXPECT_EQ(s.get(q, 0, 0, 100, &byCorrel).body, "body 2") << "version 1: every non-zero identifier matches";

  MQMD byMsgId = mqi::defaultMd();
  std::memcpy(byMsgId.MsgId, md[1].MsgId, 24);
  // Filling the CorrelId with 'Z' matches no message, which shows which identifier each
  // MatchOptions value checks.
  std::memset(byMsgId.CorrelId, 'Z', 24);
  MQGMO v2 = mqi::defaultGmo();
  v2.Version = MQGMO_VERSION_2;
  v2.MatchOptions = MQMO_MATCH_MSG_ID;
  EXPECT_EQ(s.get(q, 0, 0, 100, &byMsgId, &v2).body, "body 1") << "the CorrelId is not matched";
  v2.MatchOptions = MQMO_MATCH_CORREL_ID;
  EXPECT_EQ(s.get(q, 0, 0, 100, &byMsgId, &v2).rc, MQRC_NO_MSG_AVAILABLE);
  v2.MatchOptions = MQMO_NONE;
  // With no match options any message qualifies, so the first in order comes back.
  EXPECT_EQ(s.get(q, 0, 0, 100, &byMsgId, &v2).body, "body 0");
}

TEST_F(LocalQm, ContextIsTheQueueManagersUnlessSetAllIsAskedFor) {
  Session s;
  MQHOBJ plain = s.open("Q1", kIn);
  // Only a handle opened with MQOO_SET_ALL_CONTEXT may keep the context a put supplies.
  MQHOBJ setAll = s.open("Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT);
  MQMD md = mqi::defaultMd();
  md.Version = MQMD_VERSION_2;
  std::memcpy(md.UserIdentifier, "someoneelse ", 12);
  std::memcpy(md.PutApplName, "original application name   ", 28);
  std::memcpy(md.PutDate, "19991231", 8);
  md.PutApplType = 11;
  MQMD first = md;
  s.put(plain, "default context", 0, &first);
  // The put writes the context it set back into the caller's descriptor. The queue manager's
  // current date replaces the supplied one.
  EXPECT_EQ(std::string(first.PutDate, 2), "20") << "the context set is returned";
  MQMD second = md;
  // The plain handle was not opened for setting context, so the option is refused.
  s.put(plain, "refused", MQPMO_SET_ALL_CONTEXT, &second);
  EXPECT_EQ(s.rc, MQRC_OPTIONS_ERROR);
  s.put(setAll, "kept context", MQPMO_SET_ALL_CONTEXT, &second);
  ASSERT_EQ(s.cc, MQCC_OK);

  // The first message carries the queue manager's context: a blank ApplIdentityData, an all-digit
  // date and time, the queue's default priority and non-persistent delivery.
  Got g = s.get(plain);
  EXPECT_EQ(g.md.PutApplType, MQAT_UNIX);
  EXPECT_NE(std::string(g.md.UserIdentifier, 12), "someoneelse ");
  EXPECT_NE(std::string(g.md.PutApplName, 28), "original application name   ");
  EXPECT_EQ(std::string(g.md.ApplIdentityData, 32), std::string(32, ' '));
  EXPECT_EQ(std::string(g.md.PutDate, 8).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(std::string(g.md.PutTime, 8).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(g.md.Priority, 0) << "as the queue's default";
  EXPECT_EQ(g.md.Persistence, MQPER_NOT_PERSISTENT);
  // The second message keeps every context field it was put with.
  g = s.get(plain);
  EXPECT_EQ(std::string(g.md.UserIdentifier, 12), "someoneelse ");
  EXPECT_EQ(std::string(g.md.PutApplName, 28), "original application name   ");
  EXPECT_EQ(std::string(g.md.PutDate, 8), "19991231");
  EXPECT_EQ(g.md.PutApplType, 11);
}

TEST_F(LocalQm, NoFieldBeyondAStructuresVersionIsReadOrWritten) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  // Each structure of the oldest version sits in a buffer whose bytes
  // after it are a pattern that must survive every call.
  constexpr std::uint8_t kPattern = 0xA5;
  // Each buffer is the size of the newest structure but receives only the version 1 bytes. The
  // rest holds the pattern, so any write past version 1 shows up.
  struct Buffers {
    std::uint8_t md[sizeof(MQMD)], gmo[sizeof(MQGMO)], pmo[sizeof(MQPMO)], od[sizeof(MQOD)];
  } b;
  std::memset(&b, kPattern, sizeof b);
  MQMD md = mqi::defaultMd();
  MQGMO gmo = mqi::defaultGmo();
  MQPMO pmo = mqi::defaultPmo();
  MQOD od = mqi::defaultOd();
  // The version is set to 1 explicitly, so the open must stop at the version 1 fields.
  od.Version = MQOD_VERSION_1;
  mqi::setName(od.ObjectName, 48, "Q1");
  std::memcpy(b.md, &md, MQMD_LENGTH_1);
  std::memcpy(b.gmo, &gmo, MQGMO_LENGTH_1);
  std::memcpy(b.pmo, &pmo, MQPMO_LENGTH_1);
  std::memcpy(b.od, &od, MQOD_LENGTH_1);
  auto tailIntact = [&](const std::uint8_t* p, std::size_t from, std::size_t to) {
    return std::all_of(p + from, p + to, [](std::uint8_t x) { return x == kPattern; });
  };
  MQHOBJ o = MQHO_UNUSABLE_HOBJ;
  localqm::open(s.h, b.od, MQOO_OUTPUT | MQOO_INPUT_AS_Q_DEF, &o, &s.cc, &s.rc);
  ASSERT_EQ(s.cc, MQCC_OK);
  char body[] = "version one";
  // 11 is the length of "version one" without its terminating null.
  localqm::put(s.h, o, b.md, b.pmo, 11, body, &s.cc, &s.rc);
  ASSERT_EQ(s.cc, MQCC_OK);
  char buffer[64];
  MQLONG length = -1;
  localqm::get(s.h, o, b.md, b.gmo, sizeof buffer, buffer, &length, &s.cc, &s.rc);
  ASSERT_EQ(s.cc, MQCC_OK);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "version one");
  EXPECT_TRUE(tailIntact(b.md, MQMD_LENGTH_1, sizeof b.md));
  EXPECT_TRUE(tailIntact(b.gmo, MQGMO_LENGTH_1, sizeof b.gmo));
  EXPECT_TRUE(tailIntact(b.pmo, MQPMO_LENGTH_1, sizeof b.pmo));
  EXPECT_TRUE(tailIntact(b.od, MQOD_LENGTH_1, sizeof b.od));
  (void)q;

  // The newest versions get their output fields.
  MQOD od4 = mqi::defaultOd();
  od4.Version = MQOD_VERSION_4;
  mqi::setName(od4.ObjectName, 48, "Q1");
  localqm::open(s.h, &od4, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT, &o, &s.cc, &s.rc);
  EXPECT_EQ(std::string(od4.ResolvedQName, 3), "Q1 ");
  EXPECT_EQ(std::string(od4.ResolvedQMgrName, 4), "QM1 ");
  s.put(o, "abc");
  MQGMO gmo4 = mqi::defaultGmo();
  gmo4.Version = MQGMO_VERSION_4;
  // A value the call could never return, so reading 2 afterwards proves the call wrote the field:
  // the bytes that fitted the 2-byte buffer.
  gmo4.ReturnedLength = -5;
  EXPECT_EQ(s.get(o, 0, 0, 2, nullptr, &gmo4).rc, MQRC_TRUNCATED_MSG_FAILED);
  EXPECT_EQ(gmo4.ReturnedLength, 2);
  EXPECT_EQ(std::string(gmo4.ResolvedQName, 3), "Q1 ");

  // A structure without its identifier is refused.
  MQGMO bad = mqi::defaultGmo();
  // Damaging the StrucId makes the structure unrecognised, so the get fails with GMO_ERROR.
  bad.StrucId[0] = 'X';
  EXPECT_EQ(s.get(o, 0, 0, 10, nullptr, &bad).rc, MQRC_GMO_ERROR);
}

TEST_F(LocalQm, InquireAndTheCallsThatAreNotServed) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  s.put(q, "a");
  s.put(q, "b");
  MQLONG selectors[] = {MQIA_Q_TYPE, MQCA_Q_NAME, MQIA_CURRENT_Q_DEPTH};
  MQLONG ints[2] = {};
  char chars[48];
  // Integer answers fill ints in selector order: queue type, then depth. The name fills the
  // 48-byte character area, padded with blanks.
  inq(s.h, q, 3, selectors, 2, ints, 48, chars, &s.cc, &s.rc);
  EXPECT_EQ(s.cc, MQCC_OK);
  EXPECT_EQ(ints[0], MQQT_LOCAL);
  EXPECT_EQ(ints[1], 2);
  EXPECT_EQ(std::string(chars, 48), "Q1" + std::string(46, ' '));
  MQLONG unknown = 13;
  // A selector the queue manager does not know fails the whole inquiry.
  inq(s.h, q, 1, &unknown, 2, ints, 0, nullptr, &s.cc, &s.rc);
  EXPECT_EQ(s.rc, MQRC_SELECTOR_ERROR);

  struct Case {
    const char* what;
    std::function<void()> call;
    MQLONG reason;
  } cases[] = {
      {"MQCB deregister", [&] { cb(s.h, MQOP_DEREGISTER, nullptr, q, nullptr, nullptr, &s.cc, &s.rc); }, MQRC_NONE},
      {"MQCB register", [&] { cb(s.h, 0x100, nullptr, q, nullptr, nullptr, &s.cc, &s.rc); },
       MQRC_FUNCTION_NOT_SUPPORTED},
      {"MQCTL suspend", [&] { ctl(s.h, MQOP_SUSPEND, nullptr, &s.cc, &s.rc); }, MQRC_NONE},
      {"MQCTL resume", [&] { ctl(s.h, MQOP_RESUME, nullptr, &s.cc, &s.rc); }, MQRC_NONE},
      {"MQCTL start", [&] { ctl(s.h, 1, nullptr, &s.cc, &s.rc); }, MQRC_FUNCTION_NOT_SUPPORTED},
      {"MQSTAT", [&] { stat(s.h, 1, nullptr, &s.cc, &s.rc); }, MQRC_FUNCTION_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(s.rc, c.reason) << c.what;
    // A zero reason must come with MQCC_OK, any other with MQCC_FAILED.
    EXPECT_EQ(s.cc, c.reason ? MQCC_FAILED : MQCC_OK) << c.what;
  }
}

TEST_F(LocalQm, ASharedConnectionServesThreadsOneCallAtATime) {
  // With HANDLE_SHARE_BLOCK, threads on one handle wait their turn instead of being refused.
  Session s("QM1", MQCNO_HANDLE_SHARE_BLOCK);
  ASSERT_EQ(s.cc, MQCC_OK);
  MQHOBJ q = s.open("Q1", kIn);
  constexpr int kEach = 200;
  auto putter = [&](char tag) {
    for (int i = 0; i < kEach; ++i) {
      MQMD md = mqi::defaultMd();
      MQPMO pmo = mqi::defaultPmo();
      char body[2] = {tag, 0};
      MQLONG cc, rc;
      localqm::put(s.h, q, &md, &pmo, 1, body, &cc, &rc);
      EXPECT_EQ(cc, MQCC_OK);
    }
  };
  // The two putters use the handle at the same time. The depth check shows that none of their 400
  // puts was lost.
  std::thread a(putter, 'a'), b(putter, 'b');
  a.join();
  b.join();
  EXPECT_EQ(s.depth(q), 2 * kEach);
  std::atomic<int> got{0};
  // Each getter stops at its first failure, which is the empty queue, since it does not wait. The
  // atomic counter adds up both threads' gets.
  auto getter = [&] {
    for (;;) {
      MQMD md = mqi::defaultMd();
      MQGMO gmo = mqi::defaultGmo();
      char buffer[8];
      MQLONG length, cc, rc;
      localqm::get(s.h, q, &md, &gmo, sizeof buffer, buffer, &length, &cc, &rc);
      if (cc != MQCC_OK) break;
      ++got;
    }
  };
  std::thread c(getter), d(getter);
  c.join();
  d.join();
  EXPECT_EQ(got, 2 * kEach);
}

TEST_F(LocalQm, PutOneOpensPutsAndCloses) {
  Session s;
  MQOD od = mqi::defaultOd();
  mqi::setName(od.ObjectName, 48, "Q1");
  MQMD md = mqi::defaultMd();
  MQPMO pmo = mqi::defaultPmo();
  char body[] = "put1";
  // MQPUT1 opens Q1, puts and closes in one call, so no handle is left behind.
  put1(s.h, &od, &md, &pmo, 4, body, &s.cc, &s.rc);
  EXPECT_EQ(s.cc, MQCC_OK);
  mqi::setName(od.ObjectName, 48, "NO.SUCH.QUEUE");
  // An unknown queue fails the open step, and nothing is put.
  put1(s.h, &od, &md, &pmo, 4, body, &s.cc, &s.rc);
  EXPECT_EQ(s.rc, MQRC_UNKNOWN_OBJECT_NAME);
  MQHOBJ q = s.open("Q1", kIn);
  EXPECT_EQ(s.get(q).body, "put1");
  EXPECT_EQ(s.get(q).rc, MQRC_NO_MSG_AVAILABLE);
}

TEST_F(LocalQm, AFileLargerThanTheLargestMessageIsLeftAlone) {
  // A sparse file: its length says 101 MiB, nothing is read to find out.
  { std::ofstream big(queueDir() / "a.CAP"); }
  // resize_file makes the file 101 MiB long without writing data, which is more than the 100 MiB a
  // message may hold.
  stdfs::resize_file(queueDir() / "a.CAP", 101u << 20);
  std::ofstream(queueDir() / "b.CAP") << "small";
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  EXPECT_EQ(s.get(q).body, "small");
  EXPECT_EQ(s.get(q).rc, MQRC_NO_MSG_AVAILABLE);
  // The oversized file is skipped, not claimed, so it stays under its own name.
  EXPECT_TRUE(stdfs::exists(queueDir() / "a.CAP"));
}

// MQ's largest message: its body is the bound, whatever the descriptor
// adds; what can be put can be got.
TEST_F(LocalQm, TheLongestMessageIsPutAndGotWholeAndOneByteMoreIsRefused) {
  std::string body(kMaxMessageLength, 'x');
  // Different first and last bytes make any shift or cut in the body show.
  body.front() = 'a';
  body.back() = 'z';
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  // One byte over the limit is refused, and no file is left behind.
  s.put(q, body + "!");
  EXPECT_EQ(s.cc, MQCC_FAILED);
  EXPECT_EQ(s.rc, MQRC_MSG_TOO_BIG_FOR_Q);
  EXPECT_TRUE(messageFiles().empty());
  s.put(q, body);
  ASSERT_EQ(s.cc, MQCC_OK);
  Got g = s.get(q, 0, 0, 9);
  EXPECT_EQ(g.rc, MQRC_TRUNCATED_MSG_FAILED);
  // A 9-byte buffer is enough to learn the full length, 104857600 bytes, which the retry then
  // uses.
  EXPECT_EQ(g.length, 104857600);
  g = s.get(q, 0, 0, g.length);
  EXPECT_EQ(g.rc, MQRC_NONE);
  // EXPECT_TRUE with == keeps a failure from printing two 100 MiB strings.
  EXPECT_TRUE(g.body == body);
}

// No memory for the message: the get answers 2071, the message stays where
// it was and the process goes on.
TEST_F(LocalQm, AGetWithoutMemoryForItsMessageAnswers2071AndLeavesIt) {
  if (cap::testing::kSanitized) GTEST_SKIP() << "needs an address-space limit";
  // 64 MiB, more than the 32 MiB of headroom the child below leaves itself.
  cap::testing::writeFile(queueDir() / "big.CAP", std::string(std::size_t{64} << 20, 'b'));
  pid_t child = forkChild([] {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    // The first field of statm is the process's size in pages. Limit = that size in bytes + 32
    // MiB, e.g. 10000 pages of 4096 bytes give 40960000 + 33554432 bytes, so reading the 64 MiB
    // message cannot fit.
    rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{32} << 20);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    Session s;
    Got g = s.get(s.open("Q1", kIn), 0, 0, 10);
    // The exit status carries the result to the parent: 0 only for the expected failure.
    _exit(g.cc == MQCC_FAILED && g.rc == MQRC_STORAGE_NOT_AVAILABLE ? 0 : 1);
  });
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The failed get left the file in the queue under its own name.
  EXPECT_EQ(messageFiles(), std::vector<std::string>{"big.CAP"});
  Session s;
  EXPECT_EQ(s.get(s.open("Q1", kIn), 0, 0, 10).length, 64 << 20) << "and it can be got";
}

// FIFOs, a link and a file too long at the head of a queue are passed over
// once, then left alone (no claim and give-back at every get) until they
// change.
TEST_F(LocalQm, FilesThatAreNotMessagesArePassedOverUntilTheyChange) {
  // FIFOs a0 to a4 and link a5 sort ahead of m1, m2 and m3, so every get meets them first.
  for (const char* fifo : {"a0", "a1", "a2", "a3", "a4"}) ASSERT_EQ(mkfifo((queueDir() / fifo).c_str(), 0600), 0);
  stdfs::create_symlink("m1", queueDir() / "a5");
  std::ofstream(queueDir() / "m1") << "one";
  std::ofstream(queueDir() / "m2") << "two";
  std::ofstream(queueDir() / "m3") << "three";
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  EXPECT_EQ(s.get(q).body, "one");
  // Steps are recorded only for the second get, after the first one has passed over the
  // non-messages.
  platform::crash_points::recordSteps(true);
  EXPECT_EQ(s.get(q).body, "two");
  std::vector<std::string> steps = platform::crash_points::recordedSteps();
  platform::crash_points::recordSteps(false);
  // A single rename step means m2 was claimed and none of the FIFOs or the link was tried again.
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& x) { return x.rfind("rename", 0) == 0; }),
            1)
      << "only the message is claimed";
  // A file put in a FIFO's place is a message again.
  std::ofstream(queueDir() / ".new") << "zero";
  // The file is written under a hidden name first, so it never shows while partly written. The
  // rename then replaces the FIFO under the same name.
  stdfs::rename(queueDir() / ".new", queueDir() / "a0");
  // (Gets in a row see what others did within a millisecond.)
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // a0 now holds a message and sorts first, so it comes before "three".
  EXPECT_EQ(s.get(q).body, "zero");
  EXPECT_EQ(s.get(q).body, "three");
  EXPECT_EQ(s.get(q).rc, MQRC_NO_MSG_AVAILABLE);
}

TEST_F(LocalQm, ABackoutThatCannotGiveAMessageBackSaysSo) {
  Session s;
  MQHOBJ q = s.open("Q1", kIn);
  s.put(q, "one");
  s.put(q, "two");
  ASSERT_EQ(s.get(q, MQGMO_SYNCPOINT).body, "one");
  ASSERT_EQ(s.get(q, MQGMO_SYNCPOINT).body, "two");
  // Someone removes one claimed file from the connection's work directory.
  for (const auto& e : stdfs::directory_iterator(queueDir()))
    if (e.path().filename().string().rfind(".w", 0) == 0) stdfs::remove(*stdfs::directory_iterator(e.path()));
  localqm::back(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.cc, MQCC_FAILED);
  EXPECT_EQ(s.rc, MQRC_RESOURCE_PROBLEM);
  // The backout still returned the claim it could, although it reported failure.
  EXPECT_EQ(messageFiles().size(), 1u) << "the other one is back";
}

TEST_F(LocalQm, ANoBlockConnectionRefusesACallWhileAnotherRuns) {
  Session s("QM1", MQCNO_HANDLE_SHARE_NO_BLOCK);
  MQHOBJ q = s.open("Q1", kIn);
  // With HANDLE_SHARE_NO_BLOCK, this thread's unlimited wait holds the connection until a message
  // arrives.
  std::thread waiting([&] {
    MQMD md = mqi::defaultMd();
    MQGMO gmo = mqi::defaultGmo();
    gmo.Options = MQGMO_WAIT;
    gmo.WaitInterval = MQWI_UNLIMITED;
    char buffer[8];
    MQLONG length, cc, rc;
    localqm::get(s.h, q, &md, &gmo, sizeof buffer, buffer, &length, &cc, &rc);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "go");
  });
  // Once the waiting get holds the connection, every other call on it is
  // refused at once.
  MQLONG cc = -1, rc = -1;
  // Polls every 10 ms for up to 5 s because the thread may not have entered its get yet. Until it
  // has, the commit succeeds.
  for (int i = 0; i < 500 && rc != MQRC_CALL_IN_PROGRESS; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    localqm::cmit(s.h, &cc, &rc);
  }
  EXPECT_EQ(rc, MQRC_CALL_IN_PROGRESS);
  EXPECT_EQ(cc, MQCC_FAILED);
  // A separate connection on this thread puts the message that ends the wait; s itself would
  // refuse the call.
  Session other("QM1", MQCNO_HANDLE_SHARE_BLOCK);
  other.put(other.open("Q1", MQOO_OUTPUT), "go");
  waiting.join();
  // With the get finished, the connection takes calls again.
  localqm::cmit(s.h, &cc, &rc);
  EXPECT_EQ(cc, MQCC_OK);
}

TEST_F(LocalQm, AForkedChildHasNoneOfItsParentsConnections) {
  Session parent;
  MQHOBJ q = parent.open("Q1", kIn);
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  pid_t child = forkChild([&] {
    MQLONG cc = -1, rc[2] = {-1, -1};
    // The handle value copied by fork is not a connection in the child.
    localqm::cmit(parent.h, &cc, &rc[0]);
    // Connecting in the child gives a new connection, not ALREADY_CONNECTED, and its reason goes
    // back through the pipe with the first.
    Session own;
    rc[1] = own.rc;
    if (write(results[1], rc, sizeof rc) != sizeof rc) _exit(2);
    MQHOBJ oq = own.open("Q1", MQOO_OUTPUT);
    own.put(oq, "from the child");
  });
  MQLONG rc[2] = {};
  ASSERT_EQ(read(results[0], rc, sizeof rc), static_cast<ssize_t>(sizeof rc));
  waitpid(child, nullptr, 0);
  ::close(results[0]);
  ::close(results[1]);
  EXPECT_EQ(rc[0], MQRC_HCONN_ERROR) << "the inherited handle";
  EXPECT_EQ(rc[1], MQRC_NONE) << "MQCONN in the child connects anew";
  EXPECT_EQ(parent.get(q).body, "from the child");
  // The child's message was the only one on the queue, so the get emptied it.
  EXPECT_EQ(parent.depth(q), 0);
}

TEST(ChooseMqApi, TheEnvironmentVariableNamesTheLibrary) {
  unsetenv("SIPHON_MQI_LIBRARY");
  // With the variable unset, the table is the local one, and its connect entry is this namespace's
  // conn.
  mqi::MqApiLoad local = chooseMqApi();
  ASSERT_TRUE(local.api);
  EXPECT_EQ(local.api->conn, &conn);
  setenv("SIPHON_MQI_LIBRARY", "/nonexistent/libmqm_r.so", 1);
  // A path that cannot be loaded gives no table and an error text naming the path.
  mqi::MqApiLoad missing = chooseMqApi();
  EXPECT_FALSE(missing.api);
  EXPECT_NE(missing.error.find("/nonexistent/libmqm_r.so"), std::string::npos);
  // Cleared again so no later test inherits the bad path.
  unsetenv("SIPHON_MQI_LIBRARY");
}

}  // namespace
}  // namespace cap::localqm
