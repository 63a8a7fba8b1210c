/*
 * Turns a peer address into a text key and keeps, per key, the number of open calls and the times
 * of recent attempts. Consider judges the rate first and the open calls second, and raises the
 * count only on kAdmit, so each admitted call needs one Closed with the same key. Nothing here
 * takes a lock; callers must not overlap.
 */
#include "frontend/admission.h"

#include <cstdio>

namespace kite::frontend {

std::string LimitKey(const platform::PeerAddress& peer) {
  char buf[48];
  const auto& b = peer.bytes;
  if (!peer.is_v6) {
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  } else {
    std::snprintf(buf, sizeof buf, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7]);
  }
  return buf;
}

Verdict Admission::Consider(const std::string& key, int64_t now_ms) {
  // Has to run before the reference below is taken, since it may erase that very entry.
  if (hosts_.size() >= forget_at_) Forget(now_ms);
  Host& h = hosts_[key];
  while (!h.attempts.empty() && h.attempts.front() <= now_ms - limits_.rate_window_ms) {
    h.attempts.pop_front();
  }
  // Taken before the push, so an attempt does not count against itself: with rate_count 3, the
  // fourth one inside the window is the first refused.
  bool too_frequent = static_cast<int>(h.attempts.size()) >= limits_.rate_count;
  h.attempts.push_back(now_ms);
  // The newest rate_count times are enough to decide, so a flood from one host cannot grow its
  // deque.
  if (static_cast<int>(h.attempts.size()) > limits_.rate_count) h.attempts.pop_front();
  if (too_frequent) return Verdict::kTooFrequent;
  if (h.open >= limits_.max_per_address) return Verdict::kTooManyOpen;
  ++h.open;
  return Verdict::kAdmit;
}

void Admission::Closed(const std::string& key) {
  auto it = hosts_.find(key);
  if (it != hosts_.end() && it->second.open > 0) --it->second.open;
}

int Admission::open_calls(const std::string& key) const {
  auto it = hosts_.find(key);
  return it == hosts_.end() ? 0 : it->second.open;
}

// Drops hosts with nothing open and no attempt inside the window; the bound grows with what has to
// stay, so a flood of addresses costs amortised constant time.
void Admission::Forget(int64_t now_ms) {
  std::erase_if(hosts_, [&](const auto& entry) {
    const Host& h = entry.second;
    return h.open == 0 &&
           (h.attempts.empty() || h.attempts.back() <= now_ms - limits_.rate_window_ms);
  });
  forget_at_ = std::max<size_t>(1024, hosts_.size() * 2);
}

}  // namespace kite::frontend
