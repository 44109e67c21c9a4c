// The shipped sample capture files, and a fixture that puts any body through
// the detailed report with and without -d and through the summary report.
// In the sanitizer build this proves that no formatter reads or writes
// outside the message: each body lies in a buffer of exactly its own length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "dispatch/dispatch.h"
#include "dispatch/summary.h"
#include "idoc/definition_store.h"
#include "mq/mqmd.h"
#include "tests/report_fixture.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap::testing {

// The sample capture files, in name order.
inline std::vector<std::filesystem::path> samples() {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::directory_entry& e :
       std::filesystem::directory_iterator(std::filesystem::path(SOURCE_DIR) / "samples"))
    if (e.path().extension() == ".CAP") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The body of a capture file (behind its descriptor, when it has one).
inline std::string bodyOf(const std::filesystem::path& p) {
  std::string bytes = readFile(p);
  std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
  ByteView body = splitCapture(MutableBytes(file.data(), file.size())).body.view();
  return std::string(body.chars());
}

class SampleReports : public ::testing::Test {
 protected:
  void report(const std::string& body) {
    for (bool detailed : {false, true}) {
      CapturedReport c;
      c.report.detailed = detailed;
      std::vector<std::uint8_t> exact(body.begin(), body.end());
      Mqmd md = defaultDescriptor();
      printMessage(c.report, definitions, &md, MutableBytes(exact.data(), exact.size()));
    }
    // The summary entry, from a copy exactly as long as the body.
    CapturedReport c;
    std::vector<std::uint8_t> exact(body.begin(), body.end());
    summarizeMessage(c.report, defaultDescriptor(), MutableBytes(exact.data(), exact.size()), noon);
    EXPECT_EQ(c.out.text.substr(0, 12), "15 12:00:00 ");
    EXPECT_EQ(c.out.text.substr(c.out.text.size() - 2), "\n\n");
  }

  static LocalTime noon() { return LocalTime{15, 12, 0, 0}; }

  TempDir lockDir{"samples-test"};
  ScopedRuntimeDir runtime{lockDir.path().string()};
  DefinitionStore definitions{(std::filesystem::path(SOURCE_DIR) / "samples" / "definitions").string() + "/"};
};

}  // namespace cap::testing
