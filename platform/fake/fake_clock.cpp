/*
 * Keeps the wall time as one count of milliseconds and converts at the edges: Set() folds calendar
 * fields into it and Now() splits it back. AdvanceMs() adds to it and to the separate monotonic
 * count.
 */
#include "platform/fake/fake_clock.h"

namespace kite::platform {
namespace {

constexpr int64_t kMsPerDay = 86400000;

// Rounds down where C++ division rounds towards zero: FloorDiv(-1, 86400000) is -1, so a time
// before 1970 falls on the day before, with a remainder that is not negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

FakeClock::FakeClock() : FakeClock(DateTime{2026, 1, 1, 12, 0, 0, 0, 0}) {}

FakeClock::FakeClock(const DateTime& start) { Set(start); }

void FakeClock::Set(const DateTime& t) {
  // Months out of range roll the year first so DaysFromCivil sees 1..12.
  int64_t months = static_cast<int64_t>(t.year) * 12 + (t.month - 1);
  // Month 13 of 2026 is 24324 months, which gives year 2027, month 1.
  int year = static_cast<int>(FloorDiv(months, 12));
  int month = static_cast<int>(months - static_cast<int64_t>(year) * 12) + 1;
  int64_t days = DaysFromCivil(year, month, 1) + (t.day - 1);
  wall_ms_ = days * kMsPerDay +
             ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 +
             static_cast<int64_t>(t.hundredths) * 10;
}

DateTime FakeClock::Now() {
  int64_t days = FloorDiv(wall_ms_, kMsPerDay);
  int64_t ms = wall_ms_ - days * kMsPerDay;
  CivilDate d = CivilFromDays(days);
  DateTime t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  t.weekday = WeekdayFromDays(days);
  return t;
}

void FakeClock::AdvanceMs(int64_t ms) {
  if (ms <= 0) return;
  wall_ms_ += ms;
  monotonic_ms_ += ms;
}

}  // namespace kite::platform
