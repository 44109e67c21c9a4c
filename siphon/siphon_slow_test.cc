// SIGTERM in the middle of a long drain of the built-in queue manager:
// 40,000 messages, the signal sent once a few thousand are written. siphon
// takes no further message, finishes the batch in hand and ends by the
// signal; every message is then in exactly one place, on the queue or in
// the capture folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_file.h"
#include "mq/mqmd.h"
#include "mqi/mqi.h"
#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::visibleFiles;

std::string bodyOf(const fs::path& p) {
  std::string bytes = testing::readFile(p);
  std::vector<std::uint8_t> buf(bytes.begin(), bytes.end());
  CaptureParts parts = splitCapture(MutableBytes(buf.data(), buf.size()));
  return std::string(parts.body.view().chars());
}

TEST(SiphonSignals, SigtermDuringALongDrainLeavesEachMessageExactlyOnce) {
  constexpr int kMessages = 40000;
  testing::TempDir temp{"siphon-sigterm"};
  const fs::path root = temp.path() / "qmroot";
  const fs::path queue = root / "QM1" / "Q1";
  const fs::path target = temp.path() / "target";
  fs::create_directories(queue);
  fs::create_directories(target);
  Mqmd md = defaultDescriptor();
  mdSetInt(md, md::Version, 2);
  mdSetInt(md, md::Persistence, MQPER_PERSISTENT);
  const std::string descriptor(mdView(md).chars());
  for (int i = 0; i < kMessages; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%05d", i);
    testing::writeFile(queue / name, descriptor + "message " + std::to_string(i));
  }

  testing::RunOptions o;
  o.program = testing::builtProgram("siphon");
  o.args = {"Q1", target.string()};
  o.env = {"SIPHON_QM_ROOT=" + root.string()};
  o.outputFile = (temp.path() / "output").string();
  o.inChild = [] { testing::resetTerminationSignals(); };
  pid_t pid = testing::startProgram(o);
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (visibleFiles(target).size() < 2000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGTERM);
  int status = testing::waitForProgram(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the drain ended before the signal came: " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);

  // No recovery: nothing may wait in the queue manager's work folders.
  std::map<std::string, int> seen;
  for (const fs::path& f : visibleFiles(queue)) ++seen[bodyOf(f)];
  const std::vector<fs::path> captures = visibleFiles(target);
  for (const fs::path& f : captures) ++seen[bodyOf(f)];
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMessages));
  int twice = 0;
  for (const auto& [body, count] : seen) twice += count != 1;
  EXPECT_EQ(twice, 0);
  EXPECT_LT(captures.size(), static_cast<std::size_t>(kMessages));
  const std::string out = testing::readFile(o.outputFile);
  const std::string closing = "\n" + std::to_string(captures.size()) + " Messages pulled from queue.\n";
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

}  // namespace
}  // namespace cap
