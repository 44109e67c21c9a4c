// The C test client, an MQ application of its own, run against the shared
// library found through LD_LIBRARY_PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/run_program.h"
#include "tests/temp_files.h"

namespace cap::localqm {
namespace {

TEST(MqTestClient, RunsAgainstTheSharedLibrary) {
  cap::testing::TempDir root("localqm-client");
  std::filesystem::create_directories(root.path() / "QM1" / "CLIENT.Q");
  cap::testing::RunOptions run;
  run.program = std::string(PROGRAM_DIR) + "/mq_test_client";
  run.args = {"CLIENT.Q"};
  run.env = {"SIPHON_QM_ROOT=" + root.path().string(), std::string("LD_LIBRARY_PATH=") + PROGRAM_DIR};
  cap::testing::RunResult r = cap::testing::runProgram(run);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace cap::localqm
