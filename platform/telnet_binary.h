// The telnet stream of a file transfer: every byte value is data. Going to
// the caller, IAC (255) is doubled; coming from the caller, IAC IAC is one
// 255 and every telnet command (negotiation, subnegotiation, NOP ...) is left
// out. Unlike the session's TelnetCodec nothing is done to CR, LF or DEL,
// since the connection is in binary mode both ways and a protocol's data
// must arrive as it was sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kite::platform {

class TelnetBinaryStream {
 public:
  // Appends the data bytes of `in` to *data; a command split across calls is
  // taken up where it stopped.
  void Decode(std::span<const uint8_t> in, std::string* data);
  // Appends `in` with every IAC doubled.
  static void Encode(std::span<const uint8_t> in, std::string* out);

 private:
  enum class State : uint8_t { kData, kIac, kOption, kSb, kSbIac };
  State state_ = State::kData;
};

}  // namespace kite::platform
