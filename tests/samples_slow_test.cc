// Every shipped sample with each of its bytes corrupted in turn goes
// through the detailed report with and without -d, and through the summary
// report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/sample_reports.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::bodyOf;
using testing::samples;

using Samples = testing::SampleReports;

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
