/*
 * Turns the Date text of a message into a day number and compares its age with a limit. The text
 * is split at spaces and searched for a month name; the words on either side of it are the day and
 * the year, so the rest of the text does not matter. A text without a real date gives no day
 * number, and the age test then answers false.
 */
#include "util/message_age.h"

#include <cctype>
#include <string>
#include <vector>

#include "msgbase/util/dates.h"
#include "msgbase/util/strings.h"

namespace kite::util {
namespace {

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

int MonthNumber(std::string_view word) {
  static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string upper = msgbase::UpperCase(word);
  for (int m = 0; m < 12; ++m)
    if (upper == kMonths[m]) return m + 1;
  return 0;
}

// All digits: the number; otherwise -1.
int Digits(std::string_view word) {
  // Four digits at most keep v well within int; a longer word such as 20260 is refused, not cut.
  if (word.empty() || word.size() > 4) return -1;
  int v = 0;
  for (char ch : word) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
    v = v * 10 + (ch - '0');
  }
  return v;
}

}  // namespace

std::optional<int> MessageDayNumber(std::string_view date) {
  const std::vector<std::string_view> w = Words(date);
  // Starts at 1 and stops one short of the end, so the words at i - 1 and i + 1 exist.
  for (size_t i = 1; i + 1 < w.size(); ++i) {
    const int month = MonthNumber(w[i]);
    if (month == 0) continue;
    const int day = Digits(w[i - 1]);
    const int y = Digits(w[i + 1]);
    if (day < 1 || y < 0) return std::nullopt;
    const size_t width = w[i + 1].size();
    // The number of digits decides, not the value: 126 gives 2026, while 0126 would stay the year
    // 126.
    const int year = width <= 2 ? msgbase::FullYear(y) : width == 3 ? 1900 + y : y;
    const int64_t days = platform::DaysFromCivil(year, month, day);
    // A day the month does not have (31 Feb) moves into the next month.
    if (platform::CivilFromDays(days).day != day) return std::nullopt;
    return msgbase::DayNumber(year, month, day);
  }
  return std::nullopt;
}

bool IsOlderThan(std::string_view date, int limit_days, const platform::DateTime& today) {
  std::optional<int> d = MessageDayNumber(date);
  if (!d) return false;
  return msgbase::DayNumber(today) - *d > limit_days;
}

}  // namespace kite::util
