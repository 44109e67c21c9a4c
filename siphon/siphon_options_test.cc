/*
 * Feeds argument vectors to parseSiphonArguments and checks the SiphonParse result it returns
 * together with the SiphonOptions it fills. One table checks the option fields left behind on Ok.
 * Another checks the refusal line and hint that come with Refused. A smaller test covers --body
 * and --hex beside -f. Every row parses into a freshly built SiphonOptions, so no row can see
 * flags left by an earlier one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "siphon/siphon.h"

namespace cap {
namespace {

// One row of the scan table: the arguments, the result expected, and the fields expected
// afterwards; the fields are compared only when the result is Ok.
struct OptionCase {
  const char* what;
  std::vector<std::string> args;
  SiphonParse outcome;
  // An empty optional means no directory was set at all, which differs from an empty string: the
  // "-t with no value" row expects "" because -t never takes the next argument.
  std::optional<std::string> targetDir;
  // Filled by -o or -n, from the text behind the letter or colon or else from the next argument; a
  // missing value, a value beginning with "-" or an empty value after the colon makes the result
  // InvalidFilename.
  std::optional<std::string> outputFile;
  std::string queueManager;
  // Kept exactly as parsed, negatives included: the "-c:-5" row expects -5, not 0. -f sets 1 only
  // as it is scanned, so "-f -c:0" ends at 0 while "-c:0 -f" ends at 1.
  long countLimit;
  // descriptor is true in every row except "-m -x": there -m does not swallow "-x" as its value,
  // and -x clears descriptor.
  bool format, descriptor, detailed, browse;
};

// --body and --hex go with -f, before or behind it.
TEST(SiphonOptions, BodyDisplaysWithAFormattedReport) {
  using V = std::vector<std::string>;
  // Every row includes -f, so format is expected true throughout and only bodyText and hex vary;
  // the last row shows both flags surviving -d and -c:0 between them.
  struct Case {
    V args;
    bool bodyText, hex;
  } cases[] = {
      {V{"Q1", "-f"}, false, false},
      {V{"Q1", "--hex", "-f"}, false, true},
      {V{"Q1", "-f", "--body"}, true, false},
      {V{"Q1", "--body", "-f", "-d", "--hex", "-c:0"}, true, true},
  };
  for (const Case& c : cases) {
    // Prints the argument vector so a failing row can be told apart from the others.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    SiphonOptions o;
    // An ASSERT failure returns from the whole test function, so the rows after a failing one are
    // not run.
    ASSERT_EQ(parseSiphonArguments(c.args, o), SiphonParse::Ok);
    EXPECT_TRUE(o.format);
    EXPECT_EQ(o.bodyText, c.bodyText);
    EXPECT_EQ(o.hex, c.hex);
  }
}

// The option scan: "-" only, value behind the letter or a colon, the
// next-argument rule for -c, -m, -o and -n, -t exactly as given.
TEST(SiphonOptions, ScanTable) {
  using V = std::vector<std::string>;
  // An empty optional used in the rows below to mean "left unset".
  const std::optional<std::string> none;
  // Worked row: in "Q1", "-c", "12", "T", -c has nothing behind it, so "12" is taken as the count
  // and "T" then becomes the directory. In "-c+7", "-c", "0012", the last -c wins, giving 12.
  const OptionCase cases[] = {
      // clang-format off
      // what                                   args                                  outcome                 dir          out           qm      count  f      md     d      b
      {"only a queue name",                     V{"Q1"},                              SiphonParse::Ok,        none,        none,         "",     0,     false, true,  false, false},
      {"a directory, a second one ignored",     V{"Q1", "/t/a", "/t/b"},              SiphonParse::Ok,        "/t/a",      none,         "",     0,     false, true,  false, false},
      {"-c:3 before the directory",             V{"Q1", "-c:3", "T"},                 SiphonParse::Ok,        "T",         none,         "",     3,     false, true,  false, false},
      {"-c5 and -C:7: the last counts",         V{"Q1", "-c5", "-C:7"},               SiphonParse::Ok,        none,        none,         "",     7,     false, true,  false, false},
      {"-c takes the next argument",            V{"Q1", "-c", "12", "T"},             SiphonParse::Ok,        "T",         none,         "",     12,    false, true,  false, false},
      {"-c0 is no limit",                       V{"Q1", "-c0"},                       SiphonParse::Ok,        none,        none,         "",     0,     false, true,  false, false},
      {"-c:-5: negative is no limit",           V{"Q1", "-c:-5"},                     SiphonParse::Ok,        none,        none,         "",     -5,    false, true,  false, false},
      {"-c+7 and leading zeros",                V{"Q1", "-c+7", "-c", "0012"},        SiphonParse::Ok,        none,        none,         "",     12,    false, true,  false, false},
      {"-c: takes the next argument",           V{"Q1", "-c:", "3"},                  SiphonParse::Ok,        none,        none,         "",     3,     false, true,  false, false},
      {"-f sets a count of one",                V{"Q1", "-f"},                        SiphonParse::Ok,        none,        none,         "",     1,     true,  true,  false, false},
      {"-f -c:0 reports every message",         V{"Q1", "-f", "-c:0"},                SiphonParse::Ok,        none,        none,         "",     0,     true,  true,  false, false},
      {"-c:0 -f reports one",                   V{"Q1", "-c:0", "-f"},                SiphonParse::Ok,        none,        none,         "",     1,     true,  true,  false, false},
      {"-f -o REPORT.TXT: next argument",       V{"Q1", "-f", "-o", "REPORT.TXT"},    SiphonParse::Ok,        none,        "REPORT.TXT", "",     1,     true,  true,  false, false},
      {"-o:ONE.CAP with -c",                    V{"Q1", "-o:ONE.CAP", "-c:5"},        SiphonParse::Ok,        none,        "ONE.CAP",    "",     5,     false, true,  false, false},
      {"-n is -o",                              V{"Q1", "-nA.CAP"},                   SiphonParse::Ok,        none,        "A.CAP",      "",     0,     false, true,  false, false},
      {"-o takes a path beginning with /",      V{"Q1", "-o", "/tmp/A.CAP"},          SiphonParse::Ok,        none,        "/tmp/A.CAP", "",     0,     false, true,  false, false},
      {"-o with no value",                      V{"Q1", "-o"},                        SiphonParse::InvalidFilename, none,  none,         "",     0,     false, true,  false, false},
      {"-o followed by an option",              V{"Q1", "-o", "-x"},                  SiphonParse::InvalidFilename, none,  none,         "",     0,     false, true,  false, false},
      {"-o: with nothing behind the colon",     V{"Q1", "-o:"},                       SiphonParse::InvalidFilename, none,  none,         "",     0,     false, true,  false, false},
      {"-m -x: -m stays empty, -x counts",      V{"Q1", "-m", "-x"},                  SiphonParse::Ok,        none,        none,         "",     0,     false, false, false, false},
      {"-m QM2 and -mQM3: the last counts",     V{"Q1", "-m", "QM2", "-MQM3"},        SiphonParse::Ok,        none,        none,         "QM3",  0,     false, true,  false, false},
      {"-t with no value: no next argument",    V{"Q1", "-t", "/t/x"},                SiphonParse::Ok,        "",          none,         "",     0,     false, true,  false, false},
      {"-t overrides a directory before it",    V{"Q1", "/t/a", "-t/t/b"},            SiphonParse::Ok,        "/t/b",      none,         "",     0,     false, true,  false, false},
      {"-d and -b, letters in either case",     V{"Q1", "-D", "-B"},                  SiphonParse::Ok,        none,        none,         "",     0,     false, true,  true,  true},
      {"the queue name is never an option",     V{"-x"},                              SiphonParse::Ok,        none,        none,         "",     0,     false, true,  false, false},
      {"no argument",                           V{},                                  SiphonParse::MissingArgument, none,  none,         "",     0,     false, true,  false, false},
      {"--help as the first argument",          V{"--help"},                          SiphonParse::Help,      none,        none,         "",     0,     false, true,  false, false},
      {"--version behind a refused option",     V{"Q1", "-z", "--version"},           SiphonParse::Version,   none,        none,         "",     0,     false, true,  false, false},
      {"the first of --version and --help",     V{"Q1", "--version", "--help"},       SiphonParse::Version,   none,        none,         "",     0,     false, true,  false, false},
      // clang-format on
  };
  for (const OptionCase& c : cases) {
    // The row's description identifies a failure better than its arguments would.
    SCOPED_TRACE(c.what);
    SiphonOptions o;
    ASSERT_EQ(parseSiphonArguments(c.args, o), c.outcome);
    // Besides the result, nothing else is checked for non-Ok outcomes. The "no argument" row has
    // an empty vector, so skipping it also keeps c.args[0] from being read past the end.
    if (c.outcome != SiphonParse::Ok) continue;
    // The first argument is always taken as the queue name, even when it looks like an option, as
    // the "-x" row shows.
    EXPECT_EQ(o.queue, c.args[0]);
    EXPECT_EQ(o.targetDir, c.targetDir);
    EXPECT_EQ(o.outputFile, c.outputFile);
    EXPECT_EQ(o.queueManager, c.queueManager);
    EXPECT_EQ(o.countLimit, c.countLimit);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.descriptor, c.descriptor);
    EXPECT_EQ(o.detailed, c.detailed);
    EXPECT_EQ(o.browse, c.browse);
  }
}

// What siphon refuses before it connects: letters it does not serve, long
// options it does not know or that are typed with one dash (the hint says
// how to write them), and counts that are not whole numbers. The scan stops
// at the first refusal.
TEST(SiphonOptions, RefusalTable) {
  using V = std::vector<std::string>;
  // line is the exact refusal text, trailing newline included. hint says whether the single-dash
  // advice is expected; rows without it must leave the hint empty.
  struct Case {
    V args;
    const char* line;
    bool hint;
  } cases[] = {
      // clang-format off
      {V{"Q1", "--browse"},             "Unknown option --browse\n",       false},
      {V{"Q1", "--"},                   "Unknown option --\n",             false},
      {V{"Q1", "--Help"},               "Unknown option --Help\n",         false},
      {V{"Q1", "-v"},                   "Unknown option -v\n",             false},
      {V{"Q1", "-q"},                   "Unknown option -q\n",             false},
      {V{"Q1", "-"},                    "Unknown option -\n",              false},
      {V{"Q1", "-zzz"},                 "Unknown option -zzz\n",           true},
      {V{"Q1", "-dry-run"},             "Unknown option -dry-run\n",       true},
      {V{"Q1", "-browse"},              "Unknown option -browse\n",        true},
      {V{"Q1", "-forward"},             "Unknown option -forward\n",       true},
      {V{"Q1", "-xml"},                 "Unknown option -xml\n",           true},
      {V{"Q1", "-f:"},                  "Unknown option -f:\n",            true},
      {V{"Q1", "-help"},                "Unknown option -help\n",          true},
      {V{"Q1", "-version=x"},           "Unknown option -version=x\n",     true},
      {V{"Q1", "T", "-c:1", "-q"},      "Unknown option -q\n",             false},
      {V{"Q1", "-z", "-o"},             "Unknown option -z\n",             false},
      {V{"Q1", "-c"},                   "Invalid count -c\n",              false},
      {V{"Q1", "-c:"},                  "Invalid count -c:\n",             false},
      {V{"Q1", "-c", "-5"},             "Invalid count -c\n",              false},
      {V{"Q1", "-c", "abc"},            "Invalid count abc\n",             false},
      {V{"Q1", "-c", "12x"},            "Invalid count 12x\n",             false},
      {V{"Q1", "-cx"},                  "Invalid count x\n",               false},
      {V{"Q1", "-c 42"},                "Invalid count  42\n",             false},
      {V{"Q1", "-c:99999999999999999999"}, "Invalid count 99999999999999999999\n", false},
      {V{"Q1", "--hex"},                "--hex needs -f (a formatted report)\n",  false},
      {V{"Q1", "T", "--body", "--hex"}, "--body needs -f (a formatted report)\n", false},
      {V{"Q1", "-o", "A.CAP", "--hex"}, "--hex needs -f (a formatted report)\n",  false},
      {V{"Q1", "--json"},               "--json needs -b (browse) or a target (capture files)\n",  false},
      {V{"Q1", "-m", "QM", "--stats"},  "--stats needs -b (browse) or a target (capture files)\n", false},
      {V{"Q1", "-b", "--stats", "--json"}, "--json cannot be used with --stats\n",               false},
      {V{"Q1", "-f", "--stats"},        "--stats cannot be used with -f (a formatted report)\n",  false},
      {V{"Q1", "T", "-f", "--json"},    "--json cannot be used with -f (a formatted report)\n",   false},
      {V{"Q1", "-b", "--hex", "--json"}, "--hex cannot be used with --json\n",                   false},
      {V{"Q1", "T", "--stats", "--body"}, "--body cannot be used with --stats\n",                false},
      {V{"Q1", "--convert"},            "--convert needs -f (a formatted report)\n", false},
      {V{"Q1", "--convert=500"},        "--convert=500 needs -f (a formatted report)\n", false},
      {V{"Q1", "-f", "--convert=1"},    "--convert=1: no character set of that CCSID is known\n", false},
      {V{"Q1", "-hex"},                 "Unknown option -hex\n",          true},
      {V{"Q1", "-body"},                "Unknown option -body\n",         true},
      // clang-format on
  };
  // Rows with several bad arguments expect only the first refusal. For example, "-z", "-o" reports
  // -z and never reaches the InvalidFilename that -o alone would give.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    SiphonOptions o;
    // Every row must come back as Refused, so count errors, option conflicts and unknown CCSIDs
    // all travel through the same refusal fields as unknown options do.
    ASSERT_EQ(parseSiphonArguments(c.args, o), SiphonParse::Refused);
    EXPECT_EQ(o.refusal.line, c.line);
    // Only the fixed sentence "long options begin with --" or an empty string is accepted, so any
    // other hint text fails the row.
    EXPECT_EQ(o.refusal.hint, c.hint ? "long options begin with --\n" : "");
  }
}

// A known long option written with an "=value" it does not take still gets the "Unknown option"
// line naming the whole argument. Its hint, however, names the option instead of giving the
// single-dash advice.
TEST(SiphonOptions, ALongOptionWithAValueItDoesNotTakeIsRefused) {
  SiphonOptions o;
  ASSERT_EQ(parseSiphonArguments({"Q1", "--help=x"}, o), SiphonParse::Refused);
  EXPECT_EQ(o.refusal.line, "Unknown option --help=x\n");
  EXPECT_EQ(o.refusal.hint, "--help takes no value\n");
}

}  // namespace
}  // namespace cap
