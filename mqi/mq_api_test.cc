#include "mqi/mq_api.h"

#include <gtest/gtest.h>

#include <string>

namespace cap::mqi {
namespace {

TEST(MqApiLoad, ALibraryThatCannotBeLoadedIsNamed) {
  MqApiLoad load = loadMqApi("/nonexistent/libmqm_r.so");
  EXPECT_FALSE(load.api);
  EXPECT_NE(load.error.find("Unable to load MQ library /nonexistent/libmqm_r.so: "), std::string::npos)
      << load.error;
}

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

TEST(MqDefaults, PublishedDefaultValues) {
  MQMD md = defaultMd();
  EXPECT_EQ(std::string(md.StrucId, 4), "MD  ");
  EXPECT_EQ(md.Version, 1);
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
  EXPECT_EQ(gmo.MatchOptions, 3);
  MQPMO pmo = defaultPmo();
  EXPECT_EQ(std::string(pmo.StrucId, 4), "PMO ");
  EXPECT_EQ(pmo.Timeout, -1);
}

}  // namespace
}  // namespace cap::mqi
