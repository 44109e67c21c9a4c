// capload's command line as a table of cases, and the message a capture
// file makes: the descriptor carried field by field, the context kept only
// when asked, a body alone with the default descriptor.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capload/capload.h"
#include "mq/mqmd.h"

namespace cap {
namespace {

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  CaploadParse outcome;
  std::vector<std::string> patterns;
  std::string queueManager;
  bool allContext;
};
// Test listings show a case by its name, not its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CaploadArguments : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CaploadArguments, AreReadAsSiphonReadsItsOwn) {
  // Each row is parsed into fresh options, so no value is left over from an earlier case.
  const ParseCase& c = GetParam();
  CaploadOptions o;
  EXPECT_EQ(parseCaploadArguments(c.args, o), c.outcome);
  // The options are only compared after a successful parse; on Help, Version, Refused or
  // MissingArgument the test checks the outcome alone.
  if (c.outcome != CaploadParse::Ok) return;
  // The first argument is the queue even when it looks like an option: in
  // FirstArgumentIsAlwaysTheQueue, "-a" becomes the queue and allContext stays false.
  EXPECT_EQ(o.queue, c.args[0]);
  EXPECT_EQ(o.patterns, c.patterns);
  EXPECT_EQ(o.queueManager, c.queueManager);
  EXPECT_EQ(o.allContext, c.allContext);
}

// The rows cover several rules. In ManagerNotFromAnOption, "-m" does not take the "-a" after it,
// which still sets allContext. In ManagerTakesAPathLikeArgument, an empty "-m:" takes "/QM" from
// the next argument. In VersionAnywhere, --version wins over an earlier unknown "-z". In the last
// row, the refusal comes before the missing pattern.
const ParseCase kParseCases[] = {
    {"NoArgument", {}, CaploadParse::MissingArgument, {}, "", false},
    {"QueueWithoutPattern", {"Q1"}, CaploadParse::MissingArgument, {}, "", false},
    {"OptionsAloneAreNoPattern", {"Q1", "-a", "-mQM2"}, CaploadParse::MissingArgument, {}, "", false},
    {"QueueAndPattern", {"Q1", "d/*.CAP"}, CaploadParse::Ok, {"d/*.CAP"}, "", false},
    {"ManyPatternsInOrder",
     {"Q1", "b.CAP", "/abs/a.CAP", "c*"},
     CaploadParse::Ok,
     {"b.CAP", "/abs/a.CAP", "c*"},
     "",
     false},
    {"ManagerBehindTheLetter", {"Q1", "-mQM2", "x"}, CaploadParse::Ok, {"x"}, "QM2", false},
    {"ManagerBehindAColon", {"Q1", "x", "-M:QM2"}, CaploadParse::Ok, {"x"}, "QM2", false},
    {"ManagerFromTheNextArgument", {"Q1", "-m", "QM2", "x"}, CaploadParse::Ok, {"x"}, "QM2", false},
    {"ManagerNotFromAnOption", {"Q1", "-m", "-a", "x"}, CaploadParse::Ok, {"x"}, "", true},
    {"ManagerTakesAPathLikeArgument", {"Q1", "x", "-m:", "/QM"}, CaploadParse::Ok, {"x"}, "/QM", false},
    {"LastManagerWins", {"Q1", "-mA", "x", "-mB"}, CaploadParse::Ok, {"x"}, "B", false},
    {"AllContextInEitherCase", {"Q1", "-A", "x"}, CaploadParse::Ok, {"x"}, "", true},
    {"FirstArgumentIsAlwaysTheQueue", {"-a", "x"}, CaploadParse::Ok, {"x"}, "", false},
    {"HelpAsTheFirstArgument", {"--help"}, CaploadParse::Help, {}, "", false},
    {"VersionAnywhere", {"Q1", "x", "-z", "--version"}, CaploadParse::Version, {}, "", false},
    {"AnUnknownLetterBeforeAMissingPattern", {"Q1", "-z"}, CaploadParse::Refused, {}, "", false},
};
// The case name becomes the suffix of each test's name, so every name in kParseCases has to be
// distinct and valid as a gtest name.
std::string caseName(const ::testing::TestParamInfo<ParseCase>& c) { return c.param.name; }
INSTANTIATE_TEST_SUITE_P(Cases, CaploadArguments, ::testing::ValuesIn(kParseCases), caseName);

// What capload refuses before it connects; the scan stops at the first.
TEST(CaploadArguments, RefusalTable) {
  // line is the refusal itself and hint is the second line; an empty hint means none is given.
  struct Case {
    std::vector<std::string> args;
    const char* line;
    const char* hint;
  } cases[] = {
      // clang-format off
      {{"Q1", "f", "-z"},             "Unknown option -z\n",          ""},
      {{"Q1", "f", "-"},              "Unknown option -\n",           ""},
      {{"Q1", "f", "-q", "-xyz"},     "Unknown option -q\n",          ""},
      {{"Q1", "f", "-xyz"},           "Unknown option -xyz\n",        "long options begin with --\n"},
      {{"Q1", "f", "-all"},           "Unknown option -all\n",        "long options begin with --\n"},
      {{"Q1", "f", "-A:"},            "Unknown option -A:\n",         "long options begin with --\n"},
      {{"Q1", "f", "-help"},          "Unknown option -help\n",       "long options begin with --\n"},
      {{"Q1", "f", "--speed=5"},      "Unknown option --speed=5\n",  ""},
      {{"Q1", "f", "--Pace=original"}, "Unknown option --Pace=original\n", ""},
      {{"Q1", "f", "--"},             "Unknown option --\n",          ""},
      {{"Q1", "f", "--version=2"},    "Unknown option --version=2\n", "--version takes no value\n"},
      {{"Q1", "f", "--rate"},         "Missing value for --rate\n",  "write it as --rate=N\n"},
      {{"Q1", "f", "--max-wait", "-a"}, "Missing value for --max-wait\n", "write it as --max-wait=AGE\n"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CaploadOptions o;
    // ASSERT_EQ returns from the whole test, so a row that is not refused ends the scan instead of
    // checking the fields of a refusal that was never set.
    ASSERT_EQ(parseCaploadArguments(c.args, o), CaploadParse::Refused);
    EXPECT_EQ(o.refusal.line, c.line);
    EXPECT_EQ(o.refusal.hint, c.hint);
  }
}

// The values of the pacing options: each refused before anything is done,
// with a line that names the option and its value.
TEST(CaploadArguments, PacingValuesThatAreRefused) {
  // These hints are shared by every row for their option, so each refused value of --max-wait or
  // --rate must produce the same text.
  const std::string age = "write it as a whole number with s, m, h or d (90s, 15m, 2h, 7d), or of seconds alone\n";
  const std::string rate = "write it as a whole number of messages a second, 1 or more\n";
  struct Case {
    std::vector<std::string> args;
    std::string line, hint;
  } cases[] = {
      {{"Q1", "f", "--pace=fast"}, "Invalid value \"fast\" for --pace\n", "write it as --pace=original\n"},
      {{"Q1", "f", "--pace=Original"}, "Invalid value \"Original\" for --pace\n", "write it as --pace=original\n"},
      {{"Q1", "f", "--pace="}, "Invalid value \"\" for --pace\n", "write it as --pace=original\n"},
      {{"Q1", "f", "--rate=0"}, "Invalid value \"0\" for --rate\n", rate},
      {{"Q1", "f", "--rate=abc"}, "Invalid value \"abc\" for --rate\n", rate},
      {{"Q1", "f", "--rate=-5"}, "Invalid value \"-5\" for --rate\n", rate},
      {{"Q1", "f", "--rate=2.5"}, "Invalid value \"2.5\" for --rate\n", rate},
      {{"Q1", "f", "--rate=5/s"}, "Invalid value \"5/s\" for --rate\n", rate},
      {{"Q1", "f", "--rate=99999999999999999999"}, "Invalid value \"99999999999999999999\" for --rate\n", rate},
      {{"Q1", "f", "--max-wait=x"}, "Invalid value \"x\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait="}, "Invalid value \"\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=s"}, "Invalid value \"s\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=10x"}, "Invalid value \"10x\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=10ms"}, "Invalid value \"10ms\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=10S"}, "Invalid value \"10S\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=-1s"}, "Invalid value \"-1s\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=1.5h"}, "Invalid value \"1.5h\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait= 5s"}, "Invalid value \" 5s\" for --max-wait\n", age},
      // Beyond a trillion seconds, before or after its unit.
      {{"Q1", "f", "--max-wait=1000000000001"}, "Invalid value \"1000000000001\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=20000000000d"}, "Invalid value \"20000000000d\" for --max-wait\n", age},
      {{"Q1", "f", "--max-wait=99999999999999999999999s"},
       "Invalid value \"99999999999999999999999s\" for --max-wait\n",
       age},
      // The first refusal is the one written.
      {{"Q1", "--rate=0", "f", "-z"}, "Invalid value \"0\" for --rate\n", rate},
  };
  // The last row shows that a bad --rate placed before the pattern is reported, not the later
  // "-z".
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CaploadOptions o;
    ASSERT_EQ(parseCaploadArguments(c.args, o), CaploadParse::Refused);
    EXPECT_EQ(o.refusal.line, c.line);
    EXPECT_EQ(o.refusal.hint, c.hint);
  }
}

// Without options, the defaults are no original pace, a 10 second maximum wait and a rate of 0. A
// unit multiplies the count: 15m is 15 × 60 = 900 and 7d is 7 × 86400 = 604800. 1000000000000 is
// the largest wait taken, since one more is refused. A second --rate replaces the first.
TEST(CaploadArguments, PacingValuesThatAreTaken) {
  struct Case {
    std::vector<std::string> args;
    bool original;
    std::int64_t maxWaitSeconds;
    // rate is a long, matching o.rate in the comparison below.
    long rate;
  } cases[] = {
      // clang-format off
      {{"Q1", "f"},                                  false, 10,     0},
      {{"Q1", "f", "--pace=original"},               true,  10,     0},
      {{"Q1", "--pace", "original", "f"},            true,  10,     0},
      {{"Q1", "f", "--max-wait=90"},                 false, 90,     0},
      {{"Q1", "f", "--max-wait=90s"},                false, 90,     0},
      {{"Q1", "f", "--max-wait=15m"},                false, 900,    0},
      {{"Q1", "f", "--max-wait=2h"},                 false, 7200,   0},
      {{"Q1", "f", "--max-wait", "7d"},              false, 604800, 0},
      {{"Q1", "f", "--max-wait=0"},                  false, 0,      0},
      {{"Q1", "f", "--max-wait=1000000000000"},      false, 1000000000000, 0},
      {{"Q1", "f", "--rate=50"},                     false, 10,     50},
      {{"Q1", "--rate", "7", "f", "--pace=original"}, true, 10,     7},
      {{"Q1", "f", "--rate=3", "--rate=5"},          false, 10,     5},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CaploadOptions o;
    ASSERT_EQ(parseCaploadArguments(c.args, o), CaploadParse::Ok);
    EXPECT_EQ(o.patterns, std::vector<std::string>{"f"});
    EXPECT_EQ(o.paceOriginal, c.original);
    EXPECT_EQ(o.maxWaitSeconds, c.maxWaitSeconds);
    EXPECT_EQ(o.rate, c.rate);
  }
}

// A descriptor in which every field holds a value of its own, unlike the
// default descriptor's.
Mqmd distinctDescriptor() {
  // The descriptor starts zero-filled, and every byte is then overwritten.
  Mqmd d{};
  // Each byte gets the high bit plus its index modulo 97. For example, byte 100 becomes 0x80 | 3 =
  // 0x83.
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(0x80 | (i % 97));
  // StrucId and Version are set afterwards so the bytes read as a descriptor. Version 1 lets the
  // test show that the message is raised to 2.
  mdSetChars(d, md::StrucId, "MD  ");
  mdSetInt(d, md::Version, 1);
  return d;
}

// The capture is the descriptor's bytes followed by the body; a null md gives a file that is a
// body alone.
std::vector<std::uint8_t> fileOf(const Mqmd* md, const std::string& body) {
  std::vector<std::uint8_t> f;
  if (md) f.assign(md->begin(), md->end());
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// Two fields match when their raw bytes are equal, whatever the field's type.
bool sameField(const Mqmd& a, const Mqmd& b, const FieldRow& f) {
  return mdBytes(a, f).chars() == mdBytes(b, f).chars();
}

// These fields are expected to come from the file whether or not allContext is set.
const char* const kCarried[] = {"Report",      "MsgType",  "Expiry",       "Feedback", "Encoding", "CodedCharSetId",
                                "Format",      "Priority", "Persistence",  "MsgId",    "CorrelId", "ReplyToQ",
                                "ReplyToQMgr", "GroupId",  "MsgSeqNumber", "Offset",   "MsgFlags", "OriginalLength"};
// These context fields come from the file only with allContext; otherwise they match
// defaultDescriptor().
const char* const kContext[] = {"UserIdentifier", "AccountingToken", "ApplIdentityData", "PutApplType",
                                "PutApplName",    "PutDate",         "PutTime",          "ApplOriginData"};

// An unknown name records a failure and returns the first row, so the caller's check goes on
// instead of reading past the table.
const FieldRow& fieldNamed(const std::string& name) {
  for (const FieldRow& f : kMqmdFields)
    if (name == f.name) return f;
  ADD_FAILURE() << "no field " << name;
  return kMqmdFields[0];
}

TEST(MessageFromCapture, CarriesTheFilesDescriptorFieldByField) {
  const Mqmd file = distinctDescriptor();
  const Mqmd defaults = defaultDescriptor();
  // The bytes are rebuilt on each pass because the call takes a mutable view, so no pass sees
  // bytes the previous one may have changed.
  for (bool allContext : {false, true}) {
    std::vector<std::uint8_t> bytes = fileOf(&file, "body");
    MessageToPut m = messageFromCapture(MutableBytes(bytes.data(), bytes.size()), allContext);
    EXPECT_EQ(m.body.chars(), "body");
    EXPECT_EQ(mdBytes(m.md, md::StrucId).chars(), "MD  ");
    // The file said Version 1, yet the message is version 2.
    EXPECT_EQ(mdInt(m.md, md::Version), 2);
    // BackoutCount is 0 even though the file's bytes there were nonzero.
    EXPECT_EQ(mdInt(m.md, fieldNamed("BackoutCount")), 0);
    for (const char* name : kCarried) EXPECT_TRUE(sameField(m.md, file, fieldNamed(name))) << name;
    for (const char* name : kContext)
      EXPECT_TRUE(sameField(m.md, allContext ? file : defaults, fieldNamed(name))) << name << " " << allContext;
  }
}

TEST(MessageFromCapture, ABodyAloneGetsTheDefaultDescriptorAsVersion2) {
  // "MD short" begins like a descriptor but is shorter than one, so it is still taken as a body.
  for (const std::string& body : {std::string(), std::string("plain text"), std::string("MD short")}) {
    std::vector<std::uint8_t> bytes = fileOf(nullptr, body);
    MessageToPut m = messageFromCapture(MutableBytes(bytes.data(), bytes.size()), true);
    Mqmd expected = defaultDescriptor();
    // The expected descriptor is the default raised to version 2, compared as a whole.
    mdSetInt(expected, md::Version, 2);
    EXPECT_EQ(m.md, expected) << body;
    EXPECT_EQ(m.body.chars(), body);
  }
}

// The put time a capture file carries, in hundredths of a second since
// 1970 (UTC), or none when it is no date.
TEST(MessageFromCapture, ReadsThePutTimeOfTheFile) {
  struct Case {
    const char* date;
    const char* time;
    // Times are HHMMSSTT, the last two digits being hundredths. For example, "00000001" on
    // 19700102 gives 86400 seconds × 100 + 1 = 8640001.
    std::optional<std::int64_t> hundredths;
  } cases[] = {
      // clang-format off
      {"19700101", "00000000", 0},
      {"19700102", "00000001", 8640001},
      {"20010702", "13454512", 99408154512},   // 994081545 seconds
      {"20240229", "23595999", 170925119999},  // a leap day: 1709251199 seconds
      {"20261216", "0915301 ", std::nullopt},  // a blank
      {"        ", "        ", std::nullopt},
      {"\0\0\0\0\0\0\0\0", "\0\0\0\0\0\0\0\0", std::nullopt},
      {"20261316", "09153012", std::nullopt},  // month 13
      {"20260229", "09153012", std::nullopt},  // not a leap year
      {"20261200", "09153012", std::nullopt},
      {"20261216", "24000000", std::nullopt},
      {"20261216", "09605900", std::nullopt},
      {"2026-12-", "09153012", std::nullopt},
      {"+2026121", "09153012", std::nullopt},
      // clang-format on
  };
  for (const Case& c : cases) {
    // The 8-byte length keeps the all-NUL rows whole instead of stopping at the first NUL.
    SCOPED_TRACE(std::string(c.date, 8) + " " + std::string(c.time, 8));
    Mqmd d = defaultDescriptor();
    mdSetChars(d, md::PutDate, std::string(c.date, 8));
    mdSetChars(d, md::PutTime, std::string(c.time, 8));
    std::vector<std::uint8_t> bytes = fileOf(&d, "body");
    // The put time is read from the file's descriptor even with allContext false, when its context
    // is not kept.
    EXPECT_EQ(messageFromCapture(MutableBytes(bytes.data(), bytes.size()), false).putTime, c.hundredths);
  }
  // A body alone has no put time of its own.
  std::vector<std::uint8_t> body = fileOf(nullptr, "20010702134545");
  // Digits that look like a date and time in a body alone give no put time.
  EXPECT_EQ(messageFromCapture(MutableBytes(body.data(), body.size()), false).putTime, std::nullopt);
}

}  // namespace
}  // namespace cap
