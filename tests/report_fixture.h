// A report whose three streams are strings, for tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_view.h"
#include "base/report.h"
#include "tests/hex_text.h"

namespace cap::testing {

struct CapturedReport {
  StringSink out, console, error;
  Report report{out, console, error};
};

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The expected text of a field line, written from the column rules: the name
// from column 2, the value from column 20, both padded (or cut) to column
// 45, then the suffix.
inline std::string fieldLine(const std::string& name, const std::string& value, const std::string& suffix = "") {
  std::string line = "  " + name;
  line.resize(20, ' ');
  line += value;
  line.resize(45, ' ');
  return line + suffix + "\n";
}
// The blank separator line: 45 spaces.
inline const std::string kBlankLine = spaces(45) + "\n";

inline ByteView bytesOf(std::string_view s) { return ByteView::of(s); }

// The bytes of annotated hex in a buffer of exactly their length, so that
// AddressSanitizer sees any read past them.
inline std::vector<std::uint8_t> bytesFromHex(const std::string& hex) {
  std::string bytes, error;
  EXPECT_TRUE(hexToBytes(hex, bytes, error)) << error;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// 32-bit integers as they lie in a message, in either byte order.
inline std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string be32(std::uint32_t v) {
  std::string s = le32(v);
  return std::string(s.rbegin(), s.rend());
}

}  // namespace cap::testing
