// The definition cache, the search for definition files, the versioned
// fallback, the engine's log and the per-user share lock (with a second
// process where the lock is about processes).
#include "idoc/definition_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/process.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

using testing::ScopedRuntimeDir;
using testing::TempDir;
using testing::writeFile;

std::string definitionFile(const std::string& name) {
  return "BEGIN_SEGMENT_SECTION\nBEGIN_IDOC " + name +
         "\nBEGIN_SEGMENT S\nEND_SEGMENT\nEND_IDOC\nEND_SEGMENT_SECTION\n";
}

std::unique_ptr<IdocDef> definition(const std::string& name, std::int32_t flags = 0) {
  auto def = std::make_unique<IdocDef>();
  def->name = name;
  def->flags = flags;
  return def;
}

std::string shareLockName() { return platform::effectiveUserName() + "IDOCSHARE.SEM"; }

// Whether another process can take the lock file at `path` right now.
bool otherProcessCanLock(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    platform::FileHandle file;
    platform::openLockFile(path, file).ignore();
    _exit(platform::tryLock(file) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process that takes the lock file at `path` and holds it, for
// `holdMs` milliseconds or (with -1) until this object ends.
class LockHolder {
 public:
  LockHolder(const std::string& path, int holdMs) {
    if (pipe(ready_) != 0 || pipe(stop_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready_[0]);
      close(stop_[1]);
      platform::FileHandle file;
      platform::openLockFile(path, file).ignore();
      char c = platform::tryLock(file) ? 'y' : 'n';
      if (write(ready_[1], &c, 1) != 1) _exit(2);
      if (holdMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        platform::unlock(file);
      }
      while (read(stop_[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready_[1]);
    close(stop_[0]);
    char c = 0;
    holding_ = read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  ~LockHolder() {
    close(stop_[1]);
    close(ready_[0]);
    waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return holding_; }

 private:
  int ready_[2] = {-1, -1};
  int stop_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A program directory bin/ beside a Resources/ directory, the share lock's
// file in a directory of the test's own, and a fresh store.
class DefinitionsTest : public ::testing::Test {
 protected:
  DefinitionsTest() : report(out, console, error) {
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "Resources");
    ctx.report = &report;
  }

  std::string lockPath() const { return (dir.path() / shareLockName()).string(); }
  std::string unableToOpen(const std::string& path) const { return "Unable to open " + bin + path + "\n"; }
  // The two files of a candidate that exists nowhere.
  std::string unableToOpenBoth(const std::string& name) const {
    return unableToOpen(name + ".parser") + unableToOpen("../Resources/" + name + ".parser");
  }

  TempDir dir;
  ScopedRuntimeDir runtimeDir{dir.path().string()};
  const std::string bin = (dir.path() / "bin").string() + "/";
  StringSink out, console, error;
  Report report;
  ParseContext ctx;
  DefinitionStore store{bin};
};

TEST(EngineLog, ErrorsAlwaysGoToStandardErrorTraceOnlyWhenSwitchedOn) {
  StringSink out, console, error;
  Report report(out, console, error);
  ParseContext ctx;
  ctx.report = &report;
  engineLog(ctx, kLogError, "parseMessage failed with error %d.\n", 1000);
  engineLog(ctx, kLogTrace, "parseSection(%s)\n", "TYPEA05");
  EXPECT_EQ(error.text, "parseMessage failed with error 1000.\n");
  EXPECT_EQ(console.text, "");
  ctx.trace = true;
  const std::string longPath(3000, 'p');
  engineLog(ctx, kLogTrace, "parseGroup(%s,%s,%d)\n", "E2EDKA1", longPath.c_str(), -1);
  EXPECT_EQ(console.text, "parseGroup(E2EDKA1," + longPath + ",-1)\n");
  EXPECT_EQ(out.text, "");
}

TEST_F(DefinitionsTest, ExactLookupIsCaseSensitiveAndTheEarliestDefinitionStays) {
  store.append(definition("EDI_DC40", 1));
  store.append(definition("EDI_DC40", 2));  // not appended: the name is cached
  store.append(definition("ORDERS05"));
  EXPECT_EQ(store.cachedCount(), 2u);
  ctx.error = 1010;  // an exact lookup leaves the code alone
  struct Case {
    std::string name;
    const char* found;
  } cases[] = {
      {"EDI_DC40", "EDI_DC40"},
      {"edi_dc40", nullptr},
      {"EDI_DC4", nullptr},
      {"EDI_DC40 ", nullptr},
      // clang-format off
      {std::string("EDI_DC40\0junk", 13), "EDI_DC40"},  // a name ends at a zero byte
      {"ORDERS05", "ORDERS05"},
      // clang-format on
  };
  for (const Case& c : cases) {
    const IdocDef* def = store.findSegmentDefinition(ctx, c.name, false);
    if (c.found) {
      ASSERT_NE(def, nullptr) << c.name;
      EXPECT_EQ(def->name, c.found);
    } else {
      EXPECT_EQ(def, nullptr) << c.name;
    }
  }
  EXPECT_EQ(store.findSegmentDefinition(ctx, "EDI_DC40", false)->flags, 1);
  EXPECT_EQ(ctx.error, 1010);
  EXPECT_EQ(console.text, "");
}

// The default file, then <dir>NAME.parser, then <dir>../Resources/NAME.parser;
// every file that cannot be opened is reported on standard output, never
// in the report.
TEST_F(DefinitionsTest, SearchOrderDefaultFileProgramDirectoryResources) {
  struct Case {
    const char* place;  // where the definition of TYPEA05 lies
    bool found;
    std::string console;
  } cases[] = {
      {"bin/capview.parser", true, ""},
      {"bin/TYPEA05.parser", true, unableToOpen("capview.parser")},
      {"Resources/TYPEA05.parser", true, unableToOpen("capview.parser") + unableToOpen("TYPEA05.parser")},
      {nullptr, false, unableToOpen("capview.parser") + unableToOpenBoth("TYPEA05")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place ? c.place : "nowhere");
    for (const char* sub : {"bin", "Resources"}) {
      fs::remove_all(dir.path() / sub);
      fs::create_directories(dir.path() / sub);
    }
    if (c.place) writeFile(dir.path() / c.place, definitionFile("TYPEA05"));
    DefinitionStore fresh(bin);
    StringSink reportFile, con, err;
    Report toFile(reportFile, con, err);
    ParseContext pc;
    pc.report = &toFile;
    fresh.armSearchPaths();
    const IdocDef* def = fresh.loadSegmentDefinition(pc, "TYPEA05");
    EXPECT_EQ(def != nullptr, c.found);
    EXPECT_EQ(pc.error, c.found ? 0 : 1010);
    EXPECT_EQ(con.text, c.console);
    EXPECT_EQ(reportFile.text, "");
    EXPECT_EQ(err.text, "");
  }
}

// The first load of a parse disarms the default file, whatever it finds;
// the next parse arms it again. A default file that opens with a line this
// reader does not know shows each time it is read.
TEST_F(DefinitionsTest, DefaultFileIsReadOncePerParse) {
  writeFile(dir.path() / "bin/capview.parser", "MARK\n" + definitionFile("TYPEA"));
  writeFile(dir.path() / "bin/TYPEB.parser", definitionFile("TYPEB"));

  store.armSearchPaths();
  EXPECT_NE(store.loadSegmentDefinition(ctx, "TYPEB"), nullptr);
  EXPECT_EQ(console.text, "Unexspected token 'MARK'\n");
  EXPECT_NE(store.exactLookup("TYPEA"), nullptr);

  console.text.clear();
  EXPECT_EQ(store.loadSegmentDefinition(ctx, "TYPEC"), nullptr);
  EXPECT_EQ(console.text, unableToOpenBoth("TYPEC"));

  console.text.clear();
  store.armSearchPaths();  // the next parse
  EXPECT_EQ(store.loadSegmentDefinition(ctx, "TYPEC"), nullptr);
  EXPECT_EQ(console.text, "Unexspected token 'MARK'\n" + unableToOpenBoth("TYPEC"));
  EXPECT_EQ(store.cachedCount(), 2u);  // TYPEA read twice, cached once
  EXPECT_EQ(ctx.error, 1010);
}

TEST_F(DefinitionsTest, WhatCannotBeOpenedIsReportedAndPassedOver) {
  fs::create_directories(dir.path() / "bin/TYPEX.parser");  // a directory
  writeFile(dir.path() / "Resources/TYPEX.parser", definitionFile("TYPEX"));
  EXPECT_NE(store.loadSegmentDefinition(ctx, "TYPEX"), nullptr);
  EXPECT_EQ(console.text, unableToOpen("TYPEX.parser"));
  EXPECT_EQ(ctx.error, 0);

  // Paths longer than the platform can name are not opened.
  console.text.clear();
  const std::string longName(5000, 'L');
  EXPECT_EQ(store.loadSegmentDefinition(ctx, longName), nullptr);
  EXPECT_EQ(console.text, unableToOpenBoth(longName));
  EXPECT_EQ(ctx.error, 1010);
}

TEST_F(DefinitionsTest, NamesThatClimbOutOfTheDefinitionDirectoriesAreNeverOpened) {
  // The IDoc type comes from the message; "../" in it must not reach a file
  // outside bin/ and Resources/.
  writeFile(dir.path() / "outside.parser", definitionFile("../outside"));
  writeFile(dir.path() / "Resources/sub/TYPEN.parser", definitionFile("sub/TYPEN"));
  for (const char* name : {"../outside", "sub/../../outside", ".."}) {
    console.text.clear();
    EXPECT_EQ(store.loadSegmentDefinition(ctx, name), nullptr) << name;
    EXPECT_EQ(console.text, unableToOpenBoth(name)) << name;
    EXPECT_EQ(ctx.error, 1010) << name;
  }
  // A name with a "/" that stays inside is looked up below the directories.
  console.text.clear();
  EXPECT_NE(store.loadSegmentDefinition(ctx, "sub/TYPEN"), nullptr);
  EXPECT_EQ(console.text, unableToOpen("sub/TYPEN.parser"));
}

TEST_F(DefinitionsTest, FailedLoadLeavesATraceNote) {
  ctx.trace = true;
  EXPECT_EQ(store.loadSegmentDefinition(ctx, "TYPEZ"), nullptr);
  EXPECT_EQ(console.text, unableToOpenBoth("TYPEZ") + "loadSegmentDefinition(TYPEZ) error=1010\n");
}

// Earlier versions newest first, each from the cache or its files, then the
// bare base name from the cache only. The lines on standard output show
// which candidates were loaded from files.
TEST_F(DefinitionsTest, VersionedFallback) {
  struct Case {
    const char* name;
    std::vector<std::string> cached;
    std::vector<std::string> files;   // definitions in bin/NAME.parser
    std::vector<std::string> loaded;  // candidates tried in files, in order
    const char* found;
  } cases[] = {
      {"TYPEA05", {"TYPEA03"}, {}, {"TYPEA04"}, "TYPEA03"},
      {"TYPEA05", {}, {"TYPEA02"}, {"TYPEA04", "TYPEA03"}, "TYPEA02"},
      {"TYPEA05", {"TYPEA"}, {}, {"TYPEA04", "TYPEA03", "TYPEA02", "TYPEA01", "TYPEA00"}, "TYPEA"},
      {"TYPEA05", {}, {"TYPEA"}, {"TYPEA04", "TYPEA03", "TYPEA02", "TYPEA01", "TYPEA00"}, nullptr},
      {"TYPEA10", {"TYPEA08"}, {}, {"TYPEA09"}, "TYPEA08"},
      {"TYPEB3", {"TYPEB"}, {}, {"TYPEB2", "TYPEB1", "TYPEB0"}, "TYPEB"},
      {"TYPEE1", {"TYPEE0"}, {}, {}, "TYPEE0"},
      {"TYPEC00", {"TYPEC"}, {}, {}, "TYPEC"},
      {"TYPEC00", {}, {"TYPEC"}, {}, nullptr},
      {"TYPED", {}, {}, {"TYPED"}, nullptr},
      {"A7", {}, {}, {"A7"}, nullptr},
      {"AB", {"A"}, {}, {"AB"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    fs::create_directories(root.path() / "bin");
    for (const std::string& f : c.files) writeFile(root.path() / "bin" / (f + ".parser"), definitionFile(f));
    const std::string programDir = (root.path() / "bin").string() + "/";
    DefinitionStore fresh(programDir);
    for (const std::string& n : c.cached) fresh.append(definition(n));
    StringSink o, con, err;
    Report r(o, con, err);
    ParseContext pc;
    pc.report = &r;
    pc.error = 1001;
    const IdocDef* def = fresh.findSegmentDefinition(pc, c.name, true);
    if (c.found) {
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->name, c.found);
    } else {
      EXPECT_EQ(def, nullptr);
    }
    EXPECT_EQ(pc.error, 0);
    std::string expected;
    for (const std::string& n : c.loaded) {
      expected += "Unable to open " + programDir + n + ".parser\n";
      expected += "Unable to open " + programDir + "../Resources/" + n + ".parser\n";
    }
    EXPECT_EQ(con.text, expected);
    // Every nested lock request was released with the outer one.
    EXPECT_TRUE(otherProcessCanLock(lockPath()));
  }
}

TEST(ShareLockFile, LivesInTheUsersRuntimeDirectoryElseTmp) {
  TempDir owned;
  TempDir foreign;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(foreign.path().c_str(), 65534, 65534), 0);
  }
  writeFile(owned.path() / "file", "");
  struct Case {
    std::optional<std::string> runtimeDir;
    std::string path;
  } cases[] = {
      {std::nullopt, "/tmp/aliceIDOCSHARE.SEM"},
      {"", "/tmp/aliceIDOCSHARE.SEM"},
      {owned.path().string(), owned.path().string() + "/aliceIDOCSHARE.SEM"},
      {owned.path().string() + "/", owned.path().string() + "/aliceIDOCSHARE.SEM"},
      {(owned.path() / "file").string(), "/tmp/aliceIDOCSHARE.SEM"},
      {(owned.path() / "missing").string(), "/tmp/aliceIDOCSHARE.SEM"},
      {foreign.path().string(), root ? "/tmp/aliceIDOCSHARE.SEM" : foreign.path().string() + "/aliceIDOCSHARE.SEM"},
  };
  for (const Case& c : cases) {
    ScopedRuntimeDir runtimeDir(c.runtimeDir);
    EXPECT_EQ(platform::lockFilePath("aliceIDOCSHARE.SEM"), c.path) << c.runtimeDir.value_or("(unset)");
  }
}

// A lock file that is a symbolic link, another user's file or no file at
// all is never used: the lock request says so on standard output and work
// goes on; the next request tries again.
TEST_F(DefinitionsTest, UnsafeLockFileIsNeverUsed) {
  const fs::path elsewhere = dir.path() / "elsewhere";
  struct Case {
    const char* what;
    void (*plant)(const fs::path& lock, const fs::path& target);
  } cases[] = {
      {"dangling symbolic link",
       [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); }},
      {"symbolic link to the user's file",
       [](const fs::path& lock, const fs::path& target) {
         writeFile(target, "keep");
         fs::create_symlink(target, lock);
       }},
      {"another user's file",
       [](const fs::path& lock, const fs::path&) {
         writeFile(lock, "keep");
         if (chown(lock.c_str(), 65534, 65534) != 0) std::abort();
       }},
      {"directory", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
  };
  const std::string message = "Unable to CreateMutex(" + shareLockName() + ")\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's file" && geteuid() != 0) continue;  // needs chown
    std::error_code ec;
    fs::remove_all(lockPath(), ec);
    fs::remove(elsewhere, ec);
    c.plant(lockPath(), elsewhere);
    const bool targetExisted = fs::exists(elsewhere);

    DefinitionStore fresh(bin);
    fresh.append(definition("EDI_DC40"));
    console.text.clear();
    EXPECT_NE(fresh.findSegmentDefinition(ctx, "EDI_DC40", false), nullptr);
    EXPECT_NE(fresh.findSegmentDefinition(ctx, "EDI_DC40", false), nullptr);
    EXPECT_EQ(console.text, message + message);
    // A file load asks twice: around the reading, and for the lookup after.
    console.text.clear();
    writeFile(dir.path() / "bin/TYPEB.parser", definitionFile("TYPEB"));
    EXPECT_NE(fresh.loadParserFile(ctx, "TYPEB", bin + "TYPEB.parser"), nullptr);
    EXPECT_EQ(console.text, message + message);
    EXPECT_EQ(fs::exists(elsewhere), targetExisted);  // nothing created through the link
    if (targetExisted) {
      EXPECT_EQ(fs::file_size(elsewhere), 4u);  // nor written
    }

    // Once the name is free, the next request makes and uses a file of its
    // own.
    fs::remove_all(lockPath());
    console.text.clear();
    ShareLock lock;
    lock.lock(report);
    EXPECT_EQ(console.text, "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockPath())));
    EXPECT_FALSE(otherProcessCanLock(lockPath()));
    lock.unlock();
    EXPECT_TRUE(otherProcessCanLock(lockPath()));
  }
}

TEST_F(DefinitionsTest, ShareLockIsReentrantWithinTheProcess) {
  ShareLock lock;
  lock.unlock();  // a release without a lock request is ignored
  lock.lock(report);
  lock.lock(report);
  lock.unlock();
  EXPECT_FALSE(otherProcessCanLock(lockPath()));
  lock.unlock();
  EXPECT_TRUE(otherProcessCanLock(lockPath()));
  lock.unlock();
  EXPECT_TRUE(otherProcessCanLock(lockPath()));
  struct stat st;
  ASSERT_EQ(stat(lockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(console.text, "");
}

// Another process holds the lock and never lets go: a lookup waits for it
// as long as the lock's wait, then goes on without it, silently.
TEST_F(DefinitionsTest, LookupWaitsForAnotherProcessAtMostTheLocksWait) {
  DefinitionStore waiting(bin, std::chrono::milliseconds(300));
  waiting.append(definition("EDI_DC40"));
  LockHolder other(lockPath(), -1);
  ASSERT_TRUE(other.holding());
  const auto start = std::chrono::steady_clock::now();
  const IdocDef* def = waiting.findSegmentDefinition(ctx, "EDI_DC40", false);
  const double waited = secondsSince(start);
  EXPECT_NE(def, nullptr);
  EXPECT_GE(waited, 0.29);
  EXPECT_LT(waited, 5.0);
  EXPECT_EQ(console.text, "");
}

// Another process lets go after a tenth of a second: the lookup goes on
// then, long before its wait is over.
TEST_F(DefinitionsTest, LookupGoesOnAsSoonAsTheOtherProcessLetsGo) {
  DefinitionStore waiting(bin, std::chrono::milliseconds(10000));
  waiting.append(definition("EDI_DC40"));
  LockHolder other(lockPath(), 100);
  ASSERT_TRUE(other.holding());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(waiting.findSegmentDefinition(ctx, "EDI_DC40", false), nullptr);
  const double waited = secondsSince(start);
  EXPECT_GE(waited, 0.05);
  EXPECT_LT(waited, 5.0);
}

}  // namespace
}  // namespace cap
