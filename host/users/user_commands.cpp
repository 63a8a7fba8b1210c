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
  t.Register(15, EditPreferences);
  t.Register(20, CallBackVerification);
  t.Register(26, ChangePassword);
  t.Register(49, ChangeAlias);
  RegisterUserMaintenance(registry);
  RegisterRankings(registry);
  RegisterStatistics(registry);
}

void RegisterUserMaintenance(HostRegistry& registry) {
  registry.Command(6, ShowProfile);
  registry.Command(7, ListUsers);
  registry.Command(17, UserFileEditor);
  registry.Command(21, ListUnvalidatedUsers);
  registry.Command(22, ValidationWalk);
  registry.Command(23, ListLockedOutUsers);
  registry.Command(24, ValidateByName);
  registry.Command(25, UnvalidateByName);
  registry.OnHotKey(HotKey::kUserEditor, QuickUserEditor);
}

}  // namespace kite::host
