// The client's side of telnet, for a front end that relays another
// connection (an SSH channel) to kite3's telnet line: it agrees to what the
// board offers, reports the caller's window size, and turns the stream into
// plain bytes both ways.
#pragma once

#include <span>
#include <string>

namespace kite::platform {

class TelnetClientSide {
 public:
  // What the relay sends before anything else: DO ECHO, DO SGA, WILL SGA,
  // DO BINARY, WILL BINARY, WILL NAWS and the window size (0 for unknown).
  static std::string Greeting(int columns, int rows);
  // The greeting, for a relay that sends it: from then on a WILL BINARY from
  // the board is in force (we asked DO BINARY).
  std::string Start(int columns, int rows) {
    asked_binary_ = true;
    return Greeting(columns, rows);
  }
  // A window-size report alone (the caller's window changed).
  static std::string WindowSize(int columns, int rows);

  // The caller's bytes for the board: IAC doubled.
  static void ToBoard(std::span<const uint8_t> in, std::string* out);
  // The board's bytes for the caller: negotiation and subnegotiations
  // removed, IAC IAC back to 255, CR NUL to CR (also split across reads) while
  // the board does not send binary; once binary is in force (Start asked for
  // it and the board said WILL BINARY) every byte is data: a transfer's CR NUL
  // must reach the caller whole.
  void FromBoard(std::span<const uint8_t> in, std::string* out);

 private:
  enum class State : uint8_t { kData, kIac, kVerb, kSb, kSbIac, kCr };
  State state_ = State::kData;
  uint8_t verb_ = 0;
  bool asked_binary_ = false;
  bool binary_ = false;  // the board sends binary
};

}  // namespace kite::platform
