#include "platform/telnet_codec.h"

namespace kite::platform {

using namespace telnet;

namespace {
bool WeOffer(uint8_t opt) { return opt == kOptEcho || opt == kOptSga || opt == kOptBinary; }
bool WeAccept(uint8_t opt) { return opt == kOptSga || opt == kOptBinary || opt == kOptNaws; }
void Put3(std::string* out, uint8_t verb, uint8_t opt) {
  out->push_back(static_cast<char>(kIac));
  out->push_back(static_cast<char>(verb));
  out->push_back(static_cast<char>(opt));
}
}  // namespace

TelnetCodec::TelnetCodec() {
  us_.q.fill(Q::kNo);
  him_.q.fill(Q::kNo);
}

std::string TelnetCodec::Start() {
  std::string out;
  for (uint8_t opt : {kOptEcho, kOptSga, kOptBinary, kOptNaws}) {
    if (WeOffer(opt) && us_.q[opt] == Q::kNo && !us_.closed[opt]) {
      us_.q[opt] = Q::kWantYes;
      Put3(&out, kWill, opt);
    }
    if (WeAccept(opt) && him_.q[opt] == Q::kNo && !him_.closed[opt]) {
      him_.q[opt] = Q::kWantYes;
      Put3(&out, kDo, opt);
    }
  }
  return out;
}

// A request to switch an option on for one side: `side` is ours for DO, the
// client's for WILL. `accept`/`refuse` are the verbs of our answer.
void TelnetCodec::Enable(Side& side, uint8_t opt, bool supported, uint8_t accept, uint8_t refuse,
                         std::string* reply) {
  switch (side.q[opt]) {
    case Q::kYes:
      return;  // already on: nothing changes, nothing to say
    case Q::kWantYes:
      side.q[opt] = Q::kYes;  // the answer to our own offer
      return;
    case Q::kWantNo:
      // Our "off" answered with "on" is an error in the other side: off it stays.
      side.q[opt] = Q::kNo;
      side.closed[opt] = true;
      return;
    case Q::kNo:
      if (side.closed[opt]) return;  // refused once already: no new answer
      if (supported) {
        side.q[opt] = Q::kYes;
        Put3(reply, accept, opt);
      } else {
        side.closed[opt] = true;
        Put3(reply, refuse, opt);
      }
      return;
  }
}

// A request to switch an option off (DONT for ours, WONT for the client's).
// Switching off cannot be refused; once off, it stays off for the call.
void TelnetCodec::Disable(Side& side, uint8_t opt, uint8_t ack, std::string* reply) {
  switch (side.q[opt]) {
    case Q::kNo:
      return;
    case Q::kYes:
      Put3(reply, ack, opt);
      break;
    case Q::kWantNo:
    case Q::kWantYes:
      break;  // the answer to our own request, or our offer refused
  }
  side.q[opt] = Q::kNo;
  side.closed[opt] = true;
}

void TelnetCodec::Negotiate(uint8_t verb, uint8_t opt, std::string* reply) {
  switch (verb) {
    case kDo:
      Enable(us_, opt, WeOffer(opt), kWill, kWont, reply);
      return;
    case kDont:
      Disable(us_, opt, kWont, reply);
      return;
    case kWill:
      Enable(him_, opt, WeAccept(opt), kDo, kDont, reply);
      return;
    case kWont:
      Disable(him_, opt, kDont, reply);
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
          sb_size_ = 0;
        } else {
          state_ = State::kData;  // NOP, GA, AYT, BRK ...: nothing to do
        }
        break;
      case State::kVerb:
        Negotiate(verb_, b, reply);
        state_ = State::kData;
        break;
      case State::kSb:
        if (b == kIac) {
          state_ = State::kSbIac;
        } else if (sb_size_ < sb_.size()) {
          sb_[sb_size_++] = b;
        } else {
          sb_size_ = sb_.size() + 1;  // too long for anything we read
        }
        break;
      case State::kSbIac:
        // IAC SE ends it; IAC IAC is an escaped 255 inside; anything else is
        // a broken subnegotiation, which we still skip until IAC SE.
        if (b == kSe) {
          SubnegotiationEnd();
          state_ = State::kData;
        } else {
          if (b == kIac && sb_size_ < sb_.size()) sb_[sb_size_++] = kIac;
          state_ = State::kSb;
        }
        break;
    }
  }
}

void TelnetCodec::SubnegotiationEnd() {
  // NAWS: width and height, 16 bits each, high byte first.
  if (sb_size_ != 5 || sb_[0] != kOptNaws || him_.q[kOptNaws] != Q::kYes) return;
  window_columns_ = sb_[1] << 8 | sb_[2];
  window_rows_ = sb_[3] << 8 | sb_[4];
}

void TelnetCodec::Encode(std::span<const uint8_t> in, std::string* out) {
  const bool binary = us_.q[kOptBinary] == Q::kYes;
  out->reserve(out->size() + in.size() + in.size() / 16);
  for (uint8_t b : in) {
    if (out_after_cr_ && !binary && b != '\n') out->push_back('\0');
    out_after_cr_ = b == '\r';
    out->push_back(static_cast<char>(b));
    if (b == kIac) out->push_back(static_cast<char>(kIac));
  }
}

}  // namespace kite::platform
