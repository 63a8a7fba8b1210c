/*
 * Separates data from telnet commands in a received stream, and escapes data to be sent. Decode
 * keeps its place in state_ between calls, so a command may be split across buffers at any byte;
 * Encode needs no state. Both append to the output string without clearing it.
 */
#include "platform/telnet_binary.h"

#include "platform/telnet_codec.h"

namespace kite::platform {

void TelnetBinaryStream::Decode(std::span<const uint8_t> in, std::string* data) {
  for (const uint8_t b : in) {
    switch (state_) {
      case State::kData:
        if (b == telnet::kIac) {
          state_ = State::kIac;
        } else {
          data->push_back(static_cast<char>(b));
        }
        break;
      case State::kIac:
        if (b == telnet::kIac) {
          data->push_back(static_cast<char>(b));
          state_ = State::kData;
        } else if (b >= telnet::kWill && b <= telnet::kDont) {
          state_ = State::kOption;
        } else if (b == telnet::kSb) {
          state_ = State::kSb;
        } else {
          state_ = State::kData;  // a two-byte command
        }
        break;
      case State::kOption:
        // The option byte is dropped whatever its value, even 255, and no reply is produced.
        state_ = State::kData;
        break;
      case State::kSb:
        if (b == telnet::kIac) state_ = State::kSbIac;
        break;
      case State::kSbIac:
        // Only SE after IAC ends the subnegotiation; a doubled IAC is part of its content, so
        // skipping goes on.
        state_ = b == telnet::kSe ? State::kData : State::kSb;
        break;
    }
  }
}

void TelnetBinaryStream::Encode(std::span<const uint8_t> in, std::string* out) {
  for (const uint8_t b : in) {
    out->push_back(static_cast<char>(b));
    if (b == telnet::kIac) out->push_back(static_cast<char>(b));
  }
}

}  // namespace kite::platform
