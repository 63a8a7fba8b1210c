// The caller's line, the stand-in for the FOSSIL serial driver.
//
// One SerialLine serves one node for one call. The Linux kinds are a telnet
// connection on an inherited socket, a serial tty and plain standard
// input/output (platform/linux/line_factory.h says how a port picks one).
//
// Output is buffered: Send() only queues bytes and pushes them to the
// connection when the queue grows large; FlushOutput() pushes everything and
// waits until it is gone. A caller that stops reading cannot hold the node:
// a push waits at most kOutputStallMs for the connection to take bytes, then
// the line reports itself without carrier and drops what is queued.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/status.h"

namespace kite::platform {

enum class LineKind {
  kTelnet,  // telnet protocol over a socket: no modem, call-back makes no sense
  kSerial,  // a real tty with a modem behind it
  kStdio,   // raw bytes on standard input/output (inetd-like services)
  kFake,    // test double
};

// How long output may stand still before the call counts as lost.
inline constexpr int64_t kOutputStallMs = 45000;

// The speed code with 8 data bits, no parity, 1 stop bit that the driver is
// programmed with; any speed not listed gets the 19200 code.
constexpr uint8_t SpeedCode(long bps) {
  switch (bps) {
    case 300:
      return 0x43;
    case 1200:
      return 0x83;
    case 2400:
      return 0xA3;
    case 4800:
      return 0xC3;
    case 9600:
      return 0xE3;
    default:
      return 0x03;
  }
}

// The line speed in bits per second a speed code stands for.
constexpr long SpeedFromCode(uint8_t code) {
  switch (code) {
    case 0x43:
      return 300;
    case 0x83:
      return 1200;
    case 0xA3:
      return 2400;
    case 0xC3:
      return 4800;
    case 0xE3:
      return 9600;
    default:
      return 19200;
  }
}

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  virtual LineKind kind() const = 0;

  // Takes the line into use (raw mode, telnet negotiation). NotFound/IOError
  // when the line cannot be used: the caller reports the driver as missing.
  virtual Status Init() = 0;
  // Gives the line back as it was found (termios restored); the connection
  // itself stays open so that a later Init() or a child can use it.
  virtual void Deinit() = 0;
  // Programs the line with a speed code (SpeedCode()). Lines without a
  // speed (telnet, stdio) accept every code.
  virtual Status SetSpeed(uint8_t code) = 0;

  // Queues bytes for the caller. IOError once the connection is gone or output
  // stalled for kOutputStallMs (Carrier() is then false).
  virtual Status Send(std::span<const uint8_t> bytes) = 0;
  Status Send(std::string_view text) {
    return Send(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  // True when TryRead() would return a character without waiting. May read
  // from the connection (without blocking) to find out.
  virtual bool CharWaiting() = 0;
  // The next character from the caller, or nullopt when none is waiting.
  virtual std::optional<uint8_t> TryRead() = 0;

  // True while the caller is connected (DCD on a tty; an open connection).
  // May read from the connection (without blocking) to find out, so a wait
  // looks at CharWaiting() after it, never before only.
  virtual bool Carrier() = 0;
  // Lowering DTR hangs up: a tty drops DTR, a socket is shut down.
  virtual void SetDtr(bool on) = 0;

  // Pushes all queued output and waits (at most kOutputStallMs without
  // progress) until the connection has taken it.
  virtual Status FlushOutput() = 0;
  virtual void PurgeOutput() = 0;
  virtual void PurgeInput() = 0;

  // Around an outside program that uses the connection itself: Release
  // flushes, restores the line's settings and stops reading; Reacquire takes
  // it back (Init again). Reacquire failing means the line is gone.
  virtual Status Release() = 0;
  virtual Status Reacquire() = 0;

  // The descriptor of the connection, for handing it to a child program and
  // for poll(); -1 for lines without one (fakes).
  virtual int fd() const = 0;

  // The rows of the caller's screen as the terminal last reported them
  // (telnet window size), 0 while unknown.
  virtual int WindowRows() const { return 0; }
};

}  // namespace kite::platform
