// A small subsystem kept as the worked example of how one plugs into the
// board: its own folder, one registration function, a command range, an
// after-logon step and state of its own on the session. kite3 does not link
// it; its test runs it in a whole call to show that nothing of the spine had
// to change for it.
#pragma once

#include "host/core/registry.h"

namespace kite::host {

// Commands 900..909: "Tally n" counts presses of key n during the call.
// After logon it greets the caller by name.
void RegisterTally(HostRegistry& registry);

}  // namespace kite::host
