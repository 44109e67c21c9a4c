// Control bytes shown as "?" on a terminal.
#include "base/terminal_text.h"

#include <cstddef>
#include <cstdint>

#include "base/byte_view.h"

namespace cap {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A byte below 0x80 as a terminal may show it.
char shownAscii(std::uint8_t b) {
  if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) return '?';
  return static_cast<char>(b);
}

// A byte on its own: outside a well-formed UTF-8 sequence, or in a locale
// that is not UTF-8.
char shownAlone(std::uint8_t b) {
  if (b < 0x80) return shownAscii(b);
  return b <= 0x9F ? '?' : static_cast<char>(b);
}

// The well-formed UTF-8 sequences (the Unicode standard's table of them):
// a lead byte, the range of the byte after it, the count of bytes behind
// the lead; every later byte lies in 0x80-0xBF.
struct Utf8Lead {
  std::uint8_t first, last;         // lead bytes
  std::uint8_t secondLo, secondHi;  // the byte after the lead
  std::uint8_t trailing;            // bytes behind the lead
};
// clang-format off
constexpr Utf8Lead kLeads[] = {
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

constexpr std::size_t kIllFormed = 0;
constexpr std::size_t kCut = static_cast<std::size_t>(-1);

// The length of the well-formed sequence at `at`; kIllFormed when the
// bytes there begin none; kCut when the bytes up to the end begin one
// that the end cuts off.
std::size_t sequenceAt(ByteView v, std::size_t at) {
  const std::uint8_t lead = v.at(at);
  for (const Utf8Lead& l : kLeads) {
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

// Filters `v` into `out`. Unless `last`, a sequence cut off at the end is
// left out; its offset is returned (the size of `v` when none is).
std::size_t filterUtf8(ByteView v, std::string& out, bool last) {
  std::size_t i = 0;
  while (i < v.size()) {
    const std::uint8_t b = v.at(i);
    if (b < 0x80) {
      out.push_back(shownAscii(b));
      ++i;
      continue;
    }
    const std::size_t n = sequenceAt(v, i);
    if (n == kCut && !last) return i;
    if (n == kCut || n == kIllFormed) {
      out.push_back(shownAlone(b));
      ++i;
      continue;
    }
    // U+0080-U+009F, the C1 controls, are C2 80 to C2 9F.
    const bool c1 = b == 0xC2 && v.at(i + 1) <= 0x9F;
    std::string_view sequence = v.chars(i, n);
    if (c1)
      out.append(n, '?');
    else
      out.append(sequence);
    i += n;
  }
  return v.size();
}

}  // namespace

bool localeNamesUtf8(std::string_view name) {
  std::string_view codeset = name;
  if (std::size_t dot = name.find('.'); dot != std::string_view::npos) codeset = name.substr(dot + 1);
  if (std::size_t at = codeset.find('@'); at != std::string_view::npos) codeset = codeset.substr(0, at);
  return equalsIgnoringCase(codeset, "utf-8") || equalsIgnoringCase(codeset, "utf8");
}

void TerminalFilter::filter(std::string_view bytes, std::string& out) {
  if (charset_ == TerminalCharset::Other) {
    const ByteView v = ByteView::of(bytes);
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(shownAlone(v.at(i)));
    return;
  }
  std::string joined;
  if (!held_.empty()) {
    joined = held_ + std::string(bytes);
    held_.clear();
    bytes = joined;
  }
  const ByteView v = ByteView::of(bytes);
  const std::size_t done = filterUtf8(v, out, false);
  held_ = std::string(v.from(done).chars());
}

void TerminalFilter::finish(std::string& out) {
  if (held_.empty()) return;
  // The held bytes begin a sequence that nothing completed: the lead and
  // whatever followed it are bytes on their own.
  const ByteView v = ByteView::of(held_);
  for (std::size_t i = 0; i < v.size(); ++i) out.push_back(shownAlone(v.at(i)));
  held_.clear();
}

std::string TerminalFilter::apply(TerminalCharset charset, std::string_view bytes) {
  TerminalFilter f(charset);
  std::string out;
  f.filter(bytes, out);
  f.finish(out);
  return out;
}

}  // namespace cap
