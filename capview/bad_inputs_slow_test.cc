// A folder of 200,000 capture files handed to capview: every file is
// reported, and memory grows only with the list of names. capview runs as a
// real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::runProgram;
using testing::RunResult;

// 200,000 files take little more memory per file than their names.
TEST(BadInputs, AFolderOf200000Files) {
  testing::TempDir temp{"bad-inputs"};
  const std::string dir = temp.path().string();
  auto capview = [&](const std::string& pattern) {
    RunOptions o;
    o.program = testing::builtProgram("capview");
    o.args = {pattern};
    o.workDir = dir;
    // The share lock's file stays inside the test's directory.
    o.env = {"XDG_RUNTIME_DIR=" + dir};
    return runProgram(o);
  };
  // The names are links to a few files of five bytes (a file system allows
  // some 65,000 links to one file: ext4 65,000): to capview each is a file
  // of its own, and making and removing a name costs no inode and no data
  // block (on a file system that discards freed blocks at once, freeing
  // 200,000 of them takes minutes).
  constexpr int kLinksPerFile = 50000;
  auto fill = [&](const std::string& sub, int count) {
    fs::create_directory(fs::path(dir) / sub);
    std::string first;
    for (int i = 0; i < count; ++i) {
      const std::string p = dir + "/" + sub + "/" + std::to_string(1000000 + i) + ".cap";
      if (i % kLinksPerFile == 0) {
        first = p;
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << p;
        ASSERT_EQ(write(fd, "Hello", 5), 5);
        close(fd);
      } else {
        ASSERT_EQ(link(first.c_str(), p.c_str()), 0) << p;
      }
    }
  };
  fill("few", 2000);
  fill("many", 200000);
  RunResult few = capview("./few/*.cap");
  RunResult many = capview("./many/*.cap");
  ASSERT_EQ(many.exitCode, 0);
  EXPECT_EQ(many.err, "");
  const std::string last = "Processing ./many/1199999.cap\nUnknown Message Type:  'Hello'\n";
  ASSERT_GE(many.out.size(), last.size());
  EXPECT_EQ(many.out.substr(many.out.size() - last.size()), last);
  // Each name is about 12 bytes; allow 512 bytes per extra file for the
  // string, the list and the allocator.
  const long growthKb = many.maxRssKb - few.maxRssKb;
  EXPECT_LT(growthKb, 198000L * 512 / 1024)
      << "peak memory " << few.maxRssKb << " kB for 2,000 files, " << many.maxRssKb << " kB for 200,000";
}

}  // namespace
}  // namespace cap
