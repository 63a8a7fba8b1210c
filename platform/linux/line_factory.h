// Which line a node talks to its caller on, chosen by the KITE_LINE setting
// in the environment:
//
//   KITE_LINE=telnet:<fd>   telnet on the inherited socket descriptor <fd>
//                           (the front end starts nodes with telnet:0)
//   KITE_LINE=stdio         raw bytes on standard input/output (inetd,
//                           socket-activated services); no console then
//   KITE_LINE=tty:<device>  a serial port with a modem, e.g. tty:/dev/ttyUSB0
//   unset or empty          tty:/dev/ttyS<port-1> for the port on the command line
//
// The console is the terminal on standard input and output when both are
// terminals and the line does not use them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/serial_line.h"
#include "platform/status.h"

namespace kite::platform {

struct LineSpec {
  LineKind kind = LineKind::kSerial;
  int fd = -1;         // telnet
  std::string device;  // serial
};

// Reads a KITE_LINE value (nullopt: unset) for command-line port `port`
// (1-based). InvalidArgument for a value that names no line.
Result<LineSpec> ParseLineSetting(std::optional<std::string_view> setting, int port);

// Opens the line a spec names (not yet Init()ed).
Result<std::unique_ptr<SerialLine>> OpenLine(const LineSpec& spec);

// ParseLineSetting(getenv("KITE_LINE"), port), then OpenLine.
Result<std::unique_ptr<SerialLine>> OpenLineForPort(int port);

// The sysop's console for a node whose line is `line` (may be null: local).
std::unique_ptr<Console> OpenConsole(const SerialLine* line);
// The same decided before the line is open, from KITE_LINE alone: absent when
// the line will be standard input/output (stdio, telnet:0, telnet:1).
std::unique_ptr<Console> OpenConsoleForEnvironment();
// Whether a line setting puts the caller on standard input/output.
bool LineUsesStdio(std::optional<std::string_view> setting);

}  // namespace kite::platform
