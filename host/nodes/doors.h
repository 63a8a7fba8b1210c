// Doors (menu command 12) and the sysop's service batch files (601..700),
// both through the one runner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/services/external_runner.h"
#include "msgbase/config/control_file.h"

namespace kite::host {

class Session;

// The words the board adds to a door's command: port speed, minutes left,
// "0", the caller's first and last name (upper case) and "0" for no or ASCII
// graphics, "1" for colour or music.
std::vector<std::string> DoorArguments(Session& s);

// True when the sysop's command text needs the command interpreter (pipes,
// redirections, variables, quoting, several commands).
bool NeedsShell(std::string_view command);

// How a door row runs: split into words by the board (a batch file is run by
// /bin/sh as a script); a row that needs the interpreter gets the board's
// words as positional parameters ("$@"), never spliced into its text.
ExternalCommand DoorCommand(Session& s, const msgbase::DoorEntry& door,
                            const std::vector<std::string>& arguments);

// `word` quoted for /bin/sh: 'it'\''s'.
std::string ShellQuote(std::string_view word);

// The text of KITEDOR<node>.BAT: the row's own command and the quoted
// arguments, one line.
std::string DoorBatchLine(const msgbase::DoorEntry& door, const std::vector<std::string>& arguments);

// Whether the caller may use `door` (level and every flag it names).
bool DoorAdmits(const Session& s, const msgbase::DoorEntry& door);

void OpenDoorMenu(Session& s);             // 12
void RunServiceBatch(Session& s, int n);   // 601..700

}  // namespace kite::host
