// Callers measured against the whole user file: top-ten lists (27 to 31), the
// caller's own places (32), the age and sex profile (33, 34), the top-user
// marks of /CALCTOP and the time bonuses they and TIMEBONUS.TXT grant at every
// logon (35, 164).
//
// Every count and sum is 64-bit and every pass takes the user file whole,
// however many records it has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kite::host {

class Session;
class HostRegistry;

inline constexpr char kTimeBonusFile[] = "TIMEBONUS.TXT";

// One grant of TIMEBONUS.TXT.
struct TimeBonusLine {
  std::string name;         // upper case, trailing spaces dropped
  std::string description;  // trailing spaces dropped
  long minutes = 0;
};
// The usable lines of the file's text (75 characters or more).
std::vector<TimeBonusLine> ParseTimeBonusText(std::string_view text);

// Places by the "strictly greater" rule: place[i] is 1 + the number of values
// greater than values[i] (ties share a place).
std::vector<uint64_t> Places(const std::vector<uint64_t>& values);

void TopUploaders(Session& s);    // 27
void TopDownloaders(Session& s);  // 28
void TopCallers(Session& s);      // 29
void TopPosters(Session& s);      // 30
void TopDoorUsers(Session& s);    // 31
void OwnRankings(Session& s);     // 32
void AgeProfile(Session& s);      // 33
void SexProfile(Session& s);      // 34
void TimeBonuses(Session& s);     // 35
void ShowTimeBonusText(Session& s);  // 164

// /CALCTOP: sets the top-uploader, -caller and -poster marks. Returns the
// exit code (1 when a record could not be read or written).
int CalcTopUsers(Session& s);

void RegisterRankings(HostRegistry& registry);

}  // namespace kite::host
