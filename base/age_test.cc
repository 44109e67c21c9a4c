/*
 * Checks readAgeSeconds against a table of texts and the seconds, or nothing, that each should
 * give, covering every unit, both sides of the bound and several malformed forms.
 */
#include "base/age.h"

#include <gtest/gtest.h>

namespace cap {
namespace {

TEST(Age, ReadsEachUnitAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"90", 90},
      {"90s", 90},
      {"15m", 900},
      {"2h", 7200},
      {"7d", 604800},
      {"0s", 0},
      {"1000000000000", kLongestAgeSeconds},
      {"1000000000001", std::nullopt},
      {"11574074075d", std::nullopt},  // more seconds than the longest age
      {"", std::nullopt},
      {"s", std::nullopt},
      {"2w", std::nullopt},
      {"2hh", std::nullopt},
      {"-5s", std::nullopt},
      {"+5s", std::nullopt},
      {" 5s", std::nullopt},
      {"1.5h", std::nullopt},
  };
  // Streaming the text into the failure message names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(readAgeSeconds(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace cap
