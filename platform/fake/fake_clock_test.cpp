/*
 * Checks the calendar arithmetic of FakeClock and which of its two clocks each call moves. The
 * first test runs a table of independent cases; the second drives one clock through a sequence, so
 * its later expectations depend on the earlier steps.
 */
#include "platform/fake/fake_clock.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kite::platform {
namespace {

// Leaves out the hundredths, which need a check of their own.
auto Fields(const DateTime& t) {
  return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.weekday);
}

TEST(FakeClockTest, AdvanceRollsOverDatesAndWeekdays) {
  struct Case {
    const char* name;
    DateTime start;
    int64_t advance_ms;
    DateTime want;  // weekday included
  };
  // Weekdays count from 0 for Sunday, as 1 March 2026 shows.
  const Case kCases[] = {
      {"midnight", {1999, 12, 31, 23, 59, 30}, 45000, {2000, 1, 1, 0, 0, 15, 0, 6}},
      {"leap day 2000", {2000, 2, 28, 23, 0, 0}, 3600000, {2000, 2, 29, 0, 0, 0, 0, 2}},
      {"after leap day 2000", {2000, 2, 29, 12, 0, 0}, 86400000, {2000, 3, 1, 12, 0, 0, 0, 3}},
      {"no leap day 1900 rule in 2100",
       {2100, 2, 28, 12, 0, 0},
       86400000,
       {2100, 3, 1, 12, 0, 0, 0, 1}},
      {"2026 not leap", {2026, 2, 28, 23, 59, 59}, 1000, {2026, 3, 1, 0, 0, 0, 0, 0}},
      {"1989", {1989, 3, 7, 9, 5, 3}, 0, {1989, 3, 7, 9, 5, 3, 0, 2}},
      {"month end", {2026, 4, 30, 23, 59, 0}, 60000, {2026, 5, 1, 0, 0, 0, 0, 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeClock clock(c.start);
    clock.AdvanceMs(c.advance_ms);
    EXPECT_EQ(Fields(clock.Now()), Fields(c.want));
  }
}

TEST(FakeClockTest, SleepAdvancesBothClocksSetMovesOnlyTheWallClock) {
  FakeClock clock(DateTime{2026, 12, 22, 23, 59, 0});
  EXPECT_EQ(clock.Now().weekday, 2);
  clock.SleepMs(1500);
  clock.AdvanceMinutes(2);
  // 1500 ms slept plus 2 * 60000 ms; the advance does not count as a sleep.
  EXPECT_EQ(clock.MonotonicMs(), 121500);
  EXPECT_EQ(clock.sleep_calls(), 1);
  DateTime now = clock.Now();
  // 121.5 seconds after 23:59:00 is 00:01:01.50 the next day.
  EXPECT_EQ(Fields(now), Fields(DateTime{2026, 12, 23, 0, 1, 1, 0, 3}));
  EXPECT_EQ(now.hundredths, 50);
  clock.Set(DateTime{1980, 1, 1, 0, 0, 0});
  EXPECT_EQ(clock.MonotonicMs(), 121500);
  // If this were applied, the year would fall back to 1979.
  clock.AdvanceMs(-5000);
  EXPECT_EQ(clock.Now().year, 1980);
  EXPECT_EQ(clock.Now().weekday, 2);
  clock.Set(DateTime{2026, 13, 1, 10, 60, 0});  // normalised
  EXPECT_EQ(Fields(clock.Now()), Fields(DateTime{2027, 1, 1, 11, 0, 0, 0, 5}));
}

}  // namespace
}  // namespace kite::platform
