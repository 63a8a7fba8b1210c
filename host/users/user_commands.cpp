#include "host/core/session.h"
#include "host/users/logon.h"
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
}

}  // namespace kite::host
