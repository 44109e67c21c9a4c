// siphon --json and --stats against the built-in queue manager: a browse
// leaves the queue as it was and shows what is on it; beside capture files
// each JSON line names its file; standard output holds the JSON alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunResult;

const std::string kBanner = "MQSeries Message Get Utility Jul  2 2001\n";

class SiphonLook : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three samples put the way a person puts them: capture files copied
    // into the queue's folder, named so that they sort in order.
    const char* samples[] = {"dlq_order.CAP", "xml_order.CAP", "ims_confirm.CAP"};
    int n = 0;
    for (const char* s : samples)
      testing::writeFile(queue / ("m0000000" + std::to_string(++n)), readFile(fs::path(SOURCE_DIR) / "samples" / s));
    fs::create_directories(work);
    fs::create_directories(target);
  }
  RunResult siphon(std::vector<std::string> args) {
    testing::RunOptions o;
    o.program = testing::builtProgram("siphon");
    o.args = std::move(args);
    o.env = {"SIPHON_QM_ROOT=" + root.string(), "TZ=UTC"};
    o.workDir = work.string();
    return testing::runProgram(o);
  }
  // Every file in the queue's folder, hidden ones too, with its bytes.
  std::map<std::string, std::string> queueFiles() const {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(queue))
      files[e.path().filename().string()] = readFile(e.path());
    return files;
  }
  static std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      EXPECT_NE(end, std::string::npos) << "a line without its end";
      if (end == std::string::npos) break;
      lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
      at = end + 1;
    }
    return lines;
  }

  testing::TempDir temp{"siphon-look"};
  fs::path root = temp.path() / "qmroot";
  fs::path queue = root / "QM1" / "Q1";
  fs::path work = temp.path() / "work";
  fs::path target = temp.path() / "target";
  const std::string head = "Connect to queue manager \ntarget get queue is Q1\n";
};

TEST_F(SiphonLook, BrowseStatisticsLeaveTheQueueAsItWas) {
  const std::map<std::string, std::string> before = queueFiles();
  RunResult r = siphon({"Q1", "-b", "--stats"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(queueFiles(), before);
  EXPECT_TRUE(testing::visibleFiles(work).empty());
  const std::string lines =
      kBanner + "Target dir (null)\n" + head + "no more messages\n3 Messages pulled from queue.\n";
  ASSERT_EQ(r.out.substr(0, lines.size()), lines);
  const std::string report = r.out.substr(lines.size());
  // Bodies: 847 - 364, 319 (no descriptor in the file), 545 - 364.
  EXPECT_EQ(report.substr(0, report.find('\n') + 1), "Messages: 3, 983 bytes\n");
  EXPECT_NE(report.find("\nKind\n      2  XML\n      1  IMS\n\n"), std::string::npos);
  EXPECT_NE(report.find("\nDead-letter reason\n      1  2085 MQRC_UNKNOWN_OBJECT_NAME\n\n"), std::string::npos);
  EXPECT_NE(report.find("\nDestination queue\n      1  ORDERS.IN\n\n"), std::string::npos);
  EXPECT_NE(report.find("Oldest put time: 2001-07-02T13:45:46.98Z message 3\n"), std::string::npos);
  // Browsed again: the same report.
  RunResult again = siphon({"Q1", "-b", "--stats"});
  EXPECT_EQ(again.out.substr(lines.size()).substr(0, report.find("\nKind")), report.substr(0, report.find("\nKind")));
}

TEST_F(SiphonLook, BrowseJsonLeavesStandardOutputToTheJson) {
  const std::map<std::string, std::string> before = queueFiles();
  RunResult r = siphon({"Q1", "-b", "--json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, kBanner + "Target dir (null)\n" + head + "no more messages\n3 Messages pulled from queue.\n");
  EXPECT_EQ(queueFiles(), before);
  const std::vector<nlohmann::json> lines = jsonLines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  const char* kinds[] = {"XML", "XML", "IMS"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i]["file"].is_null());
    EXPECT_EQ(lines[i]["kind"], kinds[i]);
    EXPECT_TRUE(lines[i]["MQMD"].is_object());
  }
  EXPECT_EQ(lines[0]["headers"][0]["ReasonName"], "MQRC_UNKNOWN_OBJECT_NAME");
  EXPECT_EQ(lines[2]["MQMD"]["PutDateTime"], "2001-07-02T13:45:46.98Z");
}

// Beside capture files: the queue is drained as without --json, and each
// line names the file its message went to, as the capture names that go
// to standard error do.
TEST_F(SiphonLook, JsonBesideCaptureFiles) {
  RunResult r = siphon({"Q1", target.string(), "--json"});
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<fs::path> files = testing::visibleFiles(target);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(testing::visibleFiles(queue).empty());
  std::string expected = kBanner + "Target dir " + target.string() + "\n" + head;
  for (const fs::path& f : files) expected += f.string() + "\n";
  EXPECT_EQ(r.err, expected + "no more messages\n3 Messages pulled from queue.\n");
  const std::vector<nlohmann::json> lines = jsonLines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]["file"], files[i].string());
}

}  // namespace
}  // namespace cap
