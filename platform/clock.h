// Clocks: the wall clock, a steady clock for waits, and the date and time
// in UTC and in the local time zone.
#pragma once

#include <cstdint>

#include "base/local_time.h"

namespace cap::platform {

// Nanoseconds since 1970 (wall clock).
std::int64_t wallClockNanoseconds();
// A clock that never steps, in milliseconds.
std::int64_t steadyMilliseconds();
void sleepMilliseconds(int ms);

// The current UTC date and time.
struct UtcNow {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};
UtcNow utcNow();

// The current day of the month and time of day in the local time zone.
LocalTime localTimeNow();

}  // namespace cap::platform
