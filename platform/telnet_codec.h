// The telnet protocol as the board speaks it, without sockets.
//
// The server offers to echo and to suppress go-ahead, and asks for binary in
// both directions; the client's other offers are refused and its requests for
// options we do not have are declined. Negotiation follows RFC 1143's Q method
// (each side of each option is NO, YES, WANTNO or WANTYES, and only a change
// of state is answered), with one rule more against a hostile client: an
// option that was refused or switched off stays off for the call, and a
// request for it again gets no answer. So every option and side is answered at
// most twice in a whole call, however the client repeats itself, and the
// answers can never outgrow kMaxAnswerBytes. Data bytes come out with IAC IAC read as 255, CR NUL
// and CR LF read as CR (also when the pair is split across reads) and DEL read
// as backspace. The client is asked for its window size (NAWS); its reports
// are read, every other subnegotiation is skipped whole.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kite::platform {

namespace telnet {
inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                         kGa = 249, kNop = 241, kSe = 240;
inline constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptNaws = 31;
}  // namespace telnet

class TelnetCodec {
 public:
  // The most negotiation answers one call can ever produce: two three-byte
  // answers per option and side.
  static constexpr size_t kMaxAnswerBytes = 2 * 2 * 256 * 3;

  TelnetCodec();

  // What the server sends when the connection starts: WILL ECHO, WILL SGA,
  // DO SGA, WILL BINARY, DO BINARY, DO NAWS. Marks those options as asked for.
  std::string Start();

  // Decodes bytes from the client: data is appended to *data, negotiation
  // answers to *reply (to be sent back as they are).
  void Decode(std::span<const uint8_t> in, std::string* data, std::string* reply);

  // Encodes data for the client, appending to *out: IAC doubled; without
  // binary output, a CR not followed by LF is sent as CR NUL.
  void Encode(std::span<const uint8_t> in, std::string* out);

  // Whether an option is on, for us (the server) and for the client.
  bool local_enabled(uint8_t option) const { return us_.q[option] == Q::kYes; }
  bool remote_enabled(uint8_t option) const { return him_.q[option] == Q::kYes; }

  // The client's window as it last reported it (NAWS); 0 until it did, and
  // for a dimension it gave as 0 (unknown).
  int window_columns() const { return window_columns_; }
  int window_rows() const { return window_rows_; }

 private:
  // We never ask to switch one of our options off, so WANTNO only comes from
  // a client that answers out of turn; the queue bit of RFC 1143 is not needed.
  enum class Q : uint8_t { kNo, kYes, kWantNo, kWantYes };
  struct Side {
    std::array<Q, 256> q{};
    std::array<bool, 256> closed{};  // refused or switched off: stays off
  };
  enum class State : uint8_t { kData, kIac, kVerb, kSb, kSbIac };

  void Negotiate(uint8_t verb, uint8_t option, std::string* reply);
  static void Enable(Side& side, uint8_t option, bool supported, uint8_t accept, uint8_t refuse,
                     std::string* reply);
  static void Disable(Side& side, uint8_t option, uint8_t ack, std::string* reply);
  void DataByte(uint8_t b, std::string* data);
  void SubnegotiationEnd();

  State state_ = State::kData;
  uint8_t verb_ = 0;
  bool after_cr_ = false;      // last data byte in was CR
  bool out_after_cr_ = false;  // last byte out was CR (for CR NUL across calls)
  Side us_;
  Side him_;
  // The subnegotiation being read; longer ones are skipped (NAWS needs 5).
  std::array<uint8_t, 8> sb_{};
  size_t sb_size_ = 0;
  int window_columns_ = 0, window_rows_ = 0;
};

}  // namespace kite::platform
