/*
 * Answers at once if input is ready; otherwise moves the clock one step, tells the scripted line
 * how much idle time passed, and looks once more.
 */
#include "platform/fake/fake_input_waiter.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/fake/scripted_line.h"

namespace kite::platform {

WaitResult FakeInputWaiter::WaitAny(const WaitSet& set, int64_t deadline_ms) {
  ++wait_count_;
  auto ready = [&]() -> std::optional<WaitResult> {
    // The same order as the real waiter: the carrier check may read input.
    if (set.line != nullptr && (!set.line->Carrier() || set.line->CharWaiting())) {
      return WaitResult::kLine;
    }
    if (set.console != nullptr && set.console->KeyWaiting()) return WaitResult::kConsole;
    return std::nullopt;
  };
  if (auto r = ready()) return *r;
  // A deadline already past gives a step of 0.
  int64_t step = std::max<int64_t>(0, deadline_ms - clock_->MonotonicMs());
  auto* scripted = dynamic_cast<ScriptedLine*>(set.line);
  const int64_t idle = scripted != nullptr ? scripted->PendingIdleMs() : 0;
  // With 5000 ms to the deadline and a gap of 2000, the step is 2000.
  if (idle > 0) step = std::min(step, idle);
  if (step > 0) clock_->SleepMs(step);
  waited_ms_ += step;
  if (idle > 0) scripted->PassIdle(step);
  if (auto r = ready()) return *r;
  return WaitResult::kTimeout;
}

}  // namespace kite::platform
