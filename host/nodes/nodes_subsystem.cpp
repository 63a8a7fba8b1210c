/*
 * Binds this folder's functions to the registry by command number and event, and provides the
 * service that runs outside programs.
 */
#include "host/nodes/nodes_subsystem.h"

#include <memory>

#include "host/core/registry.h"
#include "host/core/session.h"
#include "host/nodes/chat.h"
#include "host/nodes/doors.h"
#include "host/nodes/external_program.h"
#include "host/nodes/node_status.h"

namespace kite::host {

void RegisterNodes(HostRegistry& r) {
  r.Provide<ExternalRunner>(std::make_unique<BoardExternalRunner>());
  r.Command(12, OpenDoorMenu);
  r.Commands({601, 700}, RunServiceBatch);
  r.Command(151, WhoIsOn);
  r.Command(152, RunChat);
  r.Command(163, SystemStatus);
  r.On(Event::kFilesOpened, ClearStaleChat);
  // With no page waiting, CheckPage costs a prompt at most one record read.
  r.On(Event::kBeforePrompt, CheckPage);
}

}  // namespace kite::host
