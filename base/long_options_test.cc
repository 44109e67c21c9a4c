/*
 * Table-driven tests of the long-option reader and of the one-letter checks in
 * base/command_line.h. Each case names the arguments, the outcome, the option found, the value and
 * where the scan resumes. Refusal tests check the exact standard-output line and standard-error
 * hint. The help, version and refusal writers are run into StringSink objects, whose collected
 * text is compared whole. The letter tests check which one-dash arguments refuseLetterOption
 * serves and which it refuses. They also check that readWholeNumber accepts a sign and digits only
 * within the range of a long.
 */
#include "base/long_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/command_line.h"

namespace cap {
namespace {

// One option of each kind of value, as the programs will declare theirs.
constexpr LongOption kTable[] = {
    {"dry-run", OptionValue::None, "", "Take nothing"},
    {"move-to", OptionValue::Required, "QUEUE", "Move the messages"},
    {"convert", OptionValue::Optional, "CCSID", "Convert text"},
};

TEST(LongOptions, ReadTable) {
  using V = std::vector<std::string>;
  using R = LongOptionRead;
  // An empty optional stands for no value at all, which is kept apart from an empty string:
  // "--dry-run" has none, "--dry-run=" has "".
  const std::optional<std::string> none;
  struct Case {
    const char* what;
    V args;
    R::Outcome outcome;
    const char* option;  // the option named, nullptr for none
    std::optional<std::string> value;
    // Every case starts at index 0, so only a required value taken from the next argument moves
    // this to 1.
    std::size_t next;  // where the scan goes on from (the index of the last argument read)
  } cases[] = {
      // clang-format off
      {"no value",                                   V{"--dry-run"},              R::Ok,              "dry-run", none,      0},
      {"a value to an option that takes none",       V{"--dry-run=yes"},          R::UnexpectedValue, "dry-run", "yes",     0},
      {"an empty value is a value too",              V{"--dry-run="},             R::UnexpectedValue, "dry-run", "",        0},
      {"no abbreviation",                            V{"--dry"},                  R::Unknown,         nullptr,   none,      0},
      {"letter case counts",                         V{"--DRY-RUN"},              R::Unknown,         nullptr,   none,      0},
      {"a longer name is another name",              V{"--dry-runs"},             R::Unknown,         nullptr,   none,      0},
      {"-- alone names nothing",                     V{"--"},                     R::Unknown,         nullptr,   none,      0},
      {"no name in front of =",                      V{"--=x"},                   R::Unknown,         nullptr,   none,      0},
      {"a required value behind =",                  V{"--move-to=Q2"},           R::Ok,              "move-to", "Q2",      0},
      {"only the first = divides",                   V{"--move-to=a=b"},          R::Ok,              "move-to", "a=b",     0},
      {"a required value may be empty behind =",     V{"--move-to="},             R::Ok,              "move-to", "",        0},
      {"a required value as the next argument",      V{"--move-to", "Q2", "x"},   R::Ok,              "move-to", "Q2",      1},
      {"an empty next argument is a value",          V{"--move-to", ""},          R::Ok,              "move-to", "",        1},
      {"a required value missing at the end",        V{"--move-to"},              R::MissingValue,    "move-to", none,      0},
      {"an option is never the value",               V{"--move-to", "-x"},        R::MissingValue,    "move-to", none,      0},
      {"nor a long option",                          V{"--move-to", "--dry-run"}, R::MissingValue,    "move-to", none,      0},
      {"an optional value left out",                 V{"--convert"},              R::Ok,              "convert", none,      0},
      {"an optional value behind =",                 V{"--convert=500"},          R::Ok,              "convert", "500",     0},
      {"an optional value never the next argument",  V{"--convert", "500"},       R::Ok,              "convert", none,      0},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t i = 0;
    const R r = readLongOption(kTable, c.args, i);
    EXPECT_EQ(r.outcome, c.outcome);
    // An unknown name leaves the option pointer null; every other outcome, refusals included,
    // points at the table entry.
    if (c.option) {
      ASSERT_NE(r.option, nullptr);
      EXPECT_EQ(r.option->name, c.option);
    } else {
      EXPECT_EQ(r.option, nullptr);
    }
    // Comparing the optionals also compares their presence, so a missing value and an empty one
    // cannot be mistaken for each other.
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(i, c.next);
  }
}

TEST(LongOptions, ReadFromTheMiddleOfACommandLine) {
  const std::vector<std::string> args{"Q1", "--move-to", "Q2", "-x"};
  // The scan starts at "--move-to" (index 1). "Q2" is taken and the index moves to 2, so the
  // caller goes on with "-x".
  std::size_t i = 1;
  const LongOptionRead r = readLongOption(kTable, args, i);
  EXPECT_EQ(r.outcome, LongOptionRead::Ok);
  EXPECT_EQ(r.value, "Q2");
  EXPECT_EQ(i, 2u);
}

TEST(LongOptions, RefusalsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
    const char* hint;
  } cases[] = {
      {{"--dry"}, "Unknown option --dry\n", ""},
      {{"--dry-run=yes"}, "Unknown option --dry-run=yes\n", "--dry-run takes no value\n"},
      {{"--move-to"}, "Missing value for --move-to\n", "write it as --move-to=QUEUE\n"},
  };
  for (const Case& c : cases) {
    std::size_t i = 0;
    // The argument is passed as typed, so the line shows "--dry-run=yes" whole while the hint
    // names only "--dry-run".
    const Refusal r = refusalOf(readLongOption(kTable, c.args, i), c.args[0]);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.hint, c.hint);
  }
}

TEST(LongOptions, HelpAndVersionAnswerWhereverTheyStand) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    InfoRequest request;
  } cases[] = {
      {V{}, InfoRequest::None},
      {V{"--help"}, InfoRequest::Help},
      {V{"Q1", "-z", "--help"}, InfoRequest::Help},
      {V{"Q1", "--version", "--help"}, InfoRequest::Version},
      {V{"Q1", "--help=x"}, InfoRequest::None},  // refused by the scan
      {V{"Q1", "-help"}, InfoRequest::None},
      {V{"Q1", "--HELP"}, InfoRequest::None},
      {V{"Q1", "-o--version"}, InfoRequest::None},  // a value, not an argument of its own
  };
  // Each argument must equal "--help" or "--version" exactly. In {"Q1", "--version", "--help"} the
  // version wins because it stands first.
  for (const Case& c : cases) EXPECT_EQ(infoRequest(c.args), c.request) << ::testing::PrintToString(c.args);
}

TEST(LongOptions, AOneDashArgumentMaySpellALongOption) {
  struct Case {
    const char* arg;
    bool spells;
  } cases[] = {
      {"-dry-run", true}, {"-DRY-run", true}, {"-move-to=Q", true}, {"-convert", true}, {"-convert=", true},
      {"-d", false},      {"-dry", false},    {"--dry-run", false}, {"-", false},       {"dry-run", false},
  };
  // "-dry" is false because names match whole; "-DRY-run" is true because letter case is ignored
  // here, unlike readLongOption.
  for (const Case& c : cases) EXPECT_EQ(spellsLongOption(kTable, c.arg), c.spells) << c.arg;
}

TEST(LongOptions, HelpLinesShowEachOptionInOneColumn) {
  // The widest spelling, "--convert[=CCSID]", has 17 characters, so each option is padded to 19
  // and every help text starts nine blanks further in.
  EXPECT_EQ(longOptionHelp(kTable),
            "         --dry-run          Take nothing\n"
            "         --move-to=QUEUE    Move the messages\n"
            "         --convert[=CCSID]  Convert text\n");
}

// The usage text of a program in its pieces: the line in front of
// "Syntax:" is written only when an argument is missing.
constexpr const char* kUsage[] = {"Required parameter missing\n", "\nSyntax:  prog Name [-a]", "\n         -a  All",
                                  "\n"};

TEST(LongOptions, HelpWritesTheUsageFromItsSyntaxLineOnThenTheLongOptions) {
  StringSink console;
  const LongOption table[] = {kHelpOption, kVersionOption};
  // The first piece of kUsage holds no "Syntax:" and is skipped. The pieces from "\nSyntax:" on
  // come out as they are, followed by the two option lines.
  writeHelp(console, kUsage, table);
  EXPECT_EQ(console.text,
            "\nSyntax:  prog Name [-a]\n"
            "         -a  All\n"
            "         --help     Write this text and end\n"
            "         --version  Write the program's version and end\n");
}

TEST(LongOptions, ARefusalWritesItsLineTheSyntaxAndItsHint) {
  StringSink console, error;
  // The refusal line and the syntax pieces go to the console, while the hint alone goes to the
  // error sink.
  writeRefusal(console, error, Refusal{"Unknown option -all\n", std::string(kOneDashHint)}, kUsage);
  EXPECT_EQ(console.text, "Unknown option -all\n\nSyntax:  prog Name [-a]\n         -a  All\n");
  EXPECT_EQ(error.text, "long options begin with --\n");
}

TEST(LongOptions, VersionIsTheProgramAndTheBuildsVersion) {
  StringSink console;
  writeVersion(console, "prog");
  // The version is compared against programVersion() rather than a fixed string, because the build
  // sets it through CAP_VERSION.
  EXPECT_EQ(console.text, std::string("prog ") + programVersion() + "\n");
  // Three numbers with dots between them.
  const std::string v = programVersion();
  // Each character that is not a dot must be a digit, and exactly two dots must appear.
  int dots = 0;
  for (char ch : v) {
    if (ch == '.')
      ++dots;
    else
      EXPECT_TRUE(ch >= '0' && ch <= '9') << v;
  }
  EXPECT_EQ(dots, 2) << v;
}

// The one-letter side: letters a program serves, and what it refuses.
TEST(LetterOptions, RefusedLettersAndLongOptionsWithOneDash) {
  constexpr LetterOption letters[] = {{'c', true}, {'d', false}, {'m', true}};
  struct Case {
    const char* arg;
    const char* line;  // nullptr: served
    bool hint;
  } cases[] = {
      // clang-format off
      {"-d",          nullptr,                          false},
      {"-D",          nullptr,                          false},
      {"-c5",         nullptr,                          false},
      {"-c:abc",      nullptr,                          false},  // the value is the letter's business
      {"-mQM1",       nullptr,                          false},
      {"-m",          nullptr,                          false},
      {"-z",          "Unknown option -z\n",            false},
      {"-",           "Unknown option -\n",             false},
      {"-zap",        "Unknown option -zap\n",          true},
      {"-dx",         "Unknown option -dx\n",           true},   // -d takes no value
      {"-d:",         "Unknown option -d:\n",           true},
      {"-dry-run",    "Unknown option -dry-run\n",      true},
      {"-move-to=Q2", "Unknown option -move-to=Q2\n",   true},   // not -m with "ove-to=Q2"
      {"-Convert",    "Unknown option -Convert\n",      true},   // not -c with "onvert"
      {"-mover-to=Q2", "Unknown option -mover-to=Q2\n", true},  // a misspelt long option: not -m
      {"-count=5",    "Unknown option -count=5\n",      true},   // not -c with "ount=5"
      {"-m:QM=1",     nullptr,                          false},  // after ":" the value is the letter's
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // An empty optional means the letter is served. A refusal's hint is either empty or the
    // one-dash hint, as the case's flag says.
    const std::optional<Refusal> r = refuseLetterOption(letters, kTable, c.arg);
    if (!c.line) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->line, c.line);
    EXPECT_EQ(r->hint, c.hint ? "long options begin with --\n" : "");
  }
}

TEST(LetterOptions, AWholeNumberIsASignAndDigitsWithinALong) {
  struct Case {
    const char* text;
    bool whole;
    long number;
  } cases[] = {
      // clang-format off
      {"0", true, 0},       {"12", true, 12},   {"-5", true, -5},    {"+7", true, 7},     {"0012", true, 12},
      {"9223372036854775807", true, 9223372036854775807L},
      {"-9223372036854775808", true, -9223372036854775807L - 1},
      {"", false, 0},       {"+", false, 0},    {"-", false, 0},     {"abc", false, 0},   {"12x", false, 0},
      {" 12", false, 0},    {"12 ", false, 0},  {"+-5", false, 0},   {"-+5", false, 0},   {"0x10", false, 0},
      {"1e3", false, 0},    {"9223372036854775808", false, 0},      {"-9223372036854775809", false, 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    // 4711 marks the output as untouched: a refused text must leave `n` as it was, and an accepted
    // one overwrites it.
    long n = 4711;
    EXPECT_EQ(readWholeNumber(c.text, n), c.whole) << c.text;
    EXPECT_EQ(n, c.whole ? c.number : 4711) << c.text;  // untouched when refused
  }
}

}  // namespace
}  // namespace cap
