// Fuzz harness: the summary entry of an arbitrary capture file, read both
// as a file (a descriptor when it begins with "MD" and is long enough) and
// as a bare body. It checks two properties of every entry besides the
// sanitizers' own:
//
// - The entry is bounded by the input: at most kFixedBound + input size.
//   The largest entries per input byte come from a CICS bridge body (the
//   text 180 bytes in: about one byte out per byte in) and from XML orders
//   (" S(x)" for each "<Status>x<": never more than the bytes it shows plus
//   the tag that selects it). The fixed part covers the time stamp, the
//   unknown-type line, the IDoc's control-record items, the document
//   element's start tag (at most 1023 characters) and the items of one
//   record or element cut short by the end of the body.
// - The same input gives the same entry twice.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "base/report.h"
#include "capture/capture_file.h"
#include "dispatch/summary.h"
#include "mq/mqmd.h"

namespace {

constexpr std::size_t kFixedBound = 2048;

cap::LocalTime fixedClock() { return cap::LocalTime{7, 9, 5, 3}; }

// The entry of one capture file, from a fresh copy exactly as long as the
// input (the dispatcher repairs header words in place).
std::string entry(const std::uint8_t* data, std::size_t size, bool asFile) {
  cap::StringSink out;
  cap::DiscardSink console, error;
  cap::Report report(out, console, error);
  std::vector<std::uint8_t> bytes(data, data + size);
  cap::MutableBytes all(bytes.data(), bytes.size());
  if (asFile) {
    cap::CaptureParts capture = cap::splitCapture(all);
    cap::summarizeMessage(report, capture.md, capture.body, fixedClock);
  } else {
    cap::summarizeMessage(report, cap::defaultDescriptor(), all, fixedClock);
  }
  return out.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool asFile : {true, false}) {
    std::string first = entry(data, size, asFile);
    if (first.size() > kFixedBound + size) {
      std::fprintf(stderr, "entry of %zu bytes for an input of %zu bytes\n", first.size(), size);
      std::abort();
    }
    if (entry(data, size, asFile) != first) {
      std::fprintf(stderr, "the same input gave two different entries\n");
      std::abort();
    }
  }
  return 0;
}
