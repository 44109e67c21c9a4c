/*
 * Turns a descriptor's PutDate and PutTime digits into one count of hundredths of a second since
 * the 1970 epoch (UTC), and turns that count back into ISO text. putTimeHundredths checks each
 * digit group and the calendar day, then folds days, hours, minutes, seconds and hundredths into
 * the count. isoPutTime splits the count into a day and the hundredths within it, and recovers the
 * civil date with the inverse of daysFromCivil.
 */
#include "mq/put_time.h"

#include <cstdio>

namespace cap {
namespace {

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Gregorian rule: a year divisible by 400 is a leap year, one divisible by 100 but not by 400 is
  // not, so 2000 is and 1900 is not. month must be 1 to 12, because it indexes kDays.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date of the Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of a year and January and
  // February belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The number the digits at `off` make, or -1 when one is no digit.
int digitsAt(ByteView v, std::size_t off, std::size_t count) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = v.at(off + i);
    // A non-digit makes the whole group -1, which the range checks in putTimeHundredths reject.
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> putTimeHundredths(ByteView putDate, ByteView putTime) {
  if (putDate.size() < 8 || putTime.size() < 8) return std::nullopt;
  const int year = digitsAt(putDate, 0, 4), month = digitsAt(putDate, 4, 2), day = digitsAt(putDate, 6, 2);
  const int hour = digitsAt(putTime, 0, 2), minute = digitsAt(putTime, 2, 2), second = digitsAt(putTime, 4, 2);
  const int hundredths = digitsAt(putTime, 6, 2);
  // The month is range-checked before daysInMonth is called, so kDays is never indexed out of
  // range.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0)
    return std::nullopt;
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // For example, the day after the epoch at one second and five hundredths past midnight:
  // ((1*24+0)*60+0)*6000 = 8640000, plus 100 and 5, gives 8640105.
  return ((days * 24 + hour) * 60 + minute) * 6000 + second * 100 + hundredths;
}

std::string isoPutTime(std::int64_t hundredths) {
  std::int64_t days = hundredths / 8640000, rest = hundredths % 8640000;
  // This floors the division, so a count before the epoch lands on the earlier day: -1 becomes day
  // -1 with rest 8639999, shown as 23:59:59.99.
  if (rest < 0) {
    rest += 8640000;
    --days;
  }
  // The civil date of a day count (the inverse of daysFromCivil).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%02lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / 360000), static_cast<long long>(rest / 6000 % 60),
                static_cast<long long>(rest / 100 % 60), static_cast<long long>(rest % 100));
  return text;
}

std::optional<std::int64_t> putTimeHundredths(const Mqmd& md) {
  return putTimeHundredths(mdBytes(md, md::PutDate), mdBytes(md, md::PutTime));
}

}  // namespace cap
