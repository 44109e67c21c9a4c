#include "capview/capview.h"

#include <gtest/gtest.h>

namespace cap {
namespace {

TEST(CapviewArguments, OptionsAreChosenByTheirSecondCharacterInEitherCase) {
  struct Case {
    std::vector<std::string> args;
    ParseOutcome outcome;
    bool summary, detailed;
    std::optional<std::string> output;
    std::vector<std::string> patterns;
  } cases[] = {
      {{}, ParseOutcome::MissingArgument, false, false, {}, {}},
      // clang-format off
      {{"-s"}, ParseOutcome::Ok, false, false, {}, {"-s"}},  // the first argument is always a pattern
      {{"a", "-S", "-D"}, ParseOutcome::Ok, true, true, {}, {"a"}},
      {{"a", "-summary", "-details"}, ParseOutcome::Ok, true, true, {}, {"a"}},
      {{"a", "-oR.TXT"}, ParseOutcome::Ok, false, false, "R.TXT", {"a"}},
      {{"a", "-O:R.TXT"}, ParseOutcome::Ok, false, false, "R.TXT", {"a"}},
      {{"a", "-o:one", "-otwo"}, ParseOutcome::Ok, false, false, "two", {"a"}},  // the last one wins
      {{"a", "-o"}, ParseOutcome::InvalidFilename, false, false, {}, {"a"}},
      {{"a", "-o:"}, ParseOutcome::InvalidFilename, false, false, {}, {"a"}},
      {{"a", "-q", "-", "b", "/s", "/d"}, ParseOutcome::Ok, false, false, {}, {"a", "b", "/s", "/d"}},  // other letters ignored
      {{"a", "-dry-run", "-help"}, ParseOutcome::Ok, false, true, {}, {"a"}},  // one dash: letters as described
      {{"--help"}, ParseOutcome::Help, false, false, {}, {}},
      {{"a", "-o", "--version"}, ParseOutcome::Version, false, false, {}, {}},
      {{"a", "--summary"}, ParseOutcome::Refused, false, false, {}, {}},
      {{"a", "--help=x"}, ParseOutcome::Refused, false, false, {}, {}},
      {{"a", "--"}, ParseOutcome::Refused, false, false, {}, {}},
      // clang-format on
  };
  for (const Case& k : cases) {
    CapviewOptions o;
    std::string shown;
    for (const std::string& a : k.args) shown += a + " ";
    EXPECT_EQ(parseCapviewArguments(k.args, o), k.outcome) << shown;
    if (k.outcome != ParseOutcome::Ok) continue;
    EXPECT_EQ(o.summary, k.summary) << shown;
    EXPECT_EQ(o.detailed, k.detailed) << shown;
    EXPECT_EQ(o.outputFile, k.output) << shown;
    EXPECT_EQ(o.patterns, k.patterns) << shown;
  }
}

}  // namespace
}  // namespace cap
