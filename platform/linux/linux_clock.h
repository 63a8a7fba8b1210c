// The system clock: local time of day, a monotonic clock and real sleeps.
#pragma once

#include "platform/clock.h"

namespace kite::platform {

class LinuxClock : public Clock {
 public:
  DateTime Now() override;
  int64_t MonotonicMs() override;
  // Sleeps the whole time even when a signal interrupts it.
  void SleepMs(int64_t ms) override;
};

}  // namespace kite::platform
