// Who may start a call: at most so many calls open at once from one address, and at most so many
// call attempts from it in a sliding window, so that one host cannot take every node.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "platform/linux/net_socket.h"

namespace kite::frontend {

// The address the limits count by: an IPv4 address, or the /64 network of an IPv6 address (one IPv6
// host commonly holds a whole /64).
std::string LimitKey(const platform::PeerAddress& peer);

struct AdmissionLimits {
  int max_per_address = 2;
  int rate_count = 6;
  int64_t rate_window_ms = 60'000;
};

enum class Verdict { kAdmit, kTooManyOpen, kTooFrequent };

class Admission {
 public:
  explicit Admission(AdmissionLimits limits) : limits_(limits) {}

  // Judges a new connection from `key` at monotonic time `now_ms`. Every attempt counts against the
  // rate, refused ones too, so a host that keeps hammering stays refused until it pauses for a
  // whole window. An admitted call counts as open until Closed(key).
  Verdict Consider(const std::string& key, int64_t now_ms);
  void Closed(const std::string& key);

  int open_calls(const std::string& key) const;
  size_t tracked_addresses() const { return hosts_.size(); }

 private:
  struct Host {
    int open = 0;
    std::deque<int64_t> attempts;  // newest at the back; at most rate_count kept
  };
  void Forget(int64_t now_ms);

  AdmissionLimits limits_;
  std::unordered_map<std::string, Host> hosts_;
  size_t forget_at_ = 1024;
};

}  // namespace kite::frontend
