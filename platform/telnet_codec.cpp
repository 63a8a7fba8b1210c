#include "platform/telnet_codec.h"

namespace kite::platform {

using namespace telnet;

namespace {
bool WeOffer(uint8_t opt) {
  return opt == kOptEcho || opt == kOptSga || opt == kOptBinary;
}
bool WeAccept(uint8_t opt) { return opt == kOptSga || opt == kOptBinary; }
void Put3(std::string *out, uint8_t verb, uint8_t opt) {
  out->push_back(static_cast<char>(kIac));
  out->push_back(static_cast<char>(verb));
  out->push_back(static_cast<char>(opt));
}
} // namespace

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

void TelnetCodec::Negotiate(uint8_t verb, uint8_t opt, std::string *reply) {
  switch (verb) {
  case kDo:
    if (us_[opt] == Q::kYes || us_[opt] == Q::kRefused)
      return;
    if (WeOffer(opt)) {
      // An answer to our WILL needs no reply; an unasked request does.
      if (us_[opt] != Q::kWantYes)
        Put3(reply, kWill, opt);
      us_[opt] = Q::kYes;
    } else {
      us_[opt] = Q::kRefused;
      Put3(reply, kWont, opt);
    }
    return;
  case kDont:
    if (us_[opt] == Q::kYes)
      Put3(reply, kWont, opt);
    // Asked once and told no: we do not ask again.
    us_[opt] = WeOffer(opt) ? Q::kRefused : Q::kNo;
    return;
  case kWill:
    if (him_[opt] == Q::kYes || him_[opt] == Q::kRefused)
      return;
    if (WeAccept(opt)) {
      if (him_[opt] != Q::kWantYes)
        Put3(reply, kDo, opt);
      him_[opt] = Q::kYes;
    } else {
      him_[opt] = Q::kRefused;
      Put3(reply, kDont, opt);
    }
    return;
  case kWont:
    if (him_[opt] == Q::kYes)
      Put3(reply, kDont, opt);
    him_[opt] = WeAccept(opt) ? Q::kRefused : Q::kNo;
    return;
  }
}

void TelnetCodec::DataByte(uint8_t b, std::string *data) {
  if (after_cr_) {
    after_cr_ = false;
    if (b == 0 || b == '\n')
      return;
  }
  if (b == '\r')
    after_cr_ = true;
  if (b == 127)
    b = 8;
  data->push_back(static_cast<char>(b));
}

void TelnetCodec::Decode(std::span<const uint8_t> in, std::string *data,
                         std::string *reply) {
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
        state_ = State::kData; // NOP, GA, AYT, BRK ...: nothing to do
      }
      break;
    case State::kVerb:
      Negotiate(verb_, b, reply);
      state_ = State::kData;
      break;
    case State::kSb:
      if (b == kIac)
        state_ = State::kSbIac;
      break;
    case State::kSbIac:
      // IAC SE ends it; IAC IAC is an escaped 255 inside; anything else is
      // a broken subnegotiation, which we still skip until IAC SE.
      state_ = b == kSe ? State::kData : State::kSb;
      break;
    }
  }
}

void TelnetCodec::Encode(std::span<const uint8_t> in, std::string *out) {
  const bool binary = us_[kOptBinary] == Q::kYes;
  out->reserve(out->size() + in.size() + in.size() / 16);
  for (uint8_t b : in) {
    if (out_after_cr_ && !binary && b != '\n')
      out->push_back('\0');
    out_after_cr_ = b == '\r';
    out->push_back(static_cast<char>(b));
    if (b == kIac)
      out->push_back(static_cast<char>(kIac));
  }
}

} // namespace kite::platform
