// A serial port with a modem: raw 8N1 through termios, the speed from the
// driver's speed code, carrier from DCD, hang-up by dropping DTR.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/linux_line_base.h"

namespace kite::platform {

class LinuxTtyLine : public LinuxFdLine {
 public:
  // Opens `device` (not as the controlling terminal). NotFound/IOError with
  // the device name when it cannot be opened.
  static Result<std::unique_ptr<LinuxTtyLine>> Open(const std::string& device,
                                                    int64_t stall_ms = kOutputStallMs);
  ~LinuxTtyLine() override;

  LineKind kind() const override { return LineKind::kSerial; }
  Status SetSpeed(uint8_t code) override;

 protected:
  Status OnInit() override;
  void OnDeinit() override;
  bool CarrierSignal() override;
  bool DropConnection() override;
  void RaiseDtr() override;

 private:
  LinuxTtyLine(int fd, std::string device, int64_t stall_ms);
  struct Saved;
  std::string device_;
  std::unique_ptr<Saved> saved_;
};

}  // namespace kite::platform
