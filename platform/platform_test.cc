#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/patterns.h"
#include "platform/process.h"
#include "platform/terminal.h"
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
  EXPECT_EQ(f.why, "");
  // Each failure says why, in the system's words or by the kind of file.
  fs::create_symlink("loop", dir + "/loop");
  const struct {
    const char* name;
    const char* why;
  } failures[] = {
      {"sub", "Is a directory"},
      {"fifo", "not a regular file (a FIFO)"},
      {"missing", "No such file or directory"},
      {"file/below", "Not a directory"},
      {"loop", "Too many levels of symbolic links"},
  };
  for (const auto& c : failures) {
    FileData failed = readWholeFile(dir + "/" + c.name);
    EXPECT_EQ(failed.status, FileData::CannotOpen) << c.name;
    EXPECT_EQ(failed.why, c.why) << c.name;
  }
  EXPECT_EQ(readWholeFile("/dev/null").why, "not a regular file (a character device)");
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

TEST(Platform, TheLocalesCharacterSetIsTheFirstOfThreeVariablesThatIsSet) {
  using V = std::optional<std::string>;
  const struct {
    V all, ctype, lang;
    TerminalCharset expected;
  } cases[] = {
      {std::nullopt, std::nullopt, "C.UTF-8", TerminalCharset::Utf8},
      {std::nullopt, std::nullopt, "de_DE.ISO-8859-1", TerminalCharset::Other},
      {"", "", "en_US.utf8", TerminalCharset::Utf8},  // empty counts as not set
      {"C", std::nullopt, "C.UTF-8", TerminalCharset::Other},
      {std::nullopt, "en_US.UTF-8", "C", TerminalCharset::Utf8},
      {"POSIX", "en_US.UTF-8", "C.UTF-8", TerminalCharset::Other},
      {std::nullopt, std::nullopt, std::nullopt, TerminalCharset::Other},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironmentVariable all("LC_ALL", c.all), ctype("LC_CTYPE", c.ctype), lang("LANG", c.lang);
    EXPECT_EQ(localeCharset(), c.expected)
        << c.all.value_or("-") << " " << c.ctype.value_or("-") << " " << c.lang.value_or("-");
  }
}

TEST(Platform, OnlyAStreamOnATerminalIsATerminalsStream) {
  testing::ScopedEnvironmentVariable all("LC_ALL", std::nullopt), ctype("LC_CTYPE", std::nullopt),
      lang("LANG", "C.UTF-8");
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  std::FILE* file = std::tmpfile();
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  std::FILE* pipe = fdopen(pipeEnds[1], "w");
  EXPECT_EQ(terminalCharsetOf(terminal), TerminalCharset::Utf8);
  EXPECT_EQ(terminalCharsetOf(file), std::nullopt);
  EXPECT_EQ(terminalCharsetOf(pipe), std::nullopt);
  std::fclose(terminal);
  std::fclose(file);
  std::fclose(pipe);
  close(pipeEnds[0]);
  close(master);
}

}  // namespace
}  // namespace cap::platform
