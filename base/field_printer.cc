// The field line printers and text helpers. Every column rule of the reports
// lives here.
#include "base/field_printer.h"

#include <algorithm>

namespace cap {
namespace {

// printField geometry.
constexpr std::size_t kNameColumn = 2;
constexpr std::size_t kNameEnd = 19;  // forced to a space after the name
constexpr std::size_t kValueColumn = 20;
constexpr std::size_t kFieldCut = 45;  // the suffix begins here
constexpr std::size_t kFieldBuffer = 2048;

// printFieldText geometry.
constexpr std::size_t kTextNameEnd = 34;
constexpr std::size_t kTextValueColumn = 35;
constexpr std::size_t kDescriptionColumn = 50;
constexpr std::size_t kTextCut = 78;
constexpr std::size_t kTextBuffer = 1024;

std::string_view untilZero(std::string_view s) {
  std::size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

// Copies `s` into `line` at `at`, keeping within `limit` characters.
void place(char* line, std::size_t limit, std::size_t at, std::string_view s) {
  if (at >= limit) return;
  std::size_t k = std::min(s.size(), limit - at);
  std::copy_n(s.data(), k, line + at);
}

}  // namespace

bool isNonBlank(ByteView field, int width) {
  if (width <= 0) return false;
  std::size_t w = static_cast<std::size_t>(width);
  ByteView inside = field.sub(0, w);
  for (std::size_t i = 0; i < inside.size(); ++i)
    if (inside.at(i) != ' ') return true;
  // Bytes past the end of the message read as zero bytes: not spaces.
  return inside.size() < w;
}

void printField(const Report& r, std::string_view name, int width, ByteView value, std::string_view suffix) {
  if (width > 0 && !r.detailed && !isNonBlank(value, width)) return;
  // The line is built in a buffer that is cut at column 45, so only the
  // first 45 columns of name and value can ever show.
  char line[kFieldCut];
  std::fill_n(line, kFieldCut, ' ');
  place(line, kFieldCut, width > 0 ? kNameColumn : 0, untilZero(name).substr(0, kFieldBuffer - 1));
  line[kNameEnd] = ' ';
  if (width > 0) place(line, kFieldCut, kValueColumn, value.sub(0, static_cast<std::size_t>(width)).text());
  std::string out;
  std::string_view tail = untilZero(suffix);
  out.reserve(kFieldCut + tail.size() + 1);
  out.append(line, kFieldCut);
  out.append(tail);
  out.push_back('\n');
  r.write(out);
}

void printFieldValue(const Report& r, std::string_view name, std::string_view value, std::string_view suffix) {
  printField(r, name, static_cast<int>(value.size()), ByteView::of(value), suffix);
}

void printHeading(const Report& r, std::string_view name, std::string_view suffix) {
  printField(r, name, 0, ByteView(), suffix);
}

void printFieldText(const Report& r, std::string_view name, int width, ByteView value, std::string_view description) {
  if (width > 0 && !r.detailed && !isNonBlank(value, width)) return;
  char line[kTextBuffer];
  std::fill_n(line, kTextBuffer - 1, ' ');
  line[kTextBuffer - 1] = '\0';
  place(line, kTextBuffer - 1, width > 0 ? kNameColumn : 0, untilZero(name));
  line[kTextNameEnd] = ' ';
  if (width > 0) {
    // Exactly `width` bytes, zero bytes included; bytes past the end of the
    // message are zero bytes. Only columns 35-49 can show, so the copy stops
    // at the buffer's end.
    std::size_t w = std::min(static_cast<std::size_t>(width), kTextBuffer - 1 - kTextValueColumn);
    ByteView v = value.sub(0, w);
    std::string_view got = v.chars();
    place(line, kTextBuffer - 1, kTextValueColumn, got);
    std::fill(line + kTextValueColumn + got.size(), line + kTextValueColumn + w, '\0');
  }
  std::string_view desc = untilZero(description);
  place(line, kTextBuffer - 1, kDescriptionColumn, desc);
  if (kDescriptionColumn + desc.size() < kTextBuffer - 1) line[kDescriptionColumn + desc.size()] = '\0';
  line[kTextCut] = '\0';
  std::string out(untilZero(std::string_view(line, kTextCut)));
  out.push_back('\n');
  r.write(out);
}

void printLine(const Report& r, std::string_view text) {
  std::string out(untilZero(text));
  out.push_back('\n');
  r.write(out);
}

std::string copyTrimmed(ByteView field, int width) {
  if (width <= 0) return std::string();
  ByteView f = field.sub(0, static_cast<std::size_t>(width));
  std::size_t w = static_cast<std::size_t>(width);
  std::size_t start = 0;
  while (start < w && f.at(start) == ' ') ++start;
  if (start == w) return std::string();
  // Trailing spaces go, walking back from the last byte of the field (never
  // its first byte); a field that runs past the end of the message ends in
  // zero bytes, which are not spaces. The text then ends at a zero byte.
  std::size_t end = w;
  if (end <= f.size())
    while (end - 1 > start && f.at(end - 1) == ' ') --end;
  return std::string(f.sub(start, end - start).text());
}

std::string previewText(ByteView bytes, std::size_t limit) {
  std::string text(bytes.sub(0, limit).chars());
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

}  // namespace cap
