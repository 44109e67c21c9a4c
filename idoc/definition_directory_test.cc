// Where the definition files are looked for: $CAPVIEW_DEFINITIONS, a build
// folder's program directory, an installed tree's share/capview/, or the
// program directory.
#include "idoc/definition_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "idoc/definition_store.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::ScopedRuntimeDir;
using testing::TempDir;
using testing::writeFile;

// Sets CAPVIEW_DEFINITIONS (nullopt unsets it) while it lives.
class ScopedDefinitionsVariable : public testing::ScopedEnvironmentVariable {
 public:
  // Binds the base class to kDefinitionsVariable, the same name definitionDirectory reads.
  explicit ScopedDefinitionsVariable(const std::optional<std::string>& value)
      : ScopedEnvironmentVariable(kDefinitionsVariable, value) {}
};

// A tree of <root>/bin/ (the program directory) and, when asked for,
// bin/capview.parser and <root>/share/capview/.
TEST(DefinitionDirectory, EachPlaceInItsTurn) {
  // ShareIsAFile writes a plain file at share/capview to check that only a directory selects the
  // installed tree.
  enum Share { NoShare, ShareDirectory, ShareIsAFile };
  struct Case {
    const char* what;
    std::optional<std::string> variable;  // "@" stands for <root>
    bool parserBesideProgram;
    Share share;
    std::string expected;  // "@" stands for <root>
  };
  // The paths are joined, not resolved: an installed tree gives @/bin/../share/capview/ exactly as
  // written.
  const Case cases[] = {
      {"nothing anywhere: the program directory", std::nullopt, false, NoShare, "@/bin/"},
      {"a build folder", std::nullopt, true, NoShare, "@/bin/"},
      {"a build folder wins over share/capview", std::nullopt, true, ShareDirectory, "@/bin/"},
      {"an installed tree", std::nullopt, false, ShareDirectory, "@/bin/../share/capview/"},
      {"share/capview that is not a directory", std::nullopt, false, ShareIsAFile, "@/bin/"},
      {"an empty variable counts as unset", "", false, ShareDirectory, "@/bin/../share/capview/"},
      {"the variable wins over everything", "@/mine/", true, ShareDirectory, "@/mine/"},
      {"the variable gets its trailing slash", "@/mine", false, NoShare, "@/mine/"},
      {"a relative directory in the variable", "defs", false, NoShare, "defs/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh temporary tree for each case, so files made for one case do not reach the next.
    TempDir temp("definition-directory");
    const std::string root = temp.path().string();
    // Only a leading '@' is replaced with the root, so "defs" stays relative and checks that the
    // variable is used as given.
    auto rooted = [&](std::string s) {
      if (s.rfind('@', 0) == 0) s.replace(0, 1, root);
      return s;
    };
    fs::create_directories(temp.path() / "bin");
    if (c.parserBesideProgram) writeFile(temp.path() / "bin" / "capview.parser", "");
    if (c.share == ShareDirectory) fs::create_directories(temp.path() / "share" / "capview");
    if (c.share == ShareIsAFile) writeFile(temp.path() / "share" / "capview", "");
    // Set after the tree is built and scoped to this iteration, so no case inherits another's
    // variable.
    ScopedDefinitionsVariable variable(c.variable ? std::optional<std::string>(rooted(*c.variable)) : std::nullopt);
    // The program directory ends in '/', as definitionDirectory needs for plain concatenation.
    EXPECT_EQ(definitionDirectory(root + "/bin/"), rooted(c.expected));
  }
}

// An installed program's store reads its definitions from share/capview/,
// and says so when one is missing.
TEST(DefinitionDirectory, TheStoreSearchesTheChosenDirectory) {
  TempDir temp("definition-directory");
  ScopedRuntimeDir lockDirectory(temp.path().string());
  // Unset, so a variable in the test's own environment cannot override the share/capview choice.
  ScopedDefinitionsVariable variable(std::nullopt);
  fs::create_directories(temp.path() / "bin");
  // Writing this file makes share/capview/ a directory, so the installed-tree rule applies, and
  // supplies a default file that defines only T1.
  writeFile(temp.path() / "share" / "capview" / "capview.parser",
            "BEGIN_SEGMENT_SECTION\nBEGIN_IDOC T1\nBEGIN_SEGMENT S1\nEND_SEGMENT\nEND_IDOC\nEND_SEGMENT_SECTION\n");
  StringSink out, console, error;
  Report report(out, console, error);
  ParseContext ctx;
  ctx.report = &report;
  DefinitionStore store(temp.path().string() + "/bin/");
  const std::string share = temp.path().string() + "/bin/../share/capview/";
  EXPECT_EQ(store.definitionDirectory(), share);
  // Arming makes the first load read capview.parser, which yields T1.
  store.armSearchPaths();
  const IdocDef* def = store.loadSegmentDefinition(ctx, "T1");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->name, "T1");
  // The first load used up the default file, so T2 tries only <dir>T2.parser and
  // <dir>../Resources/T2.parser, and each failure writes one console line and nothing to the error
  // stream.
  EXPECT_EQ(store.loadSegmentDefinition(ctx, "T2"), nullptr);
  EXPECT_EQ(console.text,
            "Unable to open " + share + "T2.parser\nUnable to open " + share + "../Resources/T2.parser\n");
  EXPECT_EQ(error.text, "");
}

}  // namespace
}  // namespace cap
