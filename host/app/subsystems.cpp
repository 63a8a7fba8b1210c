/*
 * Walks a fixed table of subsystem names and registration functions, giving the registry each name
 * just before that entry's function adds its commands.
 */
#include "host/app/subsystems.h"

#include "host/fidonet/fidonet.h"
#include "host/files/files_subsystem.h"
#include "host/messages/messages.h"
#include "host/nodes/nodes_subsystem.h"
#include "host/nodes/simple_commands.h"
#include "host/users/user_settings.h"
#include "host/voting/voting.h"

namespace kite::host {

void RegisterBoardSubsystems(HostRegistry& registry) {
  // Each registration is credited to its subsystem in the sysop's reference.
  const struct {
    // Names may repeat: nodes stands twice, once for each of its two registration functions.
    const char* name;
    void (*add)(HostRegistry&);
  } kSubsystems[] = {
      {"users", RegisterUserCommands},
      {"nodes", RegisterSimpleCommands},
      {"messages", RegisterMessageCommands},
      {"fidonet", RegisterFidonet},
      {"nodes", RegisterNodes},
      {"voting", RegisterVoting},
      {"files", RegisterFiles},
  };
  for (const auto& s : kSubsystems) {
    registry.Subsystem(s.name);
    s.add(registry);
  }
  // Without this, anything registered later would be credited to files, the last entry.
  registry.Subsystem("");
}

}  // namespace kite::host
