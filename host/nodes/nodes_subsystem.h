// The nodes, chat and doors subsystem's registration.
#pragma once

namespace kite::host {

class HostRegistry;

// Doors (12), service batch files (601..700), who's on (151), multi-user chat
// (152), system status (163), the page check before each prompt, and the
// ExternalRunner service every subsystem runs outside programs through.
void RegisterNodes(HostRegistry& registry);

}  // namespace kite::host
