// The wait of the key loop in tests: instead of sleeping it moves the clock
// forward to the deadline (or to the end of the caller's scripted idle gap,
// when that comes first). Counts its waits so tests can see the loop did not spin.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/input_waiter.h"

namespace kite::platform {

class FakeInputWaiter : public InputWaiter {
 public:
  // `clock` must move its time in SleepMs() (FakeClock does).
  explicit FakeInputWaiter(Clock* clock) : clock_(clock) {}

  WaitResult WaitAny(const WaitSet& set, int64_t deadline_ms) override;

  int wait_count() const { return wait_count_; }
  // Fake time spent waiting, ms.
  int64_t waited_ms() const { return waited_ms_; }

 private:
  Clock* clock_;
  int wait_count_ = 0;
  int64_t waited_ms_ = 0;
};

}  // namespace kite::platform
