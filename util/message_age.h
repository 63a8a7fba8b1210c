// How old a message is, from its Date text, for PACK and KILLOLD.
#pragma once

#include <optional>
#include <string_view>

#include "platform/clock.h"

namespace kite::util {

// The day number (msgbase::DayNumber) of a Date text: "DD Mon YY  HH:MM:SS" as
// FTS-0001 writes it, also with a leading weekday ("Thu 05 Feb 26 09:00", as
// SEAdog writes it). Two-digit years are 2000-2079 for 00-79 and 1980-1999
// for 80-99; three digits count from 1900 (126 is 2026); four are the year.
// nullopt when no month name or no real date is found.
std::optional<int> MessageDayNumber(std::string_view date);

// Older than `limit_days` on `today`. A date in the future, or one that cannot
// be read, is not old: nothing is deleted on a guess.
bool IsOlderThan(std::string_view date, int limit_days, const platform::DateTime& today);

}  // namespace kite::util
