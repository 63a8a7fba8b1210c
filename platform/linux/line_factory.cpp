/*
 * Turns the KITE_LINE text into a line in two steps: ParseLineSetting reads text and port into a
 * LineSpec without opening anything, and OpenLine checks and opens what the spec names. A failure
 * in either step comes back as a Status. The console functions answer the related question of
 * whether descriptors 0 and 1 are left for the sysop's terminal.
 */
#include "platform/linux/line_factory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "platform/linux/linux_console.h"
#include "platform/linux/linux_line_stdio.h"
#include "platform/linux/linux_line_telnet.h"
#include "platform/linux/linux_line_tty.h"

namespace kite::platform {

Result<LineSpec> ParseLineSetting(std::optional<std::string_view> setting, int port) {
  LineSpec spec;
  if (!setting || setting->empty()) {
    // The port matters only for the default device: port 1 gives /dev/ttyS0 and port 254 gives
    // /dev/ttyS253.
    if (port < 1 || port > 254) {
      return Status::InvalidArgument("no serial port " + std::to_string(port));
    }
    spec.kind = LineKind::kSerial;
    spec.device = "/dev/ttyS" + std::to_string(port - 1);
    return spec;
  }
  const std::string_view v = *setting;
  if (v == "stdio") {
    spec.kind = LineKind::kStdio;
    return spec;
  }
  if (v.starts_with("telnet:")) {
    const std::string_view num = v.substr(7);
    int fd = -1;
    auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), fd);
    // from_chars stops at the first character that is no digit and accepts a minus sign. The end
    // check therefore refuses "telnet:3x", and the sign check refuses "telnet:-1".
    if (num.empty() || ec != std::errc() || end != num.data() + num.size() || fd < 0) {
      return Status::InvalidArgument("KITE_LINE: bad descriptor in " + std::string(v));
    }
    spec.kind = LineKind::kTelnet;
    spec.fd = fd;
    return spec;
  }
  // A bare "tty:" names no device and falls through to the error below.
  if (v.starts_with("tty:") && v.size() > 4) {
    spec.kind = LineKind::kSerial;
    spec.device = std::string(v.substr(4));
    return spec;
  }
  return Status::InvalidArgument("KITE_LINE: unknown line " + std::string(v) +
                                 " (telnet:<fd>, stdio or tty:<device>)");
}

Result<std::unique_ptr<SerialLine>> OpenLine(const LineSpec& spec) {
  switch (spec.kind) {
    case LineKind::kTelnet: {
      struct stat st;
      // fstat fails on a descriptor that is not open, so a wrong number is refused here as well as
      // a file or terminal.
      if (fstat(spec.fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return Status::InvalidArgument("KITE_LINE: descriptor " + std::to_string(spec.fd) +
                                       " is not a socket");
      }
      return std::unique_ptr<SerialLine>(new LinuxTelnetLine(spec.fd));
    }
    case LineKind::kStdio:
      return std::unique_ptr<SerialLine>(new LinuxStdioLine(0, 1));
    case LineKind::kSerial: {
      auto tty = LinuxTtyLine::Open(spec.device);
      if (!tty.ok()) return tty.status();
      return std::unique_ptr<SerialLine>(std::move(*tty));
    }
    // ParseLineSetting never yields this kind; a spec that carries it gets the error below.
    case LineKind::kFake:
      break;
  }
  return Status::InvalidArgument("no such line kind");
}

Result<std::unique_ptr<SerialLine>> OpenLineForPort(int port) {
  const char* env = std::getenv("KITE_LINE");
  auto spec =
      ParseLineSetting(env != nullptr ? std::optional<std::string_view>(env) : std::nullopt, port);
  if (!spec.ok()) return spec.status();
  return OpenLine(*spec);
}

bool LineUsesStdio(std::optional<std::string_view> setting) {
  // Port 1 is just a valid number that lets an unset setting parse; the result looks only at the
  // kind and the descriptor.
  auto spec = ParseLineSetting(setting, 1);
  if (!spec.ok()) return false;
  return spec->kind == LineKind::kStdio ||
         (spec->kind == LineKind::kTelnet && (spec->fd == 0 || spec->fd == 1));
}

std::unique_ptr<Console> OpenConsoleForEnvironment() {
  const char* env = std::getenv("KITE_LINE");
  const bool on_stdio =
      LineUsesStdio(env != nullptr ? std::optional<std::string_view>(env) : std::nullopt);
  return std::make_unique<LinuxConsole>(on_stdio ? -1 : 0, on_stdio ? -1 : 1);
}

std::unique_ptr<Console> OpenConsole(const SerialLine* line) {
  // The descriptor is compared too, since a telnet line may sit on an inherited socket at 0 or 1.
  const bool line_on_stdio =
      line != nullptr && (line->kind() == LineKind::kStdio || line->fd() == 0 || line->fd() == 1);
  return std::make_unique<LinuxConsole>(line_on_stdio ? -1 : 0, line_on_stdio ? -1 : 1);
}

}  // namespace kite::platform
