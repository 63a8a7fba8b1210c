/*
 * Builds the telnet bytes a relay sends to the board and strips telnet from what the board sends
 * back. The outgoing functions keep no state. The incoming side is a byte-by-byte state machine
 * whose position, pending verb and binary flag outlive a call, so one object must see a
 * connection's bytes in order. It writes no answers to negotiation and acts only on the board's
 * WILL or WONT for binary.
 */
#include "platform/telnet_client.h"

#include "platform/telnet_codec.h"

namespace kite::platform {

using namespace telnet;

namespace {
void Put(std::string* out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out->push_back(static_cast<char>(b));
}
// A 255 in either half is doubled, or the board would take it for a command: 255 goes out as 0,
// 255, 255.
void PutSize(std::string* out, int value) {
  const uint8_t hi = static_cast<uint8_t>((value >> 8) & 0xFF);
  const uint8_t lo = static_cast<uint8_t>(value & 0xFF);
  Put(out, {hi});
  if (hi == kIac) Put(out, {kIac});
  Put(out, {lo});
  if (lo == kIac) Put(out, {kIac});
}
}  // namespace

std::string TelnetClientSide::WindowSize(int columns, int rows) {
  std::string out;
  Put(&out, {kIac, kSb, kOptNaws});
  PutSize(&out, columns);
  PutSize(&out, rows);
  Put(&out, {kIac, kSe});
  return out;
}

std::string TelnetClientSide::Greeting(int columns, int rows) {
  std::string out;
  Put(&out, {kIac, kDo, kOptEcho, kIac, kDo, kOptSga, kIac, kWill, kOptSga, kIac, kDo, kOptBinary,
             kIac, kWill, kOptBinary, kIac, kWill, kOptNaws});
  out += WindowSize(columns, rows);
  return out;
}

void TelnetClientSide::ToBoard(std::span<const uint8_t> in, std::string* out) {
  for (uint8_t b : in) {
    out->push_back(static_cast<char>(b));
    if (b == kIac) out->push_back(static_cast<char>(kIac));
  }
}

void TelnetClientSide::FromBoard(std::span<const uint8_t> in, std::string* out) {
  for (uint8_t b : in) {
    switch (state_) {
      case State::kCr:
        // Leaving kCr first lets any byte but NUL pass as ordinary data: the LF of CR LF is kept,
        // and an IAC still starts a command.
        state_ = State::kData;
        if (b == 0) break;  // CR NUL is a CR
        [[fallthrough]];
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          out->push_back(static_cast<char>(b));
          if (b == '\r' && !binary_) state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (b == kIac) {
          out->push_back(static_cast<char>(b));
          state_ = State::kData;
        } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
          verb_ = b;
          state_ = State::kVerb;
        } else {
          state_ = b == kSb ? State::kSb : State::kData;
        }
        break;
      case State::kVerb:
        // Without Start a WILL BINARY changes nothing; DO and DONT concern our own side and are
        // passed over.
        if (b == kOptBinary && (verb_ == kWill || verb_ == kWont)) binary_ = asked_binary_ && verb_ == kWill;
        state_ = State::kData;
        break;
      case State::kSb:
        if (b == kIac) state_ = State::kSbIac;
        break;
      case State::kSbIac:
        state_ = b == kSe ? State::kData : State::kSb;
        break;
    }
  }
}

}  // namespace kite::platform
