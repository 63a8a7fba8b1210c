// Raw bytes on standard input and output, for running under inetd or a
// socket-activated service (the service does any protocol itself). Carrier is
// an open standard input; hanging up shuts a socket down.
#pragma once

#include <memory>

#include "platform/linux/linux_line_base.h"

namespace kite::platform {

class LinuxStdioLine : public LinuxFdLine {
 public:
  explicit LinuxStdioLine(int in_fd = 0, int out_fd = 1, int64_t stall_ms = kOutputStallMs);
  ~LinuxStdioLine() override;

  LineKind kind() const override { return LineKind::kStdio; }
  Status SetSpeed(uint8_t) override { return Status::OK(); }

 protected:
  Status OnInit() override;
  void OnDeinit() override;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;  // terminal settings when stdin is a tty
  void (*old_sigpipe_)(int) = nullptr;
};

}  // namespace kite::platform
