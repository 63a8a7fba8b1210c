// The menu loop, the command dispatcher and the screen and selection helpers
// every command uses.
#pragma once

#include <string>
#include <string_view>

#include "host/core/session.h"

namespace kite::host {

// Runs until the logoff request is set or the caller's time is used up.
void MenuLoop(Session& s);

// Runs one command by number: the activity mark on the node record, the
// command's precondition, the before-command event and the command itself,
// then the mark for being back at the menu. A number no subsystem serves gets
// kCommandNotAvailableText and a caller-log line.
void DispatchCommand(Session& s, int number);
// DispatchCommand for a served number; false (and nothing done) otherwise.
bool DispatchIfServed(Session& s, int number);
// Core's own menu switches 501..600 (menu n - 500).
void RegisterMenuCommands(HostRegistry& r);

// Shows a text file in the best graphics variant for the caller, with paging
// and the caller's stop keys; a missing file gets the "missing" line.
void ShowTextFile(Session& s, std::string_view name);
// One of `count` numbered variants of a screen, chosen at random.
void ShowTextFileVariant(Session& s, std::string_view stem, int count);
// The first existing name among `name` + the caller's graphics extensions,
// from the caller's mode down to none; empty when none exists.
std::string FindTextFileVariant(Session& s, std::string_view name);

// Makes conference n current (and its first area); an unknown number leaves
// the conference and reports on the console.
bool SelectConference(Session& s, int number);
// Makes the last area row numbered n current; an unknown number changes nothing.
bool SelectArea(Session& s, int number);

bool CheckPostRatio(Session& s);
bool CheckUploadRatio(Session& s);

// The comma-joined keys of the current menu the caller's level and audience admit.
std::string MenuKeyList(const Session& s);
// The menu screen of the current menu: its file when one exists, else generated.
void ShowMenu(Session& s);
void ShowGeneratedMenu(Session& s);

}  // namespace kite::host
