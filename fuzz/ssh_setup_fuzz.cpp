// The SSH front end's session set-up on whatever a caller asks, then the
// relay's two directions on whatever the caller and the board send: no shell
// without the login and the one session channel, no login but the guest's,
// every window size the board reads back is one the relay kept (and fits a
// telnet report), and every byte crosses both ways as it was.
//
// Input: a flags byte (bit 0: a guest name is set; bits 1-3: read size),
// requests (a kind byte, then per kind: method/type/request byte, a user name
// of up to 15 bytes, two signed 32-bit window sizes) up to a 0xFF byte, then
// the caller's bytes up to the next 0xFF 0x00 pair, then the board's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ssh_setup.h"
#include "platform/telnet_client.h"
#include "platform/telnet_codec.h"

using namespace kite::platform;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (left == 0) return 0xFF;
    --left;
    return *p++;
  }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
  }
};

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// What the board's codec makes of the caller's bytes: CR LF and CR NUL read
// as CR, DEL as backspace.
std::string BoardReads(std::string_view in) {
  std::string out;
  bool after_cr = false;
  for (char c : in) {
    if (after_cr) {
      after_cr = false;
      if (c == '\0' || c == '\n') continue;
    }
    if (c == '\r') after_cr = true;
    out.push_back(c == 127 ? '\b' : c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint8_t flags = in.Byte();
  const std::string guest = (flags & 1) != 0 ? "bbs" : "";
  const size_t cut = ((flags >> 1) & 7) + 1;
  SshSetup setup(guest);
  bool auth_seen = false;
  for (;;) {
    const uint8_t kind = in.Byte();
    if (kind == 0xFF) break;
    SshRequest r;
    r.kind = static_cast<SshRequestKind>(kind % 4);
    const uint8_t sub = in.Byte();
    r.method = static_cast<SshAuthMethod>(sub % 5);
    r.channel_type = static_cast<SshChannelType>(sub % 2);
    r.request = static_cast<SshChannelRequest>(sub % 6);
    const size_t name_len = in.Byte() % 16;
    for (size_t i = 0; i < name_len && in.left > 0; ++i) r.user.push_back(static_cast<char>(in.Byte()));
    r.columns = in.Int();
    r.rows = in.Int();

    const bool was_authed = setup.authed(), was_open = setup.channel_open();
    const bool was_shell = setup.shell();
    const int columns = setup.columns(), rows = setup.rows();
    const SshAnswer answer = setup.Take(r);
    if (answer == SshAnswer::kAuthAccepted) {
      Check(r.kind == SshRequestKind::kAuth && (guest.empty() || r.user == guest));
      Check(r.method == SshAuthMethod::kNone || r.method == SshAuthMethod::kPassword ||
            r.method == SshAuthMethod::kPublicKey);
      auth_seen = true;
    }
    if (answer == SshAnswer::kChannelAccepted) {
      Check(was_authed && !was_open && r.channel_type == SshChannelType::kSession);
    }
    if (answer == SshAnswer::kRequestAccepted) {
      Check(was_authed && was_open && r.kind == SshRequestKind::kChannel);
      Check(r.request != SshChannelRequest::kExec && r.request != SshChannelRequest::kOther);
    }
    if (!was_shell && setup.shell()) Check(r.request == SshChannelRequest::kShell);
    Check(setup.authed() == auth_seen);
    Check(!setup.shell() || (setup.authed() && setup.channel_open()));
    Check(setup.columns() >= 1 && setup.columns() <= kSshMaxWindow);
    Check(setup.rows() >= 1 && setup.rows() <= kSshMaxWindow);
    if (setup.columns() != columns || setup.rows() != rows) {
      Check(r.request == SshChannelRequest::kPty || r.request == SshChannelRequest::kWindowChange);
    }
  }

  // The board's side reads the greeting and the size the relay kept.
  TelnetClientSide relay;
  TelnetCodec board;
  std::string to_caller_wire = board.Start();
  std::string board_data, board_reply;
  board.Decode(Bytes(relay.Start(setup.columns(), setup.rows())), &board_data, &board_reply);
  Check(board_data.empty());
  Check(board.window_columns() == setup.columns() && board.window_rows() == setup.rows());
  Check(board.local_enabled(telnet::kOptBinary) && board.remote_enabled(telnet::kOptBinary));
  const std::string resize = TelnetClientSide::WindowSize(setup.rows(), setup.columns());
  board.Decode(Bytes(resize), &board_data, &board_reply);
  Check(board.window_columns() == setup.rows() && board.window_rows() == setup.columns());

  // The caller's bytes, then the board's, each cut into reads.
  const std::string_view rest(reinterpret_cast<const char*>(in.p), in.left);
  const size_t split = rest.find(std::string_view("\xFF\0", 2));
  const std::string_view caller = rest.substr(0, split);
  const std::string_view from_board =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 2);

  std::string wire;
  for (size_t pos = 0; pos < caller.size(); pos += cut) {
    TelnetClientSide::ToBoard(Bytes(caller.substr(pos, cut)), &wire);
  }
  for (size_t pos = 0; pos < wire.size(); pos += cut) {
    board.Decode(Bytes(std::string_view(wire).substr(pos, cut)), &board_data, &board_reply);
  }
  Check(board_data == BoardReads(caller));

  board.Encode(Bytes(from_board), &to_caller_wire);
  std::string shown;
  for (size_t pos = 0; pos < to_caller_wire.size(); pos += cut) {
    relay.FromBoard(Bytes(std::string_view(to_caller_wire).substr(pos, cut)), &shown);
  }
  Check(shown == from_board);
  return 0;
}
