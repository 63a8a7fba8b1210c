/*
 * Checks the date texts, the two-digit year window, the day counts and the minute timers against
 * fixed values. The timer test moves a FakeClock forward by hand, so its steps depend on their
 * order: each reading reflects the advances and restarts before it.
 */
#include "msgbase/util/dates.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_clock.h"

namespace kite::msgbase {
namespace {

TEST(DatesTest, FidoDateAndMmddyyUseTwoDigitYears) {
  struct Case {
    DateTime t;
    const char* fido;  // without the NUL
    const char* mmddyy;
  };
  const Case kCases[] = {
      {{1989, 3, 7, 9, 5, 3}, "07 Mar 89  09:05:03", "030789"},
      {{1999, 12, 31, 23, 59, 59}, "31 Dec 99  23:59:59", "123199"},
      {{2000, 1, 1, 0, 0, 0}, "01 Jan 00  00:00:00", "010100"},
      {{2026, 2, 28, 14, 30, 0}, "28 Feb 26  14:30:00", "022826"},
      {{2079, 11, 5, 1, 2, 3}, "05 Nov 79  01:02:03", "110579"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fido);
    std::string fido = FidoDateString(c.t);
    // Appending '\0' as a char makes it part of the expected string; inside the literal it would
    // end the conversion and be lost.
    EXPECT_EQ(fido, std::string(c.fido) + '\0');
    EXPECT_EQ(fido.size(), 20u);
    EXPECT_EQ(FidoDateText(c.t), c.fido);
    EXPECT_EQ(DateMMDDYY(c.t), c.mmddyy);
  }
}

TEST(DatesTest, TwoDigitYearsAndDayNumbers) {
  EXPECT_EQ(FullYear(0), 2000);
  EXPECT_EQ(FullYear(79), 2079);
  EXPECT_EQ(FullYear(80), 1980);
  EXPECT_EQ(FullYear(99), 1999);
  // 126 is reduced to 26 first, which lies below 80 and so lands in the 2000s.
  EXPECT_EQ(FullYear(126), 2026);
  EXPECT_EQ(DayNumber(1980, 1, 1), 0);
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);  // 2000 was a leap year
  EXPECT_EQ(DayNumber(2100, 3, 1) - DayNumber(2100, 2, 28), 1);  // 2100 is not
  EXPECT_EQ(DayNumber(2000, 1, 1) - DayNumber(1999, 12, 31), 1);
  EXPECT_EQ(DayNumber(2026, 1, 1) - DayNumber(2025, 1, 1), 365);
  EXPECT_EQ(DayNumber(2025, 1, 1) - DayNumber(2024, 1, 1), 366);

  struct Case {
    const char* text;
    std::optional<int> want;
  };
  // The texts cover both sides of the year window, a leap day that exists and one that does not,
  // months 13 and 0, a text one character short, and a letter among the digits.
  const Case kCases[] = {
      {"123199", DayNumber(1999, 12, 31)},
      {"010100", DayNumber(2000, 1, 1)},
      {"022900", DayNumber(2000, 2, 29)},
      {"022926", std::nullopt},  // 2026 has no 29 February
      {"130126", std::nullopt},
      {"000126", std::nullopt},
      {"12312", std::nullopt},
      {"12x199", std::nullopt},
      {"041580", DayNumber(1980, 4, 15)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DayNumberFromMMDDYY(c.text), c.want);
  }
}

TEST(DatesTest, MinuteTimersAcrossMidnight) {
  platform::FakeClock clock(DateTime{2026, 12, 31, 23, 50, 0});
  MinuteTimers timers(clock);
  timers.StartTimer(3);
  clock.AdvanceMinutes(20);
  EXPECT_EQ(timers.ElapsedMinutes(3), 20);  // 23:50 to 00:10
  EXPECT_EQ(timers.ElapsedMinutes(0), 20);  // started at construction
  // Restarting slot 0 at 00:10:00 leaves slot 3 with its own start time.
  timers.StartTimer(0);
  clock.AdvanceSeconds(59);
  // At 00:10:59 the minute field has not changed, so the result is 0. Seconds are dropped and not
  // rounded.
  EXPECT_EQ(timers.ElapsedMinutes(0), 0);
  clock.AdvanceSeconds(1);
  EXPECT_EQ(timers.ElapsedMinutes(0), 1);
  // kSlots is one past the last index, the first value the upper bound must reject.
  timers.StartTimer(MinuteTimers::kSlots);  // ignored
  EXPECT_EQ(timers.ElapsedMinutes(-1), 0);
  // 9:59 is 599 minutes and 10:00 is 600; the difference of -1 counts as a passed midnight and
  // becomes 1439.
  EXPECT_EQ(MinutesBetween(DateTime{2026, 1, 1, 10, 0}, DateTime{2026, 1, 1, 9, 59}), 1439);
  // 23:00 is 1380 and 00:11 is 11, so -1369 + 1440 gives 71.
  EXPECT_EQ(timers.MinutesSince(DateTime{2026, 12, 31, 23, 0}), 71);  // now 00:11
}

}  // namespace
}  // namespace kite::msgbase
