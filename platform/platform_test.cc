#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/durable.h"
#include "platform/files.h"
#include "platform/patterns.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/unnamed_file.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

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

// Inside or not is told by device and inode on the way up, so that a
// link, a "..", a name not made yet or a sibling whose name begins like
// the directory's cannot mislead it.
TEST_F(PlatformFiles, AFolderIsWithinADirectoryByWhatItIsNotByItsName) {
  fs::create_directories(dir + "/root/QM1/Q1");
  fs::create_directories(dir + "/root2");
  fs::create_directories(dir + "/elsewhere");
  fs::create_directory_symlink(dir + "/root/QM1", dir + "/elsewhere/qm");
  fs::create_directory_symlink("../root", dir + "/elsewhere/relative");
  touch("root/QM1/file");
  std::optional<FileInfo> root = fileInfo(dir + "/root", Links::Follow);
  ASSERT_TRUE(root);
  struct Case {
    std::string folder;
    bool within;
  } cases[] = {
      {dir + "/root", true},
      {dir + "/root/QM1/Q1", true},
      {dir + "/root/QM1/Q1/", true},
      {dir + "/root/QM1/Q1/not/made/yet", true},
      {dir + "/root/QM1/file/below", true},  // nearest folder that exists: QM1
      {dir + "/elsewhere/qm/Q1", true},
      {dir + "/elsewhere/relative", true},
      {dir + "/elsewhere/qm/..", true},  // ".." of where the link leads: the root
      {dir + "/elsewhere/qm/../..", false},
      {dir + "/root2", false},
      {dir + "/root2/new", false},
      {dir + "/elsewhere", false},
      {dir, false},
      {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWithinDirectory(c.folder, root->identity), c.within) << c.folder;
}

TEST_F(PlatformFiles, TheFolderOfAFileIsWhereItsLinksLead) {
  fs::create_directories(dir + "/a/b");
  fs::create_symlink(dir + "/a/b/target", dir + "/absolute");
  fs::create_symlink("a/b/next", dir + "/relative");
  fs::create_symlink("../final", dir + "/a/b/next");  // a chain, ending at a name not made yet
  EXPECT_EQ(folderOfFile(dir + "/absolute"), dir + "/a/b");
  EXPECT_EQ(folderOfFile(dir + "/relative"), dir + "/a/b/..");
  EXPECT_EQ(folderOfFile(dir + "/plain"), dir);
  EXPECT_EQ(folderOfFile("plain"), ".");
  EXPECT_EQ(folderOfFile("/plain"), "/");
}

// What a killed writer leaves, and only that, is removed: the exact shape
// ".NAME.PID.N.tmp", a regular file with one link (or a second one that is
// NAME), its lock free.
TEST_F(PlatformFiles, OnlyAbandonedTemporariesAreRemoved) {
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {".ONE.CAP.123.0.tmp", true},
      {".x.1.22.tmp", true},
      {".a.b.c.99.3.tmp", true},
      {".ONE.CAP.123.0.tmp.keep", false},
      {"ONE.CAP.123.0.tmp", false},   // not hidden
      {"..123.0.tmp", false},         // no name
      {".ONE.CAP.123.tmp", false},    // one number
      {".ONE.CAP.12a.0.tmp", false},  // not digits
      {".ONE.CAP.123.0.TMP", false},
      {".ONE.CAP..0.tmp", false},
      {".seq", false},
  };
  for (const Case& c : cases) touch(c.name, "bytes");
  // Held by a live writer: its lock is taken (by another open file).
  touch(".HELD.CAP.7.0.tmp", "live");
  int held = open((dir + "/.HELD.CAP.7.0.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // Of the right shape but not a regular file of its own: a link (to a
  // file elsewhere that must stay), a second link of a file, a folder, a
  // FIFO.
  touch("victim", "victim");
  fs::create_symlink(dir + "/victim", dir + "/.LINK.CAP.1.0.tmp");
  touch("linked", "two names");
  fs::create_hard_link(dir + "/linked", dir + "/.HARD.CAP.1.0.tmp");
  fs::create_directory(dir + "/.DIR.CAP.1.0.tmp");
  ASSERT_EQ(mkfifo((dir + "/.FIFO.CAP.1.0.tmp").c_str(), 0600), 0);
  // A second link that is the file's own final name: a writer killed
  // after naming the file and before removing the hidden name.
  touch("NAMED.CAP", "named");
  fs::create_hard_link(dir + "/NAMED.CAP", dir + "/.NAMED.CAP.4.0.tmp");

  ASSERT_TRUE(removeAbandonedTemporaries(dir).ok());
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir + "/" + c.name), c.removed) << c.name;
  for (const char* kept : {".HELD.CAP.7.0.tmp", "victim", ".LINK.CAP.1.0.tmp", ".HARD.CAP.1.0.tmp", "linked",
                           ".DIR.CAP.1.0.tmp", ".FIFO.CAP.1.0.tmp"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir + "/" + kept))) << kept;
  EXPECT_EQ(testing::readFile(dir + "/victim"), "victim");
  EXPECT_FALSE(fs::exists(dir + "/.NAMED.CAP.4.0.tmp"));
  EXPECT_EQ(testing::readFile(dir + "/NAMED.CAP"), "named");
  close(held);
  // Its writer gone, the lock is free: the next look removes it.
  ASSERT_TRUE(removeAbandonedTemporaries(dir).ok());
  EXPECT_FALSE(fs::exists(dir + "/.HELD.CAP.7.0.tmp"));
}

// A file is read whole whatever its size, around the first read's size
// (16 KB) and the limit.
TEST_F(PlatformFiles, AFileIsReadWholeUpToTheLimit) {
  struct Case {
    std::size_t size;
    std::size_t limit;
    bool fits;
  } cases[] = {
      {0, 100, true},         {1, 100, true},         {100, 100, true},       {101, 100, false},
      {16383, 1 << 20, true}, {16384, 1 << 20, true}, {16385, 1 << 20, true}, {100000, 1 << 20, true},
      {16384, 16384, true},   {16385, 16384, false},  {40000, 30000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    std::string content(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>('a' + i % 23);
    touch("f", content);
    FileHandle file;
    ASSERT_TRUE(openForReading(dir + "/f", file).ok());
    std::vector<std::uint8_t> out;
    Status s = readAll(file, c.limit, out);
    if (!c.fits) {
      EXPECT_EQ(s.code(), EFBIG);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.text();
    EXPECT_EQ(std::string(out.begin(), out.end()), content);
  }
}

// A file written before it has a name: nothing shows under a name until it
// is named; a name that is taken is left alone; a file given up leaves
// nothing. The same without unnamed files, where a hidden name stands
// meanwhile and goes once the file is named or given up.
TEST_F(PlatformFiles, AnUnnamedFileAppearsOnlyWhenNamed) {
  for (bool hiddenWay : {false, true}) {
    SCOPED_TRACE(hiddenWay ? "hidden names" : "unnamed files");
    fs::remove_all(dir);
    fs::create_directory(dir);
    UnnamedFile::pretendNoUnnamedFiles(hiddenWay);
    Directory folder;
    ASSERT_TRUE(openDirectory(dir, folder).ok());
    UnnamedFile kept, dropped;
    ASSERT_TRUE(UnnamedFile::create(folder, "capture", kept).ok());
    ASSERT_TRUE(UnnamedFile::create(folder, "capture", dropped).ok());
    EXPECT_EQ(kept.hidden(), hiddenWay);
    ASSERT_TRUE(kept.write({ByteView::of("MD"), ByteView::of(""), ByteView::of("body")}).ok());
    ASSERT_TRUE(dropped.write({ByteView::of("lost")}).ok());
    kept.stamp(FileTime{994081545, 0});
    std::size_t before = static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    EXPECT_EQ(before, hiddenWay ? 2u : 0u);
    touch("TAKEN.CAP", "older");
    EXPECT_TRUE(kept.giveName("TAKEN.CAP").alreadyExists());
    EXPECT_EQ(testing::readFile(dir + "/TAKEN.CAP"), "older");
    ASSERT_TRUE(kept.giveName("NEW.CAP").ok());
    dropped.discard();
    UnnamedFile::pretendNoUnnamedFiles(false);
    EXPECT_EQ(testing::readFile(dir + "/NEW.CAP"), "MDbody");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/NEW.CAP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 994081545);
    EXPECT_EQ(st.st_nlink, 1u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NEW.CAP", "TAKEN.CAP"}));
  }
}

// A file replaced leaves nothing beside it; one that cannot be written in
// its folder is named with the system's reason before anything is made.
TEST_F(PlatformFiles, AReplacedFileLeavesNoTemporaryBehind) {
  touch("ONE.CAP", "old");
  ASSERT_TRUE(replaceFile(dir + "/ONE.CAP", {ByteView::of(std::string("new"))}, std::nullopt).ok());
  EXPECT_EQ(testing::readFile(dir + "/ONE.CAP"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  std::string checked;
  EXPECT_TRUE(checkCanReplace(dir + "/ONE.CAP", checked).ok());
  EXPECT_EQ(checked, dir);
  EXPECT_TRUE(checkCanCreateIn(dir).ok());
  EXPECT_EQ(checkCanReplace(dir, checked).code(), EISDIR);
  EXPECT_EQ(checked, dir);
  EXPECT_EQ(checkCanReplace(dir + "/ONE.CAP/x", checked).code(), ENOTDIR);
  EXPECT_EQ(checked, dir + "/ONE.CAP");
  EXPECT_EQ(checkCanCreateIn(dir + "/missing").code(), ENOENT);
  EXPECT_TRUE(checkCanReplace("/dev/null", checked).ok());
  EXPECT_EQ(checked, "/dev/null");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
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
