// The POSIX implementation of the clocks.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <ctime>

namespace cap::platform {

std::int64_t wallClockNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Whole seconds scaled to nanoseconds plus the fraction: 2 s and 500 ns give 2000000500.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t steadyMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The fraction is truncated: 999999999 ns adds 999 ms, never a whole second.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMilliseconds(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  // nanosleep writes the time still left into ts, so after EINTR the loop sleeps only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::int64_t steadyMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void sleepMicroseconds(std::int64_t us) {
  if (us <= 0) return;
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

UtcNow utcNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  gmtime_r(&ts.tv_sec, &t);
  // Hundredths are truncated from nanoseconds: 987654321 ns gives 98.
  return UtcNow{t.tm_year + 1900,
                t.tm_mon + 1,
                t.tm_mday,
                t.tm_hour,
                t.tm_min,
                t.tm_sec,
                static_cast<int>(ts.tv_nsec / 10000000)};
}

LocalTime localTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTime t;
  // When the conversion fails, the default-built LocalTime is returned.
  if (localtime_r(&now, &local) == nullptr) return t;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

}  // namespace cap::platform
