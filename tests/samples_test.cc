// Every shipped sample, and every truncated copy of it, goes through the
// detailed report with and without -d, and through the summary report
// (every corrupted copy: samples_slow_test.cc).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hex_text.h"
#include "tests/sample_reports.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::bodyOf;
using testing::readFile;
using testing::samples;

// A sample capture file is exactly what its annotated source makes, and
// every sample has a source.
TEST(SampleSources, EachSampleIsWhatItsHexSourceMakes) {
  std::vector<fs::path> all = samples();
  ASSERT_FALSE(all.empty());
  for (const fs::path& p : all) {
    SCOPED_TRACE(p.filename().string());
    const fs::path source = p.parent_path() / "src" / (p.stem().string() + ".hex");
    ASSERT_TRUE(fs::exists(source));
    std::string made, error;
    ASSERT_TRUE(testing::hexToBytes(readFile(source), made, error)) << error;
    EXPECT_TRUE(made == readFile(p)) << "rebuild it: build/hex2bin " << source.string() << " " << p.string();
  }
}

using Samples = testing::SampleReports;

TEST_F(Samples, EveryTruncationOfEverySample) {
  std::vector<fs::path> all = samples();
  ASSERT_FALSE(all.empty());
  for (const fs::path& p : all) {
    SCOPED_TRACE(p.filename().string());
    std::string body = bodyOf(p);
    for (std::size_t cut = 0; cut <= body.size(); ++cut) report(body.substr(0, cut));
  }
}

}  // namespace
}  // namespace cap
