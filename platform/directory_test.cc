#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap::platform {
namespace {

namespace stdfs = std::filesystem;

// A folder holding one name of each kind, and a target outside it that
// the links point at.
class DirectoryAt : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(dir() / "folder");
    stdfs::create_directories(outside());
    cap::testing::writeFile(dir() / "file", "a file");
    cap::testing::writeFile(outside() / "target", "outside");
    stdfs::create_symlink(outside() / "target", dir() / "link-to-file");
    stdfs::create_symlink(outside(), dir() / "link-to-folder");
    stdfs::create_symlink(outside() / "nothing", dir() / "dangling");
    ASSERT_EQ(mkfifo((dir() / "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(openDirectory(dir().string(), d).ok());
  }
  stdfs::path dir() const { return temp.path() / "d"; }
  stdfs::path outside() const { return temp.path() / "outside"; }

  cap::testing::TempDir temp{"platform-directory"};
  Directory d;
};

// Each kind of name opened as a file and as a folder: only a regular file
// and a folder open, no link is followed, no FIFO holds the call up.
TEST_F(DirectoryAt, OnlyTheRightKindOpensAndNoLinkIsFollowed) {
  struct Case {
    const char* name;
    int asFile;    // errno of openFileAt (Read), 0 when it opens
    int asFolder;  // errno of openDirectoryAt without following links
    FileKind kind;
  };
  const Case cases[] = {
      {"file", 0, ENOTDIR, FileKind::Regular},
      {"folder", EINVAL, 0, FileKind::Directory},
      {"link-to-file", ELOOP, ELOOP, FileKind::SymbolicLink},
      {"link-to-folder", ELOOP, ELOOP, FileKind::SymbolicLink},
      {"dangling", ELOOP, ELOOP, FileKind::SymbolicLink},
      {"fifo", EINVAL, ENOTDIR, FileKind::Fifo},
  };
  std::vector<DirEntry> entries;
  ASSERT_TRUE(listDirectory(d, entries).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle f;
    EXPECT_EQ(openFileAt(d, c.name, Access::Read, f).code(), c.asFile);
    EXPECT_EQ(openFileAt(d, c.name, Access::OpenOrCreate, f).code(), c.asFile);
    Directory sub;
    EXPECT_EQ(openDirectoryAt(d, c.name, Links::DoNotFollow, sub).code(), c.asFolder);
    std::optional<FileInfo> info = fileInfoAt(d, c.name);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, c.kind);
    auto e = std::find_if(entries.begin(), entries.end(), [&](const DirEntry& x) { return x.name == c.name; });
    ASSERT_NE(e, entries.end());
    EXPECT_EQ(e->kind, c.kind);
  }
  // A link a person made to a folder is followed only when asked.
  Directory linked;
  EXPECT_TRUE(openDirectoryAt(d, "link-to-folder", Links::Follow, linked).ok());
  EXPECT_FALSE(stdfs::exists(outside() / "nothing")) << "created through the dangling link";
  EXPECT_EQ(cap::testing::readFile(outside() / "target"), "outside");
}

// Creating, renaming and removing act on the name itself: a link under
// the name is taken, replaced or removed as a name, never followed.
TEST_F(DirectoryAt, NamesAreCreatedRenamedAndRemovedWithoutFollowingLinks) {
  FileHandle f;
  EXPECT_EQ(createFileAt(d, "dangling", 0600, f).code(), EEXIST);
  EXPECT_EQ(createFileAt(d, "link-to-file", 0600, f).code(), EEXIST);
  EXPECT_TRUE(createFileAt(d, "new", 0600, f).ok());
  EXPECT_EQ(renameAt(d, "new", d, "link-to-file", Replace::No).code(), EEXIST);
  EXPECT_TRUE(renameAt(d, "new", d, "link-to-file", Replace::Yes).ok());
  EXPECT_TRUE(removeFileAt(d, "link-to-folder").ok());
  EXPECT_TRUE(removeFileAt(d, "gone already").ok());
  EXPECT_TRUE(makeDirectoryAt(d, "made").ok());
  EXPECT_TRUE(makeDirectoryAt(d, "made").ok()) << "a name that is there counts as made";
  EXPECT_TRUE(removeDirectoryAt(d, "made").ok());
  EXPECT_EQ(cap::testing::readFile(outside() / "target"), "outside");
  EXPECT_TRUE(stdfs::exists(outside()));
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(dir() / "link-to-file")));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir() / "link-to-folder")));
}

}  // namespace
}  // namespace cap::platform
