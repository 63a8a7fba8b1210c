#include "platform/linux/linux_line_stdio.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace kite::platform {

struct LinuxStdioLine::Saved {
  termios tio;
};

LinuxStdioLine::LinuxStdioLine(int in_fd, int out_fd, int64_t stall_ms)
    : LinuxFdLine(in_fd, out_fd, stall_ms) {}

LinuxStdioLine::~LinuxStdioLine() { Deinit(); }

Status LinuxStdioLine::OnInit() {
  // A closed pipe must end the call, not the process.
  // (Put back when the line is released, so an outside program gets the default.)
  if (!is_socket()) old_sigpipe_ = signal(SIGPIPE, SIG_IGN);
  termios tio;
  if (isatty(in_fd()) && tcgetattr(in_fd(), &tio) == 0) {
    if (!saved_) saved_ = std::make_unique<Saved>(Saved{tio});
    cfmakeraw(&tio);
    tcsetattr(in_fd(), TCSANOW, &tio);
  }
  return Status::OK();
}

void LinuxStdioLine::OnDeinit() {
  if (saved_) tcsetattr(in_fd(), TCSADRAIN, &saved_->tio);
  if (!is_socket()) signal(SIGPIPE, old_sigpipe_ == SIG_ERR ? SIG_DFL : old_sigpipe_);
}

}  // namespace kite::platform
