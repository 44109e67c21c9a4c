// Fuzz harness: the point-of-sale transaction-log formatter on any body.
//
// Input: one selector byte (bit 0: the detailed option), then the body.
//
// Output bound: 4 KiB + 330 bytes per input byte, over all three streams.
// The worst case is a line of empty records, three bytes each ("",""","...):
// an empty record reads as type 00 from the zero-filled record buffer and
// prints its "Type" line and 19 field lines, 949 bytes in all (measured:
// 316 bytes a byte). An unknown type prints its heading on standard error
// and in the report (about 92 bytes for four bytes); a line end prints a
// heading line of 46 bytes for two bytes.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "records/pos_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool detailed = (data[0] & 1) != 0;
  const std::uint64_t bound = 4096 + 330 * std::uint64_t{size};
  cap::fuzz::runTwice(size, bound, detailed, [&](const cap::Report& report) {
    // A copy exactly as long as the body, so any read past it is caught.
    std::vector<std::uint8_t> body(data + 1, data + size);
    cap::formatPOSLog(report, cap::ByteView(body.data(), body.size()));
  });
  return 0;
}
