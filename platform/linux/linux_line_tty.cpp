#include "platform/linux/linux_line_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kite::platform {

struct LinuxTtyLine::Saved {
  termios tio;
};

namespace {
speed_t BaudFor(long bps) {
  switch (bps) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    default:
      return B19200;
  }
}
}  // namespace

Result<std::unique_ptr<LinuxTtyLine>> LinuxTtyLine::Open(const std::string& device,
                                                         int64_t stall_ms) {
  // O_NONBLOCK so that opening does not wait for carrier.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return Status::NotFound(device);
    return Status::IOError(device, err);
  }
  if (!isatty(fd)) {
    close(fd);
    return Status::InvalidArgument(device + " is not a terminal");
  }
  return std::unique_ptr<LinuxTtyLine>(new LinuxTtyLine(fd, device, stall_ms));
}

LinuxTtyLine::LinuxTtyLine(int fd, std::string device, int64_t stall_ms)
    : LinuxFdLine(fd, fd, stall_ms), device_(std::move(device)) {}

LinuxTtyLine::~LinuxTtyLine() {
  Deinit();
  close(in_fd());
}

Status LinuxTtyLine::OnInit() {
  termios tio;
  if (tcgetattr(in_fd(), &tio) != 0) return Status::IOError(device_ + ": tcgetattr", errno);
  if (!saved_) saved_ = std::make_unique<Saved>(Saved{tio});
  cfmakeraw(&tio);
  // CLOCAL: reads and writes never fail for want of DCD, so the modem still
  // takes commands after a hang-up; the carrier is read from DCD instead.
  tio.c_cflag |= CREAD | CS8 | CRTSCTS | CLOCAL;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd(), TCSANOW, &tio) != 0) {
    return Status::IOError(device_ + ": tcsetattr", errno);
  }
  RaiseDtr();
  return Status::OK();
}

void LinuxTtyLine::OnDeinit() {
  if (saved_) tcsetattr(in_fd(), TCSADRAIN, &saved_->tio);
}

Status LinuxTtyLine::SetSpeed(uint8_t code) {
  termios tio;
  if (tcgetattr(in_fd(), &tio) != 0) return Status::IOError(device_ + ": tcgetattr", errno);
  const speed_t baud = BaudFor(SpeedFromCode(code));
  cfsetispeed(&tio, baud);
  cfsetospeed(&tio, baud);
  if (tcsetattr(in_fd(), TCSADRAIN, &tio) != 0) {
    return Status::IOError(device_ + ": tcsetattr", errno);
  }
  return Status::OK();
}

bool LinuxTtyLine::CarrierSignal() {
  int bits = 0;
  // A pseudo terminal has no modem lines: its carrier is the open line (EOF
  // and EIO are noticed on reading).
  if (ioctl(in_fd(), TIOCMGET, &bits) != 0) return true;
  return (bits & TIOCM_CAR) != 0;
}

bool LinuxTtyLine::DropConnection() {
  int bits = TIOCM_DTR;
  ioctl(in_fd(), TIOCMBIC, &bits);
  return false;
}

void LinuxTtyLine::RaiseDtr() {
  int bits = TIOCM_DTR;
  ioctl(in_fd(), TIOCMBIS, &bits);
}

}  // namespace kite::platform
