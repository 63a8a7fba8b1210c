/*
 * Hands out node numbers lowest first; slot i of busy_ stands for node first_ + i.
 */
#include "frontend/node_table.h"

#include <algorithm>

namespace kite::frontend {

std::optional<int> NodeTable::Claim(const std::function<bool(int)>& taken_elsewhere) {
  for (size_t i = 0; i < busy_.size(); ++i) {
    int node = first_ + static_cast<int>(i);
    // The callback is asked only about nodes that are free here.
    if (busy_[i] || taken_elsewhere(node)) continue;
    busy_[i] = true;
    return node;
  }
  return std::nullopt;
}

void NodeTable::Release(int node) {
  // A number outside the range is ignored instead of indexing past busy_.
  if (node >= first_ && node <= last()) busy_[node - first_] = false;
}

bool NodeTable::IsBusy(int node) const {
  return node >= first_ && node <= last() && busy_[node - first_];
}

int NodeTable::busy_count() const {
  return static_cast<int>(std::count(busy_.begin(), busy_.end(), true));
}

}  // namespace kite::frontend
