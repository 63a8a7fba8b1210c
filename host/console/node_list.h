// The waiting-for-caller screen of kite-console: every node of the board with
// its caller and what the caller is doing, and whether a console can attach.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kite::host::console {

struct NodeLine {
  int node = 0;
  bool in_use = false;
  bool attachable = false;  // its console socket answers
  std::string user;         // printable
  std::string activity;
};

// Nodes 1..`last` that have a caller or a console socket, in order.
// `listening(node)` says whether node's console socket answers.
std::vector<NodeLine> ListNodes(platform::FileSystem& fs, int last,
                                const std::function<bool(int node)>& listening);

// The screen: a title, one row per node, the prompt.
std::string NodeListScreen(const std::vector<NodeLine>& nodes);

}  // namespace kite::host::console
