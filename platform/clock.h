// Time of day and a monotonic clock, the stand-in for the DOS date/time services.
#pragma once

#include <cstdint>

namespace kite::platform {

struct DateTime {
  int year = 1980;     // full year, e.g. 2026
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int hour = 0;        // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0..99
  int weekday = 0;     // 0 = Sunday .. 6 = Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;          // local time
  virtual int64_t MonotonicMs() = 0;   // for timeouts and durations; never goes back
  virtual void SleepMs(int64_t ms) = 0;  // the fake only advances its time
};

}  // namespace kite::platform
