#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/patterns.h"
#include "platform/process.h"
#include "tests/temp_files.h"

namespace cap::platform {
namespace {

namespace fs = std::filesystem;

TEST(Platform, WildcardMatchHasOnlyStarAndQuestionMark) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      // clang-format off
      {"*.CAP", "417-0001.CAP", true},  {"*.CAP", "417-0001.cap", false}, {"?.cap", "a.cap", true},
      {"?.cap", "ab.cap", false},       {"*", ".hidden", true},            {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},       {"[ab].cap", "a.cap", false},      {"[ab].cap", "[ab].cap", true},
      {"x\\y", "x\\y", true},           {"", "", true},                    {"**", "anything", true},
      // clang-format on
  };
  for (const Case& k : cases) EXPECT_EQ(wildcardMatch(k.pattern, k.name), k.match) << k.pattern << " " << k.name;
}

TEST(Platform, DirectoryPrefixEndsInASlash) {
  EXPECT_EQ(directoryPrefix("DATA/*.CAP"), "DATA/");
  EXPECT_EQ(directoryPrefix("/var/x/a*.cap"), "/var/x/");
  EXPECT_EQ(directoryPrefix("A\\B/*.CAP"), "A\\B/");  // a backslash is a name character
  EXPECT_EQ(directoryPrefix("*.CAP"), currentDirectory() + "/");
}

class PlatformFiles : public ::testing::Test {
 protected:
  void touch(const std::string& name, const std::string& content = "") {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
  }
  testing::TempDir temp{"platform-test"};
  std::string dir = temp.path().string();
};

TEST_F(PlatformFiles, MatchesComeInByteWiseOrder) {
  for (const char* n : {"b.cap", "B.cap", "a.cap", "a.cap.bak", "\xc3\xa9.cap", "_.cap"}) touch(n);
  std::vector<std::string> want = {"B.cap", "_.cap", "a.cap", "b.cap", "\xc3\xa9.cap"};
  EXPECT_EQ(expandPattern(dir + "/*.cap"), want);
  EXPECT_EQ(expandPattern(dir + "/a.cap"), std::vector<std::string>{"a.cap"});
  EXPECT_TRUE(expandPattern(dir + "/none*").empty());
  EXPECT_TRUE(expandPattern(dir + "/").empty());
  EXPECT_TRUE(expandPattern(dir + "/no/such/*").empty());
}

TEST_F(PlatformFiles, OnlyRegularFilesCanBeRead) {
  touch("file", std::string("ab\0c", 4));
  fs::create_directory(dir + "/sub");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  FileData f = readWholeFile(dir + "/file");
  ASSERT_EQ(f.status, FileData::Ok);
  EXPECT_EQ(std::string(ByteView(f.bytes.get(), f.size).chars()), std::string("ab\0c", 4));
  EXPECT_EQ(readWholeFile(dir + "/sub").status, FileData::CannotOpen);
  EXPECT_EQ(readWholeFile(dir + "/fifo").status, FileData::CannotOpen);
  EXPECT_EQ(readWholeFile(dir + "/missing").status, FileData::CannotOpen);
}

TEST(Platform, ProgramDirectoryIsTheExecutablesDirectory) {
  std::string d = programDirectory();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '/');
  EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path().string() + "/", d);
}

TEST(Platform, EnvironmentNamesIgnoreLetterCase) {
  setenv("CAPVIEW_TEST_VALUE", "upper", 1);
  EXPECT_EQ(environmentValue("capview_test_value"), "upper");
  setenv("capview_test_value", "lower", 1);
  EXPECT_EQ(environmentValue("capview_test_value"), "lower");
  unsetenv("CAPVIEW_TEST_VALUE");
  unsetenv("capview_test_value");
  EXPECT_FALSE(environmentValue("capview_test_value").has_value());
}

}  // namespace
}  // namespace cap::platform
