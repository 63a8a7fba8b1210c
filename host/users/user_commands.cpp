/*
 * Fills the host's registry with the user commands, tying each command number to the function that
 * runs it. RegisterUserCommands sets the logon handler, enters its own numbers in the command
 * table, then hands the same registry to the maintenance, rankings and statistics registrations.
 * No command runs here; the handlers are only stored.
 */
#include "host/core/session.h"
#include "host/users/logon.h"
#include "host/users/rankings.h"
#include "host/users/statistics.h"
#include "host/users/user_maintenance.h"
#include "host/users/user_settings.h"

namespace kite::host {

void RegisterUserCommands(HostRegistry& registry) {
  registry.Logon(Logon);
  CommandTable& t = registry.commands;
  t.Register(8, ChangeGraphics);
  t.Register(9, EditPersonalInfo);
  t.Register(15, EditPreferences,
             {.help = "edit preferences: expert mode, fast keys (one key answers the menu "
                      "prompt), prompt bell (at the menu prompt), terminal character set; "
                      "the other four are kept and marked as not used on this board"});
  t.Register(20, CallBackVerification);
  t.Register(26, ChangePassword);
  t.Register(49, ChangeAlias);
  RegisterUserMaintenance(registry);
  RegisterRankings(registry);
  RegisterStatistics(registry);
}

// These numbers interleave with those above (6, 7 and 17 beside 8, 9 and 15), so check a new
// number against both functions.
void RegisterUserMaintenance(HostRegistry& registry) {
  registry.Command(6, ShowProfile, {.help = "the caller's profile"});
  registry.Command(7, ListUsers, {.help = "list users (where they live only for allowed levels)"});
  registry.Command(17, UserFileEditor, {.help = "the sysop's user record editor"});
  registry.Command(21, ListUnvalidatedUsers, {.help = "list unvalidated users"});
  registry.Command(22, ValidationWalk, {.help = "validate new users one by one"});
  registry.Command(23, ListLockedOutUsers, {.help = "list locked-out users"});
  registry.Command(24, ValidateByName, {.help = "validate a user by name"});
  registry.Command(25, UnvalidateByName, {.help = "unvalidate a user by name"});
  // The quick editor has no command number; this key is its only entry here.
  registry.OnHotKey(HotKey::kUserEditor, QuickUserEditor);
}

}  // namespace kite::host
