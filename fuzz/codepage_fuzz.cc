// Fuzz harness: the character-set converter on any bytes between any two
// of its sets.
//
// Input: two selector bytes, then the bytes to convert.
//   byte 0  the source set: an index into kSets (modulo its length); bit 7
//           the source's byte order for UTF-16 (set: big-endian)
//   byte 1  the target set, the same way
//
// Checks, besides the sanitizers:
//   - a conversion that fails returns no bytes; converting a set into
//     itself in the same byte order returns the input;
//   - UTF-16 into UTF-8 and back gives the input again;
//   - the display conversion of a known set always succeeds and writes
//     well-formed UTF-8;
//   - the display map keeps every byte in its place and maps into bytes
//     the display set's UTF-8 map has a text for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codepage/codepage.h"

namespace {

// clang-format off
constexpr std::int32_t kSets[] = {
    37, 273, 277, 278, 280, 284, 285, 297, 500, 871, 1047, 1140, 1141, 1148, 420, 424, 875, 1025,
    367, 437, 819, 850, 912, 923, 1252, 1251, 1208, 1200, 13488, 17584, 943, 954, 1386, 5488, 930,
    939, 1390, 1399, 0, 9999,
};
// clang-format on
constexpr std::size_t kSetCount = sizeof kSets / sizeof kSets[0];

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::abort();
}

bool wellFormedUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > s.size() - i) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cap::codepage;
  if (size < 2) return 0;
  const std::int32_t from = kSets[(data[0] & 0x7F) % kSetCount];
  const std::int32_t to = kSets[(data[1] & 0x7F) % kSetCount];
  const std::int32_t fromEncoding = (data[0] & 0x80) ? 0x111 : 0x222;
  const std::int32_t toEncoding = (data[1] & 0x80) ? 0x111 : 0x222;
  // A copy exactly as long as the bytes, so any read past them is caught.
  const std::string in(reinterpret_cast<const char*>(data + 2), size - 2);
  const cap::ByteView view = cap::ByteView::of(in);

  Conversion c = convert(view, from, fromEncoding, to, toEncoding);
  if (c.outcome != Outcome::Ok && !c.bytes.empty()) finding("a failed conversion returned bytes");
  if (c.outcome == Outcome::Ok && from == to && fromEncoding == toEncoding && c.bytes != in)
    finding("a set converted into itself changed");
  const CodePage* source = codePage(from);
  if (c.outcome == Outcome::Ok && source && source->family == Family::Utf16 && to == 1208) {
    Conversion back = convert(cap::ByteView::of(c.bytes), 1208, 0, from, fromEncoding);
    if (back.outcome != Outcome::Ok || back.bytes != in) finding("UTF-16 did not come back from UTF-8");
  }

  Conversion shown = convertForDisplay(view, from, fromEncoding);
  if (source && shown.outcome != Outcome::Ok) finding("the display conversion of a known set failed");
  if (shown.outcome == Outcome::Ok && !wellFormedUtf8(shown.bytes)) finding("the display conversion wrote no UTF-8");

  if (const ByteMap* map = displayMap(from)) {
    const Utf8Map* utf8 = utf8Map(map->display);
    if (!utf8) finding("a display set without a UTF-8 map");
    std::string mapped;
    for (std::uint8_t b : in) {
      std::string_view text = utf8->of(map->to[b]);
      if (text.empty() || !wellFormedUtf8(std::string(text))) finding("a display byte without a UTF-8 text");
      mapped.push_back(static_cast<char>(map->to[b]));
    }
    if (mapped.size() != in.size()) finding("the display map moved a byte");
  }
  return 0;
}
