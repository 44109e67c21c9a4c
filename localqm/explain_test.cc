/*
 * Tests the hint text explainReason builds from the queue manager's layout when no call has
 * recorded anything, with the root fixed through SIPHON_QM_ROOT, and that the built-in API offers
 * explainReason as its hint.
 */
#include "localqm/explain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "localqm/failure.h"
#include "localqm/select_api.h"

namespace cap::localqm {
namespace {

class Explain : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SIPHON_QM_ROOT", "/srv/qm", 1);
    // Clears this thread's record, so lastWhy gives "" and every case falls through to the hints
    // built from the names.
    beginCall();  // no record of an earlier call
  }
  void TearDown() override { unsetenv("SIPHON_QM_ROOT"); }
};

// The directory the queue manager looked for, under its root, by the names
// as it reads them (48 characters, without trailing blanks; the default
// queue manager for an empty or blank name).
TEST_F(Explain, HintsNameTheDirectoryLookedFor) {
  struct Case {
    MQLONG reason;
    std::string queueManager, queue;
    std::string hint;
  };
  // The cases trace fieldName: "QM2  " trims to QM2, "   " trims to empty and so takes the default
  // QM1, fifty Qs are cut to forty-eight; a reason without a case gives "".
  const Case cases[] = {
      {MQRC_UNKNOWN_OBJECT_NAME, "", "ORDERS.IN", "no queue directory /srv/qm/QM1/ORDERS.IN; create it with mkdir"},
      {MQRC_UNKNOWN_OBJECT_NAME, "QM2  ", "ORDERS.IN   ",
       "no queue directory /srv/qm/QM2/ORDERS.IN; create it with mkdir"},
      {MQRC_UNKNOWN_OBJECT_NAME, "   ", std::string(50, 'Q'),
       "no queue directory /srv/qm/QM1/" + std::string(48, 'Q') + "; create it with mkdir"},
      {MQRC_UNKNOWN_OBJECT_NAME, "", ".hidden",
       "the queue name \".hidden\" is no directory name: empty, beginning with \".\" or holding \"/\""},
      {MQRC_UNKNOWN_OBJECT_NAME, "", "A/B",
       "the queue name \"A/B\" is no directory name: empty, beginning with \".\" or holding \"/\""},
      {MQRC_Q_MGR_NOT_AVAILABLE, "NOQM", "", "no queue manager directory /srv/qm/NOQM; create it with mkdir"},
      {MQRC_Q_MGR_NAME_ERROR, "../x", "",
       "the queue manager name \"../x\" is no directory name: empty, beginning with \".\" or holding \"/\""},
      {MQRC_NO_MSG_AVAILABLE, "", "ORDERS.IN", ""},
      {MQRC_CONNECTION_BROKEN, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reason) + " " + c.queueManager + "/" + c.queue);
    EXPECT_EQ(explainReason(c.reason, c.queueManager, c.queue), c.hint);
  }
}

TEST_F(Explain, OnlyTheBuiltInQueueManagerHints) {
  EXPECT_EQ(localMqApi().hint, &explainReason);
  // With no library named, the API that chooseMqApi picks is expected to carry a hint, as the
  // built-in one does.
  unsetenv("SIPHON_MQI_LIBRARY");
  mqi::MqApiLoad builtIn = chooseMqApi();
  ASSERT_TRUE(builtIn.api);
  EXPECT_NE(builtIn.api->hint, nullptr);
}

}  // namespace
}  // namespace cap::localqm
