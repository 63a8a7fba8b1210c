// Dates and the minute timers. Every routine takes the time as a parameter (or
// reads it from a Clock) so callers and tests decide what "now" is.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kite::msgbase {

using platform::DateTime;

// The FTS-0001 date field: "07 Mar 89  09:05:03" followed by one NUL, 20
// characters in all. The year is year % 100, so 2000 is "00" and 2026 "26".
std::string FidoDateString(const DateTime& t);
// The same without the field's NUL: the text shown to people and written to
// text files ("07 Mar 89  09:05:03", 19 characters).
std::string FidoDateText(const DateTime& t);

// "MMDDYY" with two digits each; the year is year % 100.
std::string DateMMDDYY(const DateTime& t);

// Two-digit years read back: 00-79 are 2000-2079, 80-99 are 1980-1999.
// Values outside 0..99 are taken modulo 100 first.
int FullYear(int two_digit_year);

// Days since 1 January 1980 (that day is 0), right across 2000 and leap years;
// the difference of two is the days between them.
int DayNumber(int year, int month, int day);
inline int DayNumber(const DateTime& t) { return DayNumber(t.year, t.month, t.day); }
// The day number of an "MMDDYY" text; nullopt unless it is six digits naming a
// real date.
std::optional<int> DayNumberFromMMDDYY(std::string_view mmddyy);

// Minutes from `start` to `now` by time of day only, plus 1440 when now is
// earlier than start (the timer passed midnight): 23:50 to 00:10 is 20.
int MinutesBetween(const DateTime& start, const DateTime& now);

// Numbered timers over a Clock. Every slot starts at construction.
class MinuteTimers {
 public:
  static constexpr int kSlots = 10;

  explicit MinuteTimers(platform::Clock& clock);

  // A slot outside 0..kSlots-1 is ignored (and reads as 0 minutes).
  void StartTimer(int slot);
  int ElapsedMinutes(int slot);
  // Minutes from `start` to now, by the same rule.
  int MinutesSince(const DateTime& start) { return MinutesBetween(start, clock_.Now()); }

 private:
  platform::Clock& clock_;
  std::array<DateTime, kSlots> start_;
};

}  // namespace kite::msgbase
