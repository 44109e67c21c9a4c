// capload's command line as a table of cases, and the message a capture
// file makes: the descriptor carried field by field, the context kept only
// when asked, a body alone with the default descriptor.
#include <gtest/gtest.h>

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
  const ParseCase& c = GetParam();
  CaploadOptions o;
  EXPECT_EQ(parseCaploadArguments(c.args, o), c.outcome);
  if (c.outcome != CaploadParse::Ok) return;
  EXPECT_EQ(o.queue, c.args[0]);
  EXPECT_EQ(o.patterns, c.patterns);
  EXPECT_EQ(o.queueManager, c.queueManager);
  EXPECT_EQ(o.allContext, c.allContext);
}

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
std::string caseName(const ::testing::TestParamInfo<ParseCase>& c) { return c.param.name; }
INSTANTIATE_TEST_SUITE_P(Cases, CaploadArguments, ::testing::ValuesIn(kParseCases), caseName);

// What capload refuses before it connects; the scan stops at the first.
TEST(CaploadArguments, RefusalTable) {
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
      {{"Q1", "f", "--pace=original"}, "Unknown option --pace=original\n", ""},
      {{"Q1", "f", "--"},             "Unknown option --\n",          ""},
      {{"Q1", "f", "--version=2"},    "Unknown option --version=2\n", "--version takes no value\n"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CaploadOptions o;
    ASSERT_EQ(parseCaploadArguments(c.args, o), CaploadParse::Refused);
    EXPECT_EQ(o.refusal.line, c.line);
    EXPECT_EQ(o.refusal.hint, c.hint);
  }
}

// A descriptor in which every field holds a value of its own, unlike the
// default descriptor's.
Mqmd distinctDescriptor() {
  Mqmd d{};
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(0x80 | (i % 97));
  mdSetChars(d, md::StrucId, "MD  ");
  mdSetInt(d, md::Version, 1);
  return d;
}

std::vector<std::uint8_t> fileOf(const Mqmd* md, const std::string& body) {
  std::vector<std::uint8_t> f;
  if (md) f.assign(md->begin(), md->end());
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

bool sameField(const Mqmd& a, const Mqmd& b, const MdField& f) {
  return mdBytes(a, f).chars() == mdBytes(b, f).chars();
}

const char* const kCarried[] = {"Report",      "MsgType",  "Expiry",       "Feedback", "Encoding", "CodedCharSetId",
                                "Format",      "Priority", "Persistence",  "MsgId",    "CorrelId", "ReplyToQ",
                                "ReplyToQMgr", "GroupId",  "MsgSeqNumber", "Offset",   "MsgFlags", "OriginalLength"};
const char* const kContext[] = {"UserIdentifier", "AccountingToken", "ApplIdentityData", "PutApplType",
                                "PutApplName",    "PutDate",         "PutTime",          "ApplOriginData"};

const MdField& fieldNamed(const std::string& name) {
  for (const MdField& f : kMqmdFields)
    if (name == f.name) return f;
  ADD_FAILURE() << "no field " << name;
  return kMqmdFields[0];
}

TEST(MessageFromCapture, CarriesTheFilesDescriptorFieldByField) {
  const Mqmd file = distinctDescriptor();
  const Mqmd defaults = defaultDescriptor();
  for (bool allContext : {false, true}) {
    std::vector<std::uint8_t> bytes = fileOf(&file, "body");
    MessageToPut m = messageFromCapture(MutableBytes(bytes.data(), bytes.size()), allContext);
    EXPECT_EQ(m.body.chars(), "body");
    EXPECT_EQ(mdBytes(m.md, md::StrucId).chars(), "MD  ");
    EXPECT_EQ(mdInt(m.md, md::Version), 2);
    EXPECT_EQ(mdInt(m.md, fieldNamed("BackoutCount")), 0);
    for (const char* name : kCarried) EXPECT_TRUE(sameField(m.md, file, fieldNamed(name))) << name;
    for (const char* name : kContext)
      EXPECT_TRUE(sameField(m.md, allContext ? file : defaults, fieldNamed(name))) << name << " " << allContext;
  }
}

TEST(MessageFromCapture, ABodyAloneGetsTheDefaultDescriptorAsVersion2) {
  for (const std::string& body : {std::string(), std::string("plain text"), std::string("MD short")}) {
    std::vector<std::uint8_t> bytes = fileOf(nullptr, body);
    MessageToPut m = messageFromCapture(MutableBytes(bytes.data(), bytes.size()), true);
    Mqmd expected = defaultDescriptor();
    mdSetInt(expected, md::Version, 2);
    EXPECT_EQ(m.md, expected) << body;
    EXPECT_EQ(m.body.chars(), body);
  }
}

}  // namespace
}  // namespace cap
