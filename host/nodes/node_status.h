// What each node publishes in its NODES.KT3 record and what the others read
// from it: who's on (151), the system status (163), paging another node and
// the page notice before each menu prompt.
#pragma once

#include <functional>

#include "host/core/board_files.h"

namespace kite::host {

class Session;

// Nodes shown in who's on and system status; pages reach nodes below 10.
inline constexpr int kShownNodes = 10;

// Read-modify-write of a node record under its lock (nothing when the node
// file is not open or the run is a batch job). A failure is fatal.
void UpdateNode(Session& s, int node, const std::function<void(NodeRecord&)>& change);
void UpdateOwnNode(Session& s, const std::function<void(NodeRecord&)>& change);

void WhoIsOn(Session& s);       // 151, "/USERS" in chat, "?" at the page prompt
void SystemStatus(Session& s);  // 163
void PageNode(Session& s);      // "/PAGE" in chat
void CheckPage(Session& s);     // before each menu prompt

}  // namespace kite::host
