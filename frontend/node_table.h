// Which of the front end's nodes are taken.
#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace kite::frontend {

class NodeTable {
 public:
  // REQUIRES: 1 <= first <= last <= 255.
  NodeTable(int first, int last) : first_(first), busy_(last - first + 1, false) {}

  // Takes the lowest node that is free here and that `taken_elsewhere` does not report (a caller on
  // it through another front end or the console). nullopt when every node is busy.
  std::optional<int> Claim(const std::function<bool(int)>& taken_elsewhere);
  void Release(int node);
  bool IsBusy(int node) const;
  int busy_count() const;
  int first() const { return first_; }
  int last() const { return first_ + static_cast<int>(busy_.size()) - 1; }

 private:
  int first_;
  std::vector<bool> busy_;
};

}  // namespace kite::frontend
