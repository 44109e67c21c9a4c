// Every shipped sample, and every truncated and corrupted copy of it, goes
// through the detailed report with and without -d, and through the summary
// report. In the sanitizer build
// this proves that no formatter reads or writes outside the message: each
// body lies in a buffer of exactly its own length.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "capture/capture_file.h"
#include "dispatch/dispatch.h"
#include "dispatch/summary.h"
#include "idoc/definition_store.h"
#include "mq/mqmd.h"
#include "tests/hex_text.h"
#include "tests/report_fixture.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> samples() {
  std::vector<fs::path> out;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(SOURCE_DIR) / "samples"))
    if (e.path().extension() == ".CAP") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string bodyOf(const fs::path& p) {
  std::string bytes = readAll(p);
  std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
  ByteView body = splitCapture(MutableBytes(file.data(), file.size())).body.view();
  return std::string(body.chars());
}

class Samples : public ::testing::Test {
 protected:
  void report(const std::string& body) {
    for (bool detailed : {false, true}) {
      testing::CapturedReport c;
      c.report.detailed = detailed;
      std::vector<std::uint8_t> exact(body.begin(), body.end());
      Mqmd md = defaultDescriptor();
      printMessage(c.report, definitions, &md, MutableBytes(exact.data(), exact.size()));
    }
    // The summary entry, from a fresh copy (the dispatchers repair header
    // words in place).
    testing::CapturedReport c;
    std::vector<std::uint8_t> exact(body.begin(), body.end());
    summarizeMessage(c.report, defaultDescriptor(), MutableBytes(exact.data(), exact.size()), noon);
    EXPECT_EQ(c.out.text.substr(0, 12), "15 12:00:00 ");
    EXPECT_EQ(c.out.text.substr(c.out.text.size() - 2), "\n\n");
  }

  static LocalTime noon() { return LocalTime{15, 12, 0, 0}; }

  testing::TempDir lockDir{"samples-test"};
  testing::ScopedRuntimeDir runtime{lockDir.path().string()};
  DefinitionStore definitions{(fs::path(SOURCE_DIR) / "samples" / "definitions").string() + "/"};
};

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
    ASSERT_TRUE(testing::hexToBytes(readAll(source), made, error)) << error;
    EXPECT_TRUE(made == readAll(p)) << "rebuild it: build/hex2bin " << source.string() << " " << p.string();
  }
}

TEST_F(Samples, EveryTruncationOfEverySample) {
  std::vector<fs::path> all = samples();
  ASSERT_FALSE(all.empty());
  for (const fs::path& p : all) {
    SCOPED_TRACE(p.filename().string());
    std::string body = bodyOf(p);
    for (std::size_t cut = 0; cut <= body.size(); ++cut) report(body.substr(0, cut));
  }
}

TEST_F(Samples, EveryByteOfEverySampleCorrupted) {
  for (const fs::path& p : samples()) {
    SCOPED_TRACE(p.filename().string());
    std::string body = bodyOf(p);
    for (std::size_t i = 0; i < body.size(); ++i) {
      for (char bad : {'\0', '\xff', '\x7f'}) {
        std::string corrupted = body;
        corrupted[i] = bad;
        report(corrupted);
      }
    }
  }
}

}  // namespace
}  // namespace cap
