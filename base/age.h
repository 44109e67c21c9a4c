// An age as a person types it on a command line: a whole number of
// seconds, alone or followed by "s", or of minutes, hours or days followed
// by "m", "h" or "d" (90s, 15m, 2h, 7d).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cap {

// The longest age taken (about 31,700 years): its microseconds fit a
// signed 64-bit count with room to spare.
inline constexpr std::int64_t kLongestAgeSeconds = 1000000000000;

// The age in seconds, or none for anything else (no digits, another unit,
// more than one letter, a sign, or more than kLongestAgeSeconds).
std::optional<std::int64_t> readAgeSeconds(std::string_view text);

}  // namespace cap
