/*
 * Checks loadMqApi on a path that cannot be loaded, on a library that lacks the MQ calls and on
 * the local queue manager's library. It then drives MqFunctionsApi through that library's MQCONN,
 * and through a table that carries its own hint function. Last, it compares the default structures
 * with their expected field values.
 */
#include "mqi/mq_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/temp_files.h"

namespace cap::mqi {
namespace {

TEST(MqApiLoad, ALibraryThatCannotBeLoadedIsNamed) {
  MqApiLoad load = loadMqApi("/nonexistent/libmqm_r.so");
  EXPECT_FALSE(load.api);
  EXPECT_NE(load.error.find("Unable to load MQ library /nonexistent/libmqm_r.so: "), std::string::npos) << load.error;
}

// libc.so.6 loads but exports no MQCONN, so the expected text shows that the lookup reports the
// first call it misses, MQCONN, and that call only.
TEST(MqApiLoad, ALibraryWithoutTheCallsNamesTheFirstMissingCall) {
  MqApiLoad load = loadMqApi("libc.so.6");
  EXPECT_FALSE(load.api);
  EXPECT_EQ(load.error, "MQ library libc.so.6 has no call MQCONN");
}

TEST(MqApiLoad, TheLocalQueueManagerLibraryServesEveryCall) {
  MqApiLoad load = loadMqApi(std::string(PROGRAM_DIR) + "/libmqm_r.so");
  ASSERT_TRUE(load.api) << load.error;
  EXPECT_TRUE(load.api->conn && load.api->open && load.api->get && load.api->cmit && load.api->back &&
              load.api->close && load.api->disc && load.api->put);
  // A library loaded from a file gives no hints about its reasons, even
  // when it is the local queue manager's.
  EXPECT_EQ(load.api->hint, nullptr);
}

// The calls of a table go to its functions as they are; the hint is the
// table's hint function's, and none without one.
TEST(MqFunctionsApi, PassesTheCallsThroughToTheTable) {
  testing::TempDir root{"mq-api"};
  // SIPHON_QM_ROOT points the local queue manager at an empty temporary directory, so "NOQM" has
  // no directory and MQCONN fails with MQRC_Q_MGR_NOT_AVAILABLE; the variable is unset before the
  // checks run.
  setenv("SIPHON_QM_ROOT", root.path().c_str(), 1);
  MqApiLoad load = loadMqApi(std::string(PROGRAM_DIR) + "/libmqm_r.so");
  ASSERT_TRUE(load.api) << load.error;
  MqFunctionsApi api(*load.api);
  MQCHAR name[MQ_Q_MGR_NAME_LENGTH] = "NOQM";  // no directory under the root
  MQHCONN hconn = MQHC_DEF_HCONN;
  MQLONG cc = -1, reason = -1;
  api.conn(name, &hconn, &cc, &reason);
  unsetenv("SIPHON_QM_ROOT");
  EXPECT_EQ(cc, MQCC_FAILED);
  EXPECT_EQ(reason, MQRC_Q_MGR_NOT_AVAILABLE);
  EXPECT_EQ(api.hint(MQRC_Q_MGR_NOT_AVAILABLE, "NOQM", ""), "");

  MqFunctions hinting = *load.api;
  // A lambda with no captures converts to the plain ReasonHint function pointer that the table
  // holds.
  hinting.hint = [](MQLONG r, const std::string& queueManager, const std::string& queue) {
    return std::to_string(r) + " " + queueManager + " " + queue;
  };
  EXPECT_EQ(MqFunctionsApi(hinting).hint(2085, "QM1", "Q1"), "2085 QM1 Q1");
}

TEST(MqDefaults, PublishedDefaultValues) {
  MQMD md = defaultMd();
  EXPECT_EQ(std::string(md.StrucId, 4), "MD  ");
  EXPECT_EQ(md.Version, 1);
  // The expected numbers are constants from mqi/mqi.h: MsgType 8 is MQMT_DATAGRAM, Expiry -1
  // MQEI_UNLIMITED, Encoding 546 (0x222) MQENC_NATIVE, Priority -1 MQPRI_PRIORITY_AS_Q_DEF,
  // Persistence 2 MQPER_PERSISTENCE_AS_Q_DEF and OriginalLength -1 MQOL_UNDEFINED.
  EXPECT_EQ(md.MsgType, 8);
  EXPECT_EQ(md.Expiry, -1);
  EXPECT_EQ(md.Encoding, 546);
  EXPECT_EQ(md.Priority, -1);
  EXPECT_EQ(md.Persistence, 2);
  EXPECT_EQ(md.MsgSeqNumber, 1);
  EXPECT_EQ(md.OriginalLength, -1);
  EXPECT_EQ(std::string(md.Format, 8), "        ");
  MQOD od = defaultOd();
  EXPECT_EQ(std::string(od.StrucId, 4), "OD  ");
  EXPECT_EQ(od.ObjectType, 1);
  EXPECT_EQ(std::string(od.DynamicQName, 6), std::string("AMQ.*\0", 6));
  MQGMO gmo = defaultGmo();
  EXPECT_EQ(std::string(gmo.StrucId, 4), "GMO ");
  // 3 is MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID (1 | 2).
  EXPECT_EQ(gmo.MatchOptions, 3);
  MQPMO pmo = defaultPmo();
  EXPECT_EQ(std::string(pmo.StrucId, 4), "PMO ");
  EXPECT_EQ(pmo.Timeout, -1);
}

}  // namespace
}  // namespace cap::mqi
