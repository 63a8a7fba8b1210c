// The sysop's reference of command numbers and batch switches, made from the
// command registry itself so that it cannot drift from what the board runs.
#pragma once

#include <string>

#include "host/core/registry.h"

namespace kite::host {

// Markdown: every standard command number with the subsystem serving it (or
// "not available"), numbers and ranges beyond them, and the batch switches.
std::string CommandReference(const HostRegistry& r);

}  // namespace kite::host
