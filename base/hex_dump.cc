// The hex dump of a message's bytes.
#include "base/hex_dump.h"

#include <string>

namespace cap {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr std::size_t kGroup = 8;
// How many lines are formatted before they are written.
constexpr std::size_t kLinesPerWrite = 4096;
constexpr char kDigits[] = "0123456789abcdef";

void appendOffset(std::string& out, std::size_t offset) {
  // Eight digits, as the layout has them: an offset of 4 GiB or more shows
  // its low 32 bits.
  for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(offset >> shift) & 0xF];
}

void appendLine(std::string& out, ByteView line, std::size_t offset) {
  appendOffset(out, offset);
  out += "  ";
  for (std::size_t i = 0; i < kBytesPerLine; ++i) {
    if (i == kGroup) out += ' ';
    if (i < line.size()) {
      const std::uint8_t b = line.at(i);
      out += kDigits[b >> 4];
      out += kDigits[b & 0xF];
      out += ' ';
    } else {
      out += "   ";
    }
  }
  out += " |";
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::uint8_t b = line.at(i);
    out += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
  }
  out += "|\n";
}

}  // namespace

void writeHexDump(Sink& out, ByteView bytes) {
  std::string text;
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    text.clear();
    for (std::size_t n = 0; n < kLinesPerWrite && offset < bytes.size(); ++n, offset += kBytesPerLine)
      appendLine(text, bytes.sub(offset, kBytesPerLine), offset);
    out.write(text);
  }
  text.clear();
  appendOffset(text, bytes.size());
  text += '\n';
  out.write(text);
}

}  // namespace cap
