// A clock for tests: time moves only when the test (or a SleepMs) moves it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kite::platform {

class FakeClock : public Clock {
 public:
  // Starts at 1 January 2026, 12:00:00.
  FakeClock();
  explicit FakeClock(const DateTime& start);

  DateTime Now() override;
  int64_t MonotonicMs() override { return monotonic_ms_; }
  void SleepMs(int64_t ms) override {
    ++sleep_calls_;
    AdvanceMs(ms);
  }

  // Sets the time of day (weekday is derived from the date; fields out of range
  // are normalised, e.g. minute 60 is the next hour). The monotonic clock is
  // not moved: setting the wall clock back must not shorten a timeout.
  void Set(const DateTime& t);
  // Moves both clocks forward; negative values are ignored.
  void AdvanceMs(int64_t ms);
  void AdvanceSeconds(int64_t s) { AdvanceMs(s * 1000); }
  void AdvanceMinutes(int64_t m) { AdvanceMs(m * 60000); }

  int64_t sleep_calls() const { return sleep_calls_; }

 private:
  int64_t wall_ms_ = 0;  // milliseconds since 1970-01-01 00:00 local
  int64_t monotonic_ms_ = 0;
  int64_t sleep_calls_ = 0;
};

}  // namespace kite::platform
