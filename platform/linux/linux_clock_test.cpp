/*
 * Checks the system clock for plausible values, since the real time cannot be predicted.
 */
#include "platform/linux/linux_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kite::platform {
namespace {

TEST(LinuxClockTest, NowAgreesWithTheCalendarAndMonotonicNeverGoesBack) {
  LinuxClock clock;
  DateTime t = clock.Now();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LE(t.hundredths, 99);
  // The weekday is worked out again from the date, apart from the field localtime_r filled in.
  EXPECT_EQ(t.weekday, WeekdayFromDays(DaysFromCivil(t.year, t.month, t.day)));
  int64_t a = clock.MonotonicMs();
  int64_t b = clock.MonotonicMs();
  EXPECT_LE(a, b);
  clock.SleepMs(0);  // returns at once
}

}  // namespace
}  // namespace kite::platform
