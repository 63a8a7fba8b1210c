/*
 * Formats a DateTime as fixed-width text, reads MMDDYY text back as a day count, and measures
 * minutes by time of day. Years are cut by Mod100 on the way out and widened by FullYear on the
 * way in, so a written date comes back unchanged only for 1980 to 2079. MinuteTimers keeps one
 * start time per slot and measures it against its clock through MinutesBetween.
 */
#include "msgbase/util/dates.h"

#include <cstdio>

namespace kite::msgbase {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The % operator keeps the sign of its left side, so adding 100 lifts negatives into 0..99: -1
// stays -1, then becomes 99.
int Mod100(int v) { return ((v % 100) + 100) % 100; }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must already be 1..12 because it indexes kDays; DayNumberFromMMDDYY tests the month first and
// relies on || stopping there.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::string FidoDateString(const DateTime& t) {
  char buf[32];
  // A month outside 1..12 is shown as Jan, which keeps the index inside kMonths.
  int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", t.day % 100, kMonths[month],
                Mod100(t.year), t.hour % 100, t.minute % 100, t.second % 100);
  std::string s(buf);
  // Building s from buf stops at the terminator, so the field's NUL has to be added as a counted
  // character.
  s.push_back('\0');
  return s;
}

std::string FidoDateText(const DateTime& t) {
  std::string s = FidoDateString(t);
  s.pop_back();
  return s;
}

std::string DateMMDDYY(const DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.month % 100, t.day % 100, Mod100(t.year));
  return buf;
}

int FullYear(int two_digit_year) {
  int yy = Mod100(two_digit_year);
  return yy < 80 ? 2000 + yy : 1900 + yy;
}

int DayNumber(int year, int month, int day) {
  return static_cast<int>(platform::DaysFromCivil(year, month, day) -
                          platform::DaysFromCivil(1980, 1, 1));
}

std::optional<int> DayNumberFromMMDDYY(std::string_view s) {
  if (s.size() != 6) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int month = (s[0] - '0') * 10 + (s[1] - '0');
  int day = (s[2] - '0') * 10 + (s[3] - '0');
  // The century must be known before the day is checked: "00" becomes 2000, a leap year, so
  // "022900" passes.
  int year = FullYear((s[4] - '0') * 10 + (s[5] - '0'));
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return DayNumber(year, month, day);
}

int MinutesBetween(const DateTime& start, const DateTime& now) {
  int minutes = (now.hour * 60 + now.minute) - (start.hour * 60 + start.minute);
  // 23:50 is 1430 and 00:10 is 10, so -1420 + 1440 gives 20. Dates are not compared, so a full day
  // reads as 0.
  return minutes < 0 ? minutes + 1440 : minutes;
}

// The clock is held by reference and must outlive the timers.
MinuteTimers::MinuteTimers(platform::Clock& clock) : clock_(clock) { start_.fill(clock_.Now()); }

void MinuteTimers::StartTimer(int slot) {
  if (slot >= 0 && slot < kSlots) start_[slot] = clock_.Now();
}

int MinuteTimers::ElapsedMinutes(int slot) {
  if (slot < 0 || slot >= kSlots) return 0;
  return MinutesBetween(start_[slot], clock_.Now());
}

}  // namespace kite::msgbase
