// A moment as the summary report's time stamp shows it: the day of the
// month and the time of day in the machine's local time. The programs read
// it from the platform's clock; tests hand in a fixed one.
#pragma once

namespace cap {

struct LocalTime {
  int day = 1;  // of the month, 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Where the summary report takes the current time from.
using Clock = LocalTime (*)();

}  // namespace cap
