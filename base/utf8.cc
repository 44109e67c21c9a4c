#include "base/utf8.h"

#include <cstdint>

namespace cap::utf8 {
namespace {

// The well-formed sequences (the Unicode standard's table of them): a
// lead byte, the range of the byte after it, the count of bytes behind the
// lead; every later byte lies in 0x80-0xBF.
struct Lead {
  std::uint8_t first, last;         // lead bytes
  std::uint8_t secondLo, secondHi;  // the byte after the lead
  std::uint8_t trailing;            // bytes behind the lead
};
// clang-format off
constexpr Lead kLeads[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 1},
    {0xE0, 0xE0, 0xA0, 0xBF, 2},
    {0xE1, 0xEC, 0x80, 0xBF, 2},
    {0xED, 0xED, 0x80, 0x9F, 2},
    {0xEE, 0xEF, 0x80, 0xBF, 2},
    {0xF0, 0xF0, 0x90, 0xBF, 3},
    {0xF1, 0xF3, 0x80, 0xBF, 3},
    {0xF4, 0xF4, 0x80, 0x8F, 3},
};
// clang-format on

}  // namespace

std::size_t sequenceAt(ByteView v, std::size_t at) {
  if (!v.has(at, 1)) return kCut;
  const std::uint8_t lead = v.at(at);
  if (lead < 0x80) return 1;
  for (const Lead& l : kLeads) {
    if (lead < l.first || lead > l.last) continue;
    for (std::size_t k = 1; k <= l.trailing; ++k) {
      if (!v.has(at + k, 1)) return kCut;
      const std::uint8_t b = v.at(at + k);
      const std::uint8_t lo = k == 1 ? l.secondLo : 0x80;
      const std::uint8_t hi = k == 1 ? l.secondHi : 0xBF;
      if (b < lo || b > hi) return kIllFormed;
    }
    return 1 + std::size_t{l.trailing};
  }
  return kIllFormed;
}

}  // namespace cap::utf8
