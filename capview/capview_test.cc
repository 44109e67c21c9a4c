/*
 * Checks parseCapviewArguments against tables of argument lists, each row holding the expected
 * ParseOutcome and the options that outcome should leave. Every case parses into a fresh
 * CapviewOptions, so nothing carries over from an earlier row. Fields are compared only after an
 * Ok parse, while refused rows compare the exact refusal line, newline included.
 */
#include "capview/capview.h"

#include <gtest/gtest.h>

namespace cap {
namespace {

// A one-dash option is picked by the character after the dash, in either case, so "-dry-run" sets
// detailed and "-help" is ignored; two dashes must spell the whole word.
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
    // The arguments joined with spaces label any failure, so the failing row can be found in the
    // table.
    for (const std::string& a : k.args) shown += a + " ";
    EXPECT_EQ(parseCapviewArguments(k.args, o), k.outcome) << shown;
    // For Help, Version, Refused and MissingArgument the field values of the row are not checked.
    if (k.outcome != ParseOutcome::Ok) continue;
    EXPECT_EQ(o.summary, k.summary) << shown;
    EXPECT_EQ(o.detailed, k.detailed) << shown;
    // A row with {} expects no output file at all, and for "-o:one -otwo" only the last value,
    // "two", survives.
    EXPECT_EQ(o.outputFile, k.output) << shown;
    EXPECT_EQ(o.patterns, k.patterns) << shown;
  }
}

// --body and --hex: anywhere behind the pattern, never beside -s, and
// without a value.
TEST(CapviewArguments, BodyDisplays) {
  struct Case {
    std::vector<std::string> args;
    ParseOutcome outcome;
    bool bodyText, hex;
    // The exact line the parser stores when it refuses, newline included; it is ignored for Ok
    // rows.
    const char* refusal;
  } cases[] = {
      {{"a", "--hex"}, ParseOutcome::Ok, false, true, ""},
      {{"a", "--body", "-d", "b"}, ParseOutcome::Ok, true, false, ""},
      {{"a", "--hex", "--body", "-o:R"}, ParseOutcome::Ok, true, true, ""},
      {{"a", "--hex", "-s"},
       ParseOutcome::Refused,
       false,
       false,
       "--hex cannot be used with -s (the summary report)\n"},
      {{"a", "-Summary", "--body", "--hex"},
       ParseOutcome::Refused,
       false,
       false,
       "--body cannot be used with -s (the summary report)\n"},
      {{"a", "--hex=yes"}, ParseOutcome::Refused, false, false, "Unknown option --hex=yes\n"},
      {{"a", "--Hex"}, ParseOutcome::Refused, false, false, "Unknown option --Hex\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    CapviewOptions o;
    // ASSERT_EQ returns from the whole test, so a wrong outcome stops the remaining rows instead
    // of comparing fields of an unexpected parse.
    ASSERT_EQ(parseCapviewArguments(k.args, o), k.outcome);
    if (k.outcome == ParseOutcome::Refused) {
      EXPECT_EQ(o.refusal.line, k.refusal);
      continue;
    }
    EXPECT_EQ(o.bodyText, k.bodyText);
    EXPECT_EQ(o.hex, k.hex);
  }
}

TEST(CapviewArguments, ConvertTakesAKnownCcsidAfterAnEqualsSignOnly) {
  struct Case {
    std::vector<std::string> args;
    const char* refusal;  // "" for none
    std::int32_t ccsid;
    std::size_t patterns;
  } cases[] = {
      // clang-format off
      {{"a", "--convert"},          "", 0,    1},
      {{"a", "--convert=1141"},     "", 1141, 1},
      {{"a", "-s", "--convert=037"}, "", 37,  1},
      {{"a", "--convert", "500"},   "", 0,    2},  // a value only behind "="
      {{"a", "--convert="},     "--convert=: no character set of that CCSID is known\n",     0, 0},
      {{"a", "--convert=4242"}, "--convert=4242: no character set of that CCSID is known\n", 0, 0},
      {{"a", "--convert=-2"},   "--convert=-2: no character set of that CCSID is known\n",   0, 0},
      {{"a", "--convert=ebcdic"}, "--convert=ebcdic: no character set of that CCSID is known\n", 0, 0},
      // clang-format on
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    CapviewOptions o;
    // A non-empty refusal selects the refused path; every other row must parse Ok with --convert
    // set.
    if (*k.refusal) {
      ASSERT_EQ(parseCapviewArguments(k.args, o), ParseOutcome::Refused);
      EXPECT_EQ(o.refusal.line, k.refusal);
      continue;
    }
    ASSERT_EQ(parseCapviewArguments(k.args, o), ParseOutcome::Ok);
    EXPECT_TRUE(o.convert);
    // Without "=value" the CCSID stays 0, and "037" gives 37, read as a decimal number.
    EXPECT_EQ(o.convertCcsid, k.ccsid);
    // The pattern count shows that a value after a space is not taken: "--convert 500" leaves 500
    // as a second pattern.
    EXPECT_EQ(o.patterns.size(), k.patterns);
  }
}

}  // namespace
}  // namespace cap
