// A report whose three streams are strings, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_view.h"
#include "common/report.h"

namespace cap::testing {

struct CapturedReport {
  StringSink out, console, error;
  Report report{out, console, error};
};

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

inline ByteView bytesOf(std::string_view s) { return ByteView::of(s); }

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
