// SSH callers for the board: the SSH protocol (Debian's libssh) in a process
// of its own per call, relaying the caller's channel to a local socket that
// the front end hands to kite3 as a telnet line. The SSH login is no board
// login: any user name is let in without an SSH password (or only the one
// guest name configured), and the caller then meets the board's own logon.
//
// On the board's side the relay is a telnet client (TelnetClientSide): it
// agrees to binary, reports the window size from the caller's pseudo-terminal
// request, and passes every byte through unchanged, so doors and transfer
// programs that kite3 hands the line to work as on telnet.
#pragma once

#include <memory>
#include <string>

#include "platform/status.h"

namespace kite::platform {

// The byte the relay writes on the board's socket once the caller's shell
// channel is open, before anything else: the board is started only then.
inline constexpr char kSshReadyByte = 'R';

struct SshRelayOptions {
  std::string guest_user;   // empty: any user name
  int handshake_seconds = 60;  // key exchange, login and channel, at most
};

class SshServer {
 public:
  // Loads the host key from `host_key_path`, or makes a new Ed25519 key there
  // (mode 0600) when the file does not exist. *created tells which.
  static Result<std::unique_ptr<SshServer>> Open(const std::string& host_key_path, bool* created);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // Serves one caller in a child process: `tcp_fd` is the accepted
  // connection, `board_fd` the relay's end of the board's socket. Both stay
  // open here too; the caller closes its copies. Returns the child's pid.
  Result<int> StartRelay(int tcp_fd, int board_fd, const SshRelayOptions& options);

  // The host key's SHA-256 fingerprint, as ssh shows it ("SHA256:...").
  const std::string& fingerprint() const { return fingerprint_; }

 private:
  struct Impl;
  explicit SshServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string fingerprint_;
};

// A connected socket pair, both ends close-on-exec: {board end, relay end}.
Result<std::pair<int, int>> MakeLinePair();

}  // namespace kite::platform
