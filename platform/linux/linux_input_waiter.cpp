#include "platform/linux/linux_input_waiter.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/serial_line.h"

namespace kite::platform {

WaitResult LinuxInputWaiter::WaitAny(const WaitSet& set, int64_t deadline_ms) {
  bool watch_line = set.line != nullptr && set.line->fd() >= 0;
  bool watch_console = set.console != nullptr && set.console->fd() >= 0;
  for (;;) {
    // Input may already sit decoded in a buffer, where poll() cannot see it.
    // Carrier() reads from the connection too, so it comes first: whatever it
    // read is seen by CharWaiting(), the last test before poll() sleeps.
    if (set.line != nullptr && (!set.line->Carrier() || set.line->CharWaiting())) {
      return WaitResult::kLine;
    }
    if (set.console != nullptr && set.console->KeyWaiting()) return WaitResult::kConsole;
    const int64_t left = deadline_ms - clock_->MonotonicMs();
    if (left <= 0) return WaitResult::kTimeout;
    pollfd fds[2];
    int n = 0;
    int line_index = -1, console_index = -1;
    if (watch_line) {
      line_index = n;
      fds[n++] = pollfd{set.line->fd(), POLLIN, 0};
    }
    if (watch_console) {
      console_index = n;
      fds[n++] = pollfd{set.console->fd(), POLLIN, 0};
    }
    const int r = poll(fds, n, static_cast<int>(std::min<int64_t>(left, 60000)));
    if (r < 0 && errno != EINTR) return WaitResult::kTimeout;
    // A descriptor in an error state that its owner does not call an end
    // would wake poll() at once forever: stop watching it for this wait.
    constexpr short kBad = POLLERR | POLLNVAL;
    if (line_index >= 0 && (fds[line_index].revents & kBad) != 0 &&
        (fds[line_index].revents & POLLIN) == 0) {
      if (!set.line->Carrier()) return WaitResult::kLine;
      watch_line = false;
    }
    if (console_index >= 0 && (fds[console_index].revents & (kBad | POLLHUP)) != 0 &&
        (fds[console_index].revents & POLLIN) == 0) {
      watch_console = false;
    }
  }
}

}  // namespace kite::platform
