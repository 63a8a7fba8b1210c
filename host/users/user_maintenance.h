// The caller's profile and the user list, and the sysop's tools over the user
// file: the record editor (17), the quick editor on the caller on line
// (Alt-E at the console), the lists of unvalidated and locked-out users, the
// validation walk and validation by name.
//
// Every record is written under its lock and merged with what the file holds
// (UserFile::WriteMerged), only when something changed, and never over a
// user on line at another node without the sysop's say: that node takes the
// change into its own copy when it next writes the record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/records/user_record.h"

namespace kite::host {

class Session;
class HostRegistry;

void ShowProfile(Session& s);           // 6
void ListUsers(Session& s);             // 7
void UserFileEditor(Session& s);        // 17
void ListUnvalidatedUsers(Session& s);  // 21
void ValidationWalk(Session& s);        // 22
void ListLockedOutUsers(Session& s);    // 23
void ValidateByName(Session& s);        // 24
void UnvalidateByName(Session& s);      // 25
// Alt-E: the caller's in-memory record, on the console only.
void QuickUserEditor(Session& s);

// The node (other than this one) whose record says `name` is on line there; 0
// when none.
int NodeWhereOnLine(Session& s, std::string_view name);

// "None", "Ascii", "Ansi-color", "Ansi-music" (graphics modes past 3: "None").
std::string GraphicsName(int mode);
// Rounded part/whole in percent (0 when whole is 0); also rounded averages.
long RoundedPercent(uint64_t part, uint64_t whole);
long RoundedRatio(uint64_t dividend, uint64_t divisor);

void RegisterUserMaintenance(HostRegistry& registry);

}  // namespace kite::host
