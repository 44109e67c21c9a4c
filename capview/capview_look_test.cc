// capview --json and --stats: the options beside the others, where every
// line goes, and the statistics of the sample files.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capview/capview.h"
#include "dispatch/message_json.h"
#include "idoc/definition_store.h"
#include "mq/put_time.h"
#include "tests/sample_reports.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

// The clash of --json and --stats always names --json first, whatever their order, because it is
// checked after the scan; with --body, -s is checked before --stats, so the summary is the one
// named in that case.
TEST(CapviewArguments, JsonAndStatsStandAlone) {
  struct Case {
    std::vector<std::string> args;
    const char* refusal;  // "" when accepted
  } cases[] = {
      {{"a", "--json"}, ""},
      {{"a", "--stats", "-oR"}, ""},
      {{"a", "--json", "--stats"}, "--json cannot be used with --stats\n"},
      {{"a", "--stats", "--json"}, "--json cannot be used with --stats\n"},
      {{"a", "--json", "--hex"}, "--hex cannot be used with --json\n"},
      {{"a", "--body", "--stats"}, "--body cannot be used with --stats\n"},
      {{"a", "--body", "--stats", "-s"}, "--body cannot be used with -s (the summary report)\n"},
      {{"a", "--json=yes"}, "Unknown option --json=yes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CapviewOptions o;
    const ParseOutcome outcome = parseCapviewArguments(c.args, o);
    // An empty refusal marks a command line that must be accepted, and only the outcome is checked
    // then.
    if (*c.refusal == '\0') {
      EXPECT_EQ(outcome, ParseOutcome::Ok);
      continue;
    }
    // ASSERT ends the case here, so the refusal text is never compared for an outcome that is not
    // Refused.
    ASSERT_EQ(outcome, ParseOutcome::Refused);
    EXPECT_EQ(o.refusal.line, c.refusal);
  }
}

class CapviewLook : public ::testing::Test {
 protected:
  // The fixed kRunStart makes the --stats ages count from one known moment, not from the wall
  // clock, so the Age histogram below stays the same from run to run.
  int run(std::vector<std::string> args) { return runCapview(args, out, err, definitions, kRunStart); }

  // 2026-12-16T12:00:00Z in hundredths of a second since 1970.
  static constexpr std::int64_t kRunStart = 179742240000;

  std::string samples = (fs::path(SOURCE_DIR) / "samples").string() + "/";
  StringSink out, err;
  testing::TempDir temp{"capview-look"};
  testing::ScopedRuntimeDir runtime{temp.path().string()};
  DefinitionStore definitions{samples + "definitions/"};
};

TEST_F(CapviewLook, RunStartIsTheMomentTheAgesCountFrom) {
  // Reading the constant back as text checks it against its comment; the two decimals are the
  // hundredths.
  EXPECT_EQ(isoPutTime(kRunStart), "2026-12-16T12:00:00.00Z");
}

// Standard output holds the JSON lines and nothing else; every other line
// goes to standard error with its bytes and in its order.
TEST_F(CapviewLook, JsonLeavesStandardOutputToTheJson) {
  // A missing file gives two lines, the progress line and the one with its reason; with --json and
  // no -o both go to err, in the order they were written.
  const std::string missing = (temp.path() / "NONE.CAP").string();
  // --json stands last, but it still applies to every pattern; the @ argument names an unset
  // variable, so it lists only its name and "=".
  EXPECT_EQ(run({samples + "xml_order.CAP", "@CAPVIEW_NO_SUCH_VARIABLE", missing, samples + "dlq_order.CAP", "--json"}),
            0);
  EXPECT_EQ(err.text, "Capview Jul  2 2001\nProcessing " + samples +
                          "xml_order.CAP\nCAPVIEW_NO_SUCH_VARIABLE=\nProcessing " + missing + "\nUnable to open " +
                          missing + "\nUnable to open " + missing + ": " + "No such file or directory\nProcessing " +
                          samples + "dlq_order.CAP\n");
  std::vector<nlohmann::json> lines;
  std::size_t at = 0;
  // Each piece of out must be a whole JSON object ended by a newline; a trailing piece with no
  // newline fails the ASSERT.
  while (at < out.text.size()) {
    const std::size_t end = out.text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(nlohmann::json::parse(out.text.substr(at, end - at)));
    at = end + 1;
  }
  // Two lines for four arguments: the listing and the file that cannot be opened give no JSON
  // line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["file"], samples + "xml_order.CAP");
  EXPECT_EQ(lines[0]["kind"], "XML");
  EXPECT_EQ(lines[1]["file"], samples + "dlq_order.CAP");
  // The dead-letter sample's first header is its MQDLH.
  EXPECT_EQ(lines[1]["headers"][0]["header"], "MQDLH");
}

// With -o the JSON goes to the file, and standard output stays as it is.
TEST_F(CapviewLook, JsonIntoAReportFile) {
  const fs::path file = temp.path() / "out.json";
  EXPECT_EQ(run({samples + "ecedoc_pq.CAP", "--json", "-o" + file.string()}), 0);
  // With -o the lines are not set apart, so the banner and the progress line stay on out, and only
  // the JSON goes to the file.
  EXPECT_EQ(out.text, "Capview Jul  2 2001\nProcessing " + samples + "ecedoc_pq.CAP\n");
  EXPECT_EQ(err.text, "");
  const std::string json = testing::readFile(file);
  ASSERT_FALSE(json.empty());
  // The only newline is the last byte: one message makes exactly one JSON line.
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  EXPECT_EQ(nlohmann::json::parse(json)["kind"], "ECEDOC");
}

// The statistics of the 24 samples, counted by hand from their annotated
// sources (samples/src): sizes are the bodies behind the 364-byte
// descriptors; ten files have no descriptor; five were put on 2026-12-15,
// a day before the run, nine in 2001.
TEST_F(CapviewLook, StatisticsOfTheSamples) {
  // The expected progress lines follow the order of testing::samples(), which must match the order
  // in which the pattern's matches are reported.
  EXPECT_EQ(run({samples + "*.CAP", "--stats"}), 0);
  std::string expected = "Capview Jul  2 2001\n";
  for (const fs::path& p : testing::samples()) expected += "Processing " + samples + p.filename().string() + "\n";
  // The byte count is the sum of the bodies, without the descriptors.
  expected += "Messages: 24, 56330 bytes\n";
  expected += "Oldest put time: 2001-07-02T13:45:45.12Z " + samples + "ims_delivery.CAP\n";
  expected += "Youngest put time: 2026-12-15T09:30:22.71Z " + samples + "rfh_v2_bigendian.CAP\n";
  expected +=
      "Backed out (BackoutCount above 0): 0\n"
      "\n"
      "Kind\n"
      "      6  ECEDOC\n"
      "      5  IDoc\n"
      "      5  XML\n"
      "      3  unknown\n"
      "      2  IMS\n"
      "      1  CICS\n"
      "      1  POS log\n"
      "      1  TESTABR\n"
      "\n"
      "Format\n"
      "      8  MQSTR\n"
      "      2  MQDEAD\n"
      "      2  MQIMS\n"
      "      1  MQCICS\n"
      "      1  MQHRF2\n"
      "     10  (no descriptor)\n"
      "\n"
      "PutApplName\n"
      "      5  webshop-bridge\n"
      "      3  stockd\n"
      "      2  QM1 dead-letter handler\n"
      "      1  IMSBRDG1\n"
      "      1  OrderGateway\n"
      "      1  POSLOGGER\n"
      "      1  webshop\n"
      "     10  (no descriptor)\n"
      "\n"
      "Persistence\n"
      "     14  1\n"
      "     10  (no descriptor)\n"
      "\n"
      "Priority\n"
      "     13  0\n"
      "      1  4\n"
      "     10  (no descriptor)\n"
      "\n"
      "Dead-letter reason\n"
      "      1  2053 MQRC_Q_FULL\n"
      "      1  2085 MQRC_UNKNOWN_OBJECT_NAME\n"
      "\n"
      "Destination queue\n"
      "      1  IDOC.IN\n"
      "      1  ORDERS.IN\n"
      "\n"
      "Size (bytes)\n"
      "  0 B                1  ##########\n"
      "  < 2 B              0\n"
      "  < 4 B              0\n"
      "  < 8 B              0\n"
      "  < 16 B             0\n"
      "  < 32 B             1  ##########\n"
      "  < 64 B             0\n"
      "  < 128 B            2  ####################\n"
      "  < 256 B            4  ########################################\n"
      "  < 512 B            5  ##################################################\n"
      "  < 1 KiB            2  ####################\n"
      "  < 2 KiB            1  ##########\n"
      "  < 4 KiB            3  ##############################\n"
      "  < 8 KiB            3  ##############################\n"
      "  < 16 KiB           2  ####################\n"
      "\n"
      "Age\n"
      "  < 1 minute         0\n"
      "  < 1 hour           0\n"
      "  < 1 day            0\n"
      "  < 7 days           5  #########################\n"
      "  < 30 days          0\n"
      "  older              9  #############################################\n"
      "  unknown           10  ##################################################\n"
      "\n";
  // The statistics are written once, after every file, so they follow all the progress lines on
  // out.
  EXPECT_EQ(out.text, expected);
  // Without --json, progress goes to out, and no file fails, so err stays empty.
  EXPECT_EQ(err.text, "");
}

}  // namespace
}  // namespace cap
