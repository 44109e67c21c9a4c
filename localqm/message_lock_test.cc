// Locked messages: what another handle sees while a browse holds a lock,
// and each way the lock is released.
#include "localqm/message_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "localqm/test_session.h"
#include "tests/temp_files.h"

namespace cap::localqm {
namespace {

using cap::testing::TempDir;

// A queue manager root with QM1 and its queue Q1, set before the fixture's
// connection is made.
struct QueueManagerRoot {
  QueueManagerRoot() {
    setenv("SIPHON_QM_ROOT", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir.path() / "QM1" / "Q1");
  }
  ~QueueManagerRoot() { unsetenv("SIPHON_QM_ROOT"); }
  TempDir dir{"message-lock-test"};
};

class MessageLock : public ::testing::Test {
 protected:
  void SetUp() override {
    MQHOBJ out = s.open("Q1", MQOO_OUTPUT);
    for (const char* body : {"one", "two", "three"}) s.put(out, body);
    closeHandle(out);
  }
  void closeHandle(MQHOBJ& h) { close(s.h, &h, MQCO_NONE, &s.cc, &s.rc); }

  QueueManagerRoot root;
  Session s;
};

constexpr MQLONG kBrowseAndGet = MQOO_INPUT_AS_Q_DEF | MQOO_BROWSE;

TEST_F(MessageLock, ALockedMessageIsHiddenFromOtherHandlesUntilReleased) {
  MQHOBJ holder = s.open("Q1", kBrowseAndGet);
  MQHOBJ other = s.open("Q1", kBrowseAndGet);
  EXPECT_EQ(s.get(holder, MQGMO_BROWSE_FIRST | MQGMO_LOCK).body, "one");

  // The other handle browses and gets past it; the holder still sees it.
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_FIRST).body, "two");
  EXPECT_EQ(s.get(holder, MQGMO_BROWSE_MSG_UNDER_CURSOR).body, "one");
  EXPECT_EQ(s.get(other, MQGMO_NONE).body, "two");

  // Released by MQGMO_UNLOCK; a second unlock finds nothing locked.
  EXPECT_EQ(s.get(holder, MQGMO_UNLOCK).rc, MQRC_NONE);
  Got again = s.get(holder, MQGMO_UNLOCK);
  EXPECT_EQ(again.cc, MQCC_WARNING);
  EXPECT_EQ(again.rc, MQRC_NO_MSG_LOCKED);
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_FIRST).body, "one");

  // Released by the holder's next locked browse, which locks the next one.
  EXPECT_EQ(s.get(holder, MQGMO_BROWSE_FIRST | MQGMO_LOCK).body, "one");
  EXPECT_EQ(s.get(holder, MQGMO_BROWSE_NEXT | MQGMO_LOCK).body, "three");
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_FIRST).body, "one");
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_NEXT).rc, MQRC_NO_MSG_AVAILABLE);

  // Released by MQCLOSE.
  closeHandle(holder);
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_FIRST).body, "one");
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_NEXT).body, "three");
  closeHandle(other);
}

TEST_F(MessageLock, TheGetUnderTheCursorTakesTheLockedMessageAndReleasesTheLock) {
  MQHOBJ holder = s.open("Q1", kBrowseAndGet);
  MQHOBJ other = s.open("Q1", kBrowseAndGet);
  EXPECT_EQ(s.get(holder, MQGMO_BROWSE_FIRST | MQGMO_LOCK).body, "one");
  EXPECT_EQ(s.get(other, MQGMO_MSG_UNDER_CURSOR).rc, MQRC_NO_MSG_UNDER_CURSOR);
  Got taken = s.get(holder, MQGMO_MSG_UNDER_CURSOR | MQGMO_SYNCPOINT);
  EXPECT_EQ(taken.body, "one");
  EXPECT_EQ(s.get(holder, MQGMO_UNLOCK).rc, MQRC_NO_MSG_LOCKED);
  // Backed out, it is a message like any other again.
  back(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.get(other, MQGMO_BROWSE_FIRST).body, "one");
  closeHandle(holder);
  closeHandle(other);
}

TEST_F(MessageLock, OptionsThatCannotGoTogetherAreRefused) {
  MQHOBJ h = s.open("Q1", kBrowseAndGet);
  for (MQLONG options : {MQGMO_LOCK, MQGMO_LOCK | MQGMO_MSG_UNDER_CURSOR, MQGMO_LOCK | MQGMO_UNLOCK,
                         MQGMO_UNLOCK | MQGMO_BROWSE_FIRST, MQGMO_UNLOCK | MQGMO_MSG_UNDER_CURSOR}) {
    Got g = s.get(h, options);
    EXPECT_EQ(g.cc, MQCC_FAILED) << options;
    EXPECT_EQ(g.rc, MQRC_OPTIONS_ERROR) << options;
  }
  closeHandle(h);
}

}  // namespace
}  // namespace cap::localqm
