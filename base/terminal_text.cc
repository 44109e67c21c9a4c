// Control bytes shown as "?" on a terminal.
#include "base/terminal_text.h"

#include <cstddef>
#include <cstdint>

#include "base/byte_view.h"
#include "base/utf8.h"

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
    const std::size_t n = utf8::sequenceAt(v, i);
    if (n == utf8::kCut && !last) return i;
    if (n == utf8::kCut || n == utf8::kIllFormed) {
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
