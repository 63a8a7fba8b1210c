// Every subsystem of the board, registered into one registry: what kite3 runs
// and what whole-board tests run.
#pragma once

#include "host/core/registry.h"

namespace kite::host {

// One line per subsystem folder; a new subsystem adds its line here and
// touches nothing of the spine.
void RegisterBoardSubsystems(HostRegistry& registry);

}  // namespace kite::host
