#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "siphon/siphon.h"

namespace cap {
namespace {

struct OptionCase {
  const char* what;
  std::vector<std::string> args;
  SiphonParse outcome;
  std::optional<std::string> targetDir;
  std::optional<std::string> outputFile;
  std::string queueManager;
  long countLimit;
  bool format, descriptor, detailed, browse;
};

// The option scan: "-" only, value behind the letter or a colon, the
// next-argument rule for -c, -m, -o and -n, -t exactly as given.
TEST(SiphonOptions, ScanTable) {
  using V = std::vector<std::string>;
  const std::optional<std::string> none;
  const OptionCase cases[] = {
      // clang-format off
      // what                                   args                                  outcome                 dir          out           qm      count  f      md     d      b
      {"only a queue name",                     V{"Q1"},                              SiphonParse::Ok,        none,        none,         "",     0,     false, true,  false, false},
      {"a directory, a second one ignored",     V{"Q1", "/t/a", "/t/b"},              SiphonParse::Ok,        "/t/a",      none,         "",     0,     false, true,  false, false},
      {"-c:3 before the directory",             V{"Q1", "-c:3", "T"},                 SiphonParse::Ok,        "T",         none,         "",     3,     false, true,  false, false},
      {"-c5 and -C:7: the last counts",         V{"Q1", "-c5", "-C:7"},               SiphonParse::Ok,        none,        none,         "",     7,     false, true,  false, false},
      {"-c takes the next argument",            V{"Q1", "-c", "12", "T"},             SiphonParse::Ok,        "T",         none,         "",     12,    false, true,  false, false},
      {"-c with no digits is no limit",         V{"Q1", "-cx"},                       SiphonParse::Ok,        none,        none,         "",     0,     false, true,  false, false},
      {"-c value read as far as digits go",     V{"Q1", "-c 42abc"},                  SiphonParse::Ok,        none,        none,         "",     42,    false, true,  false, false},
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
      {"other letters and a lone - ignored",    V{"Q1", "-q", "-", "-zzz"},           SiphonParse::Ok,        none,        none,         "",     0,     false, true,  false, false},
      {"the queue name is never an option",     V{"-x"},                              SiphonParse::Ok,        none,        none,         "",     0,     false, true,  false, false},
      {"no argument",                           V{},                                  SiphonParse::MissingArgument, none,  none,         "",     0,     false, true,  false, false},
      // clang-format on
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    SiphonOptions o;
    ASSERT_EQ(parseSiphonArguments(c.args, o), c.outcome);
    if (c.outcome != SiphonParse::Ok) continue;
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

}  // namespace
}  // namespace cap
