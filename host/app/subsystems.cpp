#include "host/app/subsystems.h"

#include "host/fidonet/fidonet.h"
#include "host/messages/messages.h"
#include "host/nodes/nodes_subsystem.h"
#include "host/nodes/simple_commands.h"
#include "host/users/user_settings.h"

namespace kite::host {

void RegisterBoardSubsystems(HostRegistry& registry) {
  RegisterUserCommands(registry);
  RegisterSimpleCommands(registry);
  RegisterMessageCommands(registry);
  RegisterFidonet(registry);
  RegisterNodes(registry);
}

}  // namespace kite::host
