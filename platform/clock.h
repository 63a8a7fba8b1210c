// Time of day and a monotonic clock, the stand-in for the DOS date/time services.
#pragma once

#include <cstdint>

namespace kite::platform {

struct DateTime {
  int year = 1980;  // full year, e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0..99
  int weekday = 0;     // 0 = Sunday .. 6 = Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;            // local time
  virtual int64_t MonotonicMs() = 0;     // for timeouts and durations; never goes back
  virtual void SleepMs(int64_t ms) = 0;  // the fake only advances its time
};

// Civil-date arithmetic on the proleptic Gregorian calendar, right across 2000
// and every leap year. Day 0 is Thursday 1 January 1970.
constexpr int64_t DaysFromCivil(int year, int month, int day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;                                             // [0, 399]
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                     // [0, 146096]
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

constexpr CivilDate CivilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

// 0 = Sunday .. 6 = Saturday.
constexpr int WeekdayFromDays(int64_t days) { return static_cast<int>(((days + 4) % 7 + 7) % 7); }

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) - DaysFromCivil(2000, 2, 28) == 2);
static_assert(CivilFromDays(DaysFromCivil(2024, 2, 29)).day == 29);
static_assert(WeekdayFromDays(DaysFromCivil(2026, 12, 22)) == 2);  // a Tuesday
static_assert(WeekdayFromDays(DaysFromCivil(1969, 12, 28)) == 0);  // a Sunday

}  // namespace kite::platform
