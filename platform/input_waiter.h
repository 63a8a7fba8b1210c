// Sleeping until something happens: the one wait of the key loop.
//
// WaitAny() returns when the caller's line or the console has input, when the
// line changed state (hang-up), or at the deadline, whichever comes first. It
// never spins: the Linux waiter sleeps in poll(); the fake moves the FakeClock
// forward instead of sleeping.
//
// Both test the line before they sleep in the same order: Carrier() first,
// then CharWaiting(). A line's carrier check may read from the connection
// into its buffer, where poll() cannot see it; nothing that reads input may
// run after the last look at the buffer, or keys that came in between would
// sit unread until the deadline.
#pragma once

#include <cstdint>

namespace kite::platform {

class SerialLine;
class Console;

enum class WaitResult {
  kLine,     // the line has input or changed state (look at Carrier())
  kConsole,  // a console key is waiting
  kTimeout,  // the deadline passed
};

struct WaitSet {
  SerialLine* line = nullptr;  // null in local mode
  Console* console = nullptr;  // null or absent without a console
};

class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  // `deadline_ms` is on the Clock::MonotonicMs() scale. A deadline already
  // past checks once and returns kTimeout when nothing is waiting.
  virtual WaitResult WaitAny(const WaitSet& set, int64_t deadline_ms) = 0;
};

}  // namespace kite::platform
