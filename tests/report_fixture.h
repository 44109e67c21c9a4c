// A report whose three streams are strings, for tests.
#pragma once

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

}  // namespace cap::testing
