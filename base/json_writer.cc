// The JSON writer: separators, escapes and the ISO 8859-1 mapping.
#include "base/json_writer.h"

#include <charconv>

#include "base/utf8.h"

namespace cap {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendEscape(std::string& out, unsigned code) {
  out += "\\u00";
  out += kHexDigits[(code >> 4) & 0xF];
  out += kHexDigits[code & 0xF];
}

}  // namespace

void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!filled_.empty()) {
    if (filled_.back()) out_ += ',';
    filled_.back() = true;
  }
}

void JsonWriter::beginObject() {
  separate();
  out_ += '{';
  filled_.push_back(false);
}

void JsonWriter::endObject() {
  out_ += '}';
  filled_.pop_back();
}

void JsonWriter::beginArray() {
  separate();
  out_ += '[';
  filled_.push_back(false);
}

void JsonWriter::endArray() {
  out_ += ']';
  filled_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  separate();
  out_ += '"';
  escapeInto(ByteView::of(name), false);
  out_ += "\":";
  afterKey_ = true;
}

void JsonWriter::number(std::int64_t value) {
  separate();
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, end);
}

void JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}

void JsonWriter::latin1(ByteView bytes) {
  separate();
  out_ += '"';
  escapeInto(bytes, true);
  out_ += '"';
}

void JsonWriter::text(std::string_view utf8) {
  separate();
  out_ += '"';
  escapeInto(ByteView::of(utf8), false);
  out_ += '"';
}

void JsonWriter::hex(ByteView bytes) {
  separate();
  const std::size_t at = out_.size();
  out_.resize(at + 2 * bytes.size() + 2);
  char* p = out_.data() + at;
  *p++ = '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    *p++ = kHexDigits[bytes.at(i) >> 4];
    *p++ = kHexDigits[bytes.at(i) & 0xF];
  }
  *p = '"';
}

void JsonWriter::escapeInto(ByteView bytes, bool latin1) {
  const std::string_view chars = bytes.chars();
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of printable ASCII other than quote and backslash goes as it is.
    std::size_t run = i;
    while (run < chars.size()) {
      const auto c = static_cast<unsigned char>(chars[run]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
      ++run;
    }
    if (run > i) {
      out_.append(chars.substr(i, run - i));
      i = run;
      continue;
    }
    const std::uint8_t b = bytes.at(i);
    if (b == '"' || b == '\\') {
      out_ += '\\';
      out_ += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      switch (b) {
        case '\n':
          out_ += "\\n";
          break;
        case '\t':
          out_ += "\\t";
          break;
        case '\r':
          out_ += "\\r";
          break;
        default:
          appendEscape(out_, b);
      }
    } else if (b < 0x80) {
      out_ += static_cast<char>(b);
    } else if (latin1) {
      if (b < 0xA0) {
        appendEscape(out_, b);
      } else {
        out_ += static_cast<char>(0xC0 | (b >> 6));
        out_ += static_cast<char>(0x80 | (b & 0x3F));
      }
    } else {
      // Text the program made: well-formed UTF-8 passes, but C1 controls
      // (U+0080 to U+009F, encoded C2 80-C2 9F) are escaped as well. A byte
      // that begins no whole sequence (text cut by a byte count inside a
      // character) is written as "?", so the line stays UTF-8.
      const std::size_t n = utf8::sequenceAt(bytes, i);
      if (n == utf8::kIllFormed || n == utf8::kCut) {
        out_ += '?';
      } else if (b == 0xC2 && bytes.at(i + 1) < 0xA0) {
        appendEscape(out_, bytes.at(i + 1));
        ++i;
      } else {
        out_.append(bytes.chars(i, n));
        i += n - 1;
      }
    }
    ++i;
  }
}

}  // namespace cap
