// A telnet connection on a socket the process inherited (the front end hands
// the caller's socket over as a descriptor). Carrier is the open connection;
// hanging up shuts the socket down.
#pragma once

#include "platform/linux/linux_line_base.h"
#include "platform/telnet_codec.h"

namespace kite::platform {

class LinuxTelnetLine : public LinuxFdLine {
 public:
  explicit LinuxTelnetLine(int socket_fd, int64_t stall_ms = kOutputStallMs)
      : LinuxFdLine(socket_fd, socket_fd, stall_ms) {}

  LineKind kind() const override { return LineKind::kTelnet; }
  Status SetSpeed(uint8_t) override { return Status::OK(); }
  int WindowRows() const override { return codec_.window_rows(); }

 protected:
  Status OnInit() override;
  void DecodeInput(std::span<const uint8_t> raw, std::string* data) override;
  void EncodeOutput(std::span<const uint8_t> data, std::string* out) override;

 private:
  TelnetCodec codec_;
};

}  // namespace kite::platform
