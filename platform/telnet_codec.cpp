#include "platform/telnet_codec.h"

namespace kite::platform {

using namespace telnet;

namespace {
bool WeOffer(uint8_t opt) { return opt == kOptEcho || opt == kOptSga || opt == kOptBinary; }
bool WeAccept(uint8_t opt) { return opt == kOptSga || opt == kOptBinary; }
void Put3(std::string* out, uint8_t verb, uint8_t opt) {
  out->push_back(static_cast<char>(kIac));
  out->push_back(static_cast<char>(verb));
  out->push_back(static_cast<char>(opt));
}
}  // namespace

TelnetCodec::TelnetCodec() {
  us_.fill(Q::kNo);
  him_.fill(Q::kNo);
}

std::string TelnetCodec::Start() {
  std::string out;
  for (uint8_t opt : {kOptEcho, kOptSga, kOptBinary}) {
    if (us_[opt] == Q::kNo) {
      us_[opt] = Q::kWantYes;
      Put3(&out, kWill, opt);
    }
    if (WeAccept(opt) && him_[opt] == Q::kNo) {
      him_[opt] = Q::kWantYes;
      Put3(&out, kDo, opt);
    }
  }
  return out;
}

// A request to switch an option on for one side: `state` is ours for DO, the
// client's for WILL. `accept`/`refuse` are the verbs of our answer.
void TelnetCodec::Enable(std::array<Q, 256>& state, uint8_t opt, bool supported, uint8_t accept,
                         uint8_t refuse, std::string* reply) {
  if (state[opt] == Q::kYes || state[opt] == Q::kRefused) return;
  if (supported) {
    // An answer to our own offer needs no reply; an unasked request does.
    if (state[opt] != Q::kWantYes) Put3(reply, accept, opt);
    state[opt] = Q::kYes;
  } else {
    state[opt] = Q::kRefused;
    Put3(reply, refuse, opt);
  }
}

// A request to switch an option off (DONT for ours, WONT for the client's).
void TelnetCodec::Disable(std::array<Q, 256>& state, uint8_t opt, bool supported, uint8_t ack,
                          std::string* reply) {
  if (state[opt] == Q::kYes) Put3(reply, ack, opt);
  // Asked once and told no: we do not ask again.
  state[opt] = supported ? Q::kRefused : Q::kNo;
}

void TelnetCodec::Negotiate(uint8_t verb, uint8_t opt, std::string* reply) {
  switch (verb) {
    case kDo:
      Enable(us_, opt, WeOffer(opt), kWill, kWont, reply);
      return;
    case kDont:
      Disable(us_, opt, WeOffer(opt), kWont, reply);
      return;
    case kWill:
      Enable(him_, opt, WeAccept(opt), kDo, kDont, reply);
      return;
    case kWont:
      Disable(him_, opt, WeAccept(opt), kDont, reply);
      return;
  }
}

void TelnetCodec::DataByte(uint8_t b, std::string* data) {
  if (after_cr_) {
    after_cr_ = false;
    if (b == 0 || b == '\n') return;
  }
  if (b == '\r') after_cr_ = true;
  if (b == 127) b = 8;
  data->push_back(static_cast<char>(b));
}

void TelnetCodec::Decode(std::span<const uint8_t> in, std::string* data, std::string* reply) {
  for (uint8_t b : in) {
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          DataByte(b, data);
        }
        break;
      case State::kIac:
        if (b == kIac) {
          DataByte(b, data);
          state_ = State::kData;
        } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
          verb_ = b;
          state_ = State::kVerb;
        } else if (b == kSb) {
          state_ = State::kSb;
        } else {
          state_ = State::kData;  // NOP, GA, AYT, BRK ...: nothing to do
        }
        break;
      case State::kVerb:
        Negotiate(verb_, b, reply);
        state_ = State::kData;
        break;
      case State::kSb:
        if (b == kIac) state_ = State::kSbIac;
        break;
      case State::kSbIac:
        // IAC SE ends it; IAC IAC is an escaped 255 inside; anything else is
        // a broken subnegotiation, which we still skip until IAC SE.
        state_ = b == kSe ? State::kData : State::kSb;
        break;
    }
  }
}

void TelnetCodec::Encode(std::span<const uint8_t> in, std::string* out) {
  const bool binary = us_[kOptBinary] == Q::kYes;
  out->reserve(out->size() + in.size() + in.size() / 16);
  for (uint8_t b : in) {
    if (out_after_cr_ && !binary && b != '\n') out->push_back('\0');
    out_after_cr_ = b == '\r';
    out->push_back(static_cast<char>(b));
    if (b == kIac) out->push_back(static_cast<char>(kIac));
  }
}

}  // namespace kite::platform
