// The key loop's sleep: poll() on the line and the console until input, a
// hang-up or the deadline.
#pragma once

#include "platform/clock.h"
#include "platform/input_waiter.h"

namespace kite::platform {

class LinuxInputWaiter : public InputWaiter {
 public:
  // `clock` gives the deadline's scale (Clock::MonotonicMs()).
  explicit LinuxInputWaiter(Clock* clock) : clock_(clock) {}
  WaitResult WaitAny(const WaitSet& set, int64_t deadline_ms) override;

 private:
  Clock* clock_;
};

}  // namespace kite::platform
