#include "capture/put_time.h"

#include "capture/capture_file.h"

namespace cap {
namespace {

bool allDigits(ByteView v) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v.at(i) < '0' || v.at(i) > '9') return false;
  return true;
}

}  // namespace

std::optional<std::int64_t> putTimeHundredths(const Mqmd& md) {
  if (!allDigits(mdBytes(md, md::PutDate)) || !allDigits(mdBytes(md, md::PutTime))) return std::nullopt;
  const std::optional<CalendarTime> t = putTimeOf(md);
  // The last two digits of PutTime are hundredths; isValidCalendarTime
  // takes them where it takes milliseconds, and 0-99 is within its bound.
  if (!t || !isValidCalendarTime(*t) || t->millisecond > 99) return std::nullopt;
  return secondsSinceEpoch(*t) * 100 + t->millisecond;
}

}  // namespace cap
