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
// The same clock in microseconds, and a sleep of that many (none for 0 or
// less). A sleep is not cut short by a signal the program catches: a
// caller that must notice one sleeps in slices.
std::int64_t steadyMicroseconds();
void sleepMicroseconds(std::int64_t us);

// The current UTC date and time.
struct UtcNow {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};
UtcNow utcNow();

// The current day of the month and time of day in the local time zone.
LocalTime localTimeNow();

}  // namespace cap::platform
