/*
 * Counts the leading digits, allows at most one unit letter behind them, then builds the number
 * with a bound check after each digit, so no step can overflow.
 */
#include "base/age.h"

namespace cap {

std::optional<std::int64_t> readAgeSeconds(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || text.size() - digits > 1) return std::nullopt;
  std::int64_t unit = 1;
  if (digits < text.size()) {
    switch (text[digits]) {
      case 's':
        break;
      case 'm':
        unit = 60;
        break;
      case 'h':
        unit = 3600;
        break;
      case 'd':
        unit = 86400;
        break;
      default:
        return std::nullopt;
    }
  }
  std::int64_t number = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    number = number * 10 + (text[i] - '0');
    if (number > kLongestAgeSeconds) return std::nullopt;
  }
  // Compares the number with the bound divided by the unit rather than forming the product: for
  // "11574074075d" the limit is 11574074, so the text is refused.
  if (number > kLongestAgeSeconds / unit) return std::nullopt;
  return number * unit;
}

}  // namespace cap
