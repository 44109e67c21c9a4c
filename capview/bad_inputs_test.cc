// Bad files and folders handed to capview, as a user in a hurry or a hostile
// queue would hand them over: each gets a clear message, the run goes on,
// and nothing else is disturbed. capview runs as a real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

const std::string kBanner = "Capview Jul  2 2001\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The user that an unprivileged child runs as when the tests run as root.
constexpr uid_t kNobody = 65534;

class BadInputs : public ::testing::Test {
 protected:
  RunResult capview(std::vector<std::string> args, std::function<void()> inChild = {}) {
    RunOptions o;
    o.program = testing::builtProgram("capview");
    o.args = std::move(args);
    o.workDir = dir;
    o.inChild = std::move(inChild);
    // The share lock's file stays inside the test's directory.
    o.env = {"XDG_RUNTIME_DIR=" + dir, "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0"};
    return runProgram(o);
  }

  testing::TempDir temp{"bad-inputs"};
  std::string dir = temp.path().string();
};

TEST_F(BadInputs, EachBadFileGetsAClearMessageAndTheRunGoesOn) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes ./x in the directory
    std::string out;                            // after the banner and "Processing ./x"
    std::string err;
  };
  const std::string descriptor = "MD  " + std::string(360, '\0');
  const Case cases[] = {
      // clang-format off
      {"an empty file", [](const fs::path& p) { testing::writeFile(p, ""); }, "Unknown Message Type:  ''\n", ""},
      {"one byte", [](const fs::path& p) { testing::writeFile(p, "A"); }, "Unknown Message Type:  'A'\n", ""},
      {"MD and ten bytes", [](const fs::path& p) { testing::writeFile(p, "MD0123456789"); },
       // clang-format on
       "Unknown Message Type:  'MD0123456789'\n", ""},
      {"a descriptor with no body", [&](const fs::path& p) { testing::writeFile(p, descriptor); },
       "Unknown Message Type:  ''\n", ""},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "Unable to open ./x\n",
       "Unable to open ./x: Is a directory\n"},
      {"a FIFO, which must not block", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "Unable to open ./x\n", "Unable to open ./x: not a regular file (a FIFO)\n"},
      {"a dangling symbolic link", [](const fs::path& p) { fs::create_symlink("no-such-file", p); },
       "Unable to open ./x\n", "Unable to open ./x: No such file or directory\n"},
      {"a symbolic link to itself", [](const fs::path& p) { fs::create_symlink("x", p); }, "Unable to open ./x\n",
       "Unable to open ./x: Too many levels of symbolic links\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fs::path(dir) / "x");
    c.make(fs::path(dir) / "x");
    // A good file behind the bad one shows that the run goes on.
    testing::writeFile(fs::path(dir) / "y", "Hello");
    RunResult r = capview({"./x", "./y"});
    EXPECT_EQ(r.out, kBanner + "Processing ./x\n" + c.out + "Processing ./y\nUnknown Message Type:  'Hello'\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
  }
}

TEST_F(BadInputs, NamesWithSpacesNewlinesAndBytesThatAreNotUtf8) {
  const std::vector<std::string> names = {"a b.cap", "line\nbreak.cap", "latin\xe9\xff.cap"};
  for (const std::string& name : names) testing::writeFile(fs::path(dir) / name, "Hello");
  RunResult r = capview({"./*.cap"});
  // Byte-wise order: "a b", "latin\xe9", "line\n".
  std::string expected = kBanner;
  for (const std::string& name : {names[0], names[2], names[1]})
    expected += "Processing ./" + name + "\nUnknown Message Type:  'Hello'\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(BadInputs, APatternOf5000Characters) {
  const std::string pattern = "./" + std::string(4998, 'p');
  RunResult r = capview({pattern});
  EXPECT_EQ(r.out, kBanner + "Processing " + pattern + "\nUnable to open " + pattern + "\n");
  EXPECT_EQ(r.err, "Unable to open " + pattern + ": File name too long\n");
  EXPECT_EQ(r.exitCode, 0);
}

// Run as root, the file is read by an unprivileged child instead.
TEST_F(BadInputs, AnUnreadableFile) {
  testing::writeFile(fs::path(dir) / "x", "Hello");
  ASSERT_EQ(chmod((fs::path(dir) / "x").c_str(), 0), 0);
  std::function<void()> unprivileged;
  if (geteuid() == 0) {
    // The directory and the program must stay reachable for that user.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    unprivileged = [] {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    };
  }
  RunResult r = capview({"./x"}, unprivileged);
  ASSERT_NE(r.exitCode, 125) << "could not become an unprivileged user";
  EXPECT_EQ(r.out, kBanner + "Processing ./x\nUnable to open ./x\n");
  EXPECT_EQ(r.err, "Unable to open ./x: Permission denied\n");
  EXPECT_EQ(r.exitCode, 0);
}

// A sparse file of a terabyte: no buffer can be had for it. The file is
// skipped with "Unable to read" on standard error, and the run goes on.
TEST_F(BadInputs, AFileThatCannotBeHeldInMemory) {
  const fs::path huge = fs::path(dir) / "huge.cap";
  {
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0);
    close(fd);
  }
  testing::writeFile(fs::path(dir) / "y", "Hello");
  std::function<void()> limit;
  if (!kSanitized) {
    // An address-space limit makes sure, whatever the machine's memory.
    limit = [] {
      rlimit r{std::size_t{2} << 30, std::size_t{2} << 30};
      setrlimit(RLIMIT_AS, &r);
    };
  }
  RunResult r = capview({"./huge.cap", "./y"}, limit);
  EXPECT_EQ(r.out, kBanner + "Processing ./huge.cap\nProcessing ./y\nUnknown Message Type:  'Hello'\n");
  EXPECT_EQ(r.err, "Unable to read ./huge.cap\n");
  EXPECT_EQ(r.exitCode, 0);
}

// `capview ... | head -1`: the closed pipe ends capview through the default
// SIGPIPE, quietly.
TEST_F(BadInputs, OutputIntoAClosedPipe) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<item><n>" + std::to_string(i) + "</n></item>";
  testing::writeFile(fs::path(dir) / "big.cap", text);
  RunOptions o;
  o.program = testing::builtProgram("capview");
  o.args = {"./big.cap", "./big.cap", "./big.cap"};
  o.workDir = dir;
  o.env = {"XDG_RUNTIME_DIR=" + dir};
  o.closeOutputAfter = kBanner.size();
  RunResult r = runProgram(o);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace cap
