/*
 * Turns annotated hex into bytes in one left-to-right pass over the text with a single index. Each
 * token (quoted text, a typed number or a hex pair) is built into a piece that repeat appends
 * once, or n times when a *n follows it. Whitespace and comments only move the index, and newlines
 * also advance the line count that error messages report. The first syntax error stops the pass
 * and returns false, leaving whatever was appended so far in `out`.
 */
#include "tests/hex_text.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace cap::testing {
namespace {

// Returns the digit's value in either letter case, or -1 for any other character; callers treat a
// negative result as a syntax error.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Emits the low `bytes` bytes of v, most significant first when bigEndian; e.g. 284 (0x11c) as
// four little-endian bytes gives 1c 01 00 00.
void appendInt(std::string& out, std::uint64_t v, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    int shift = 8 * (bigEndian ? bytes - 1 - i : i);
    out.push_back(static_cast<char>((v >> shift) & 0xff));
  }
}

}  // namespace

bool hexToBytes(const std::string& text, std::string& out, std::string& error) {
  std::size_t i = 0, line = 1;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  // The count must follow the '*' directly: "ab"*3 appends ababab, and *0 appends nothing.
  auto repeat = [&](std::string piece) -> bool {
    if (i < text.size() && text[i] == '*') {
      ++i;
      std::size_t start = i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      if (start == i) return fail("count expected after *");
      long n = std::strtol(text.substr(start, i - start).c_str(), nullptr, 10);
      for (long k = 0; k < n; ++k) out += piece;
    } else {
      out += piece;
    }
    return true;
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      std::string piece;
      ++i;
      // A raw newline inside quotes is kept in the text and still counted, so later errors name
      // the right line.
      while (i < text.size() && text[i] != '"') {
        char ch = text[i++];
        if (ch == '\n') ++line;
        if (ch != '\\') {
          piece.push_back(ch);
          continue;
        }
        if (i >= text.size()) return fail("escape at end");
        char e = text[i++];
        switch (e) {
          case 'n':
            piece.push_back('\n');
            break;
          case 'r':
            piece.push_back('\r');
            break;
          case 't':
            piece.push_back('\t');
            break;
          case '0':
            piece.push_back('\0');
            break;
          case '\\':
            piece.push_back('\\');
            break;
          case '"':
            piece.push_back('"');
            break;
          case 'x': {
            if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0)
              return fail("bad \\x escape");
            piece.push_back(static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
            i += 2;
            break;
          }
          default:
            return fail(std::string("unknown escape \\") + e);
        }
      }
      if (i >= text.size()) return fail("unterminated text");
      ++i;
      if (!repeat(piece)) return false;
    } else if (text.compare(i, 5, "le32:") == 0 || text.compare(i, 5, "be32:") == 0 ||
               text.compare(i, 5, "le16:") == 0 || text.compare(i, 4, "f64:") == 0) {
      // The first character picks the kind: 'f' is f64 (a 4-character prefix, always 8 bytes
      // little-endian), 'b' is be32, anything else little-endian; "16" at offset 2 selects 2
      // bytes.
      bool isDouble = text[i] == 'f';
      bool big = text[i] == 'b';
      int bytes = text.compare(i + 2, 2, "16") == 0 ? 2 : 4;
      i += isDouble ? 4 : 5;
      std::size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '*') ++i;
      std::string num = text.substr(start, i - start);
      char* end = nullptr;
      std::string piece;
      if (isDouble) {
        double d = std::strtod(num.c_str(), &end);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        appendInt(piece, bits, 8, false);
      } else {
        // Base 0 also takes 0x and leading-zero octal; a negative value keeps its low bytes, so
        // le16:-1 gives ff ff.
        long long v = std::strtoll(num.c_str(), &end, 0);
        appendInt(piece, static_cast<std::uint64_t>(v), bytes, big);
      }
      // Checked after conversion: an empty number or trailing characters that strto* did not
      // consume, such as le32:12z, fail.
      if (num.empty() || !end || *end) return fail("bad number '" + num + "'");
      if (!repeat(piece)) return false;
    } else {
      // Exactly two characters are consumed, so pairs may abut, as in 4d442020; a lone digit
      // before the end fails.
      if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) return fail("hex pair expected");
      std::string piece(1, static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
      i += 2;
      if (!repeat(piece)) return false;
    }
  }
  return true;
}

}  // namespace cap::testing
