// Fuzz harness: the summary entry of any bytes, taken both as a capture
// file (a descriptor when it begins with "MD" and is long enough) and as a
// bare body. Each runs twice on a copy exactly as long as the input (so a
// read past its end is caught), with a fixed clock, and must write the same
// bytes both times (fuzz/fuzz_check.h).
//
// Output bound: 2048 bytes + 2 bytes per input byte. The largest entries per
// input byte that we could construct come from dead-letter headers one
// behind the other (each 172-byte MQDLH writes its reason line: at most
// 197 bytes, with two 48-character names and the longest reason name),
// from a CICS bridge body (the text 180 bytes in: one byte out per byte in,
// less the header) and from XML orders ("<Status>x" repeated: " S(x)" for
// each, never more than the bytes it shows plus the tag that selects it);
// an ECEDOC summary writes less than one byte a byte, an IDoc about 100
// bytes for a 1010-byte record.
// The constant covers the time stamp, the unknown-type line, the IDoc's
// control-record items, the XML document element's start tag (at most 1023
// characters) and the items of one record cut short by the end.
#include <cstdint>
#include <vector>

#include "base/report.h"
#include "capture/capture_file.h"
#include "dispatch/summary.h"
#include "fuzz/fuzz_check.h"
#include "mq/mqmd.h"

namespace {

constexpr std::uint64_t kFixedBound = 2048;
constexpr std::uint64_t kPerInputByte = 2;

cap::LocalTime fixedClock() { return cap::LocalTime{7, 9, 5, 3}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t bound = kFixedBound + kPerInputByte * std::uint64_t{size};
  for (bool asFile : {true, false}) {
    cap::fuzz::runTwice(size, bound, false, [&](const cap::Report& report) {
      std::vector<std::uint8_t> bytes(data, data + size);
      cap::MutableBytes all(bytes.data(), bytes.size());
      if (asFile) {
        cap::CaptureParts capture = cap::splitCapture(all);
        cap::summarizeMessage(report, capture.md, capture.body, fixedClock);
      } else {
        cap::summarizeMessage(report, cap::defaultDescriptor(), all, fixedClock);
      }
    });
  }
  return 0;
}
