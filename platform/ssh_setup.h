// What an SSH caller asks for before the board starts, and what the relay
// answers: the decisions of the SSH front end's session set-up, apart from the
// SSH library that reads the requests off the wire (platform/linux/ssh_relay),
// so that they can be tested and fuzzed on their own.
//
// The SSH login is no board login: any user name (or only the configured guest
// name) is let in by "none", password or key, and the caller then meets the
// board's own logon. One session channel is accepted; on it a pseudo-terminal,
// environment variables and the shell are agreed to. Everything else (exec,
// subsystems, forwarding, a second channel, anything before the login) is
// refused.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kite::platform {

enum class SshRequestKind : uint8_t { kAuth, kChannelOpen, kChannel, kOther };
enum class SshAuthMethod : uint8_t { kNone, kPassword, kPublicKey, kInteractive, kOther };
enum class SshChannelType : uint8_t { kSession, kOther };
enum class SshChannelRequest : uint8_t { kPty, kShell, kEnv, kWindowChange, kExec, kOther };

struct SshRequest {
  SshRequestKind kind = SshRequestKind::kOther;
  SshAuthMethod method = SshAuthMethod::kOther;          // kAuth
  std::string user;                                      // kAuth
  SshChannelType channel_type = SshChannelType::kOther;  // kChannelOpen
  SshChannelRequest request = SshChannelRequest::kOther;  // kChannel
  // kPty and kWindowChange: the caller's window, as the peer sent it (the
  // library hands it over as a signed int; anything may be in it).
  int64_t columns = 0, rows = 0;
};

enum class SshAnswer : uint8_t {
  kAuthAccepted,
  kAuthRefused,     // with the methods that could work (auth_methods())
  kChannelAccepted,
  kRequestAccepted,
  kRefused,
};

// The most a window dimension can be: what a telnet window-size report carries.
inline constexpr int kSshMaxWindow = 0xFFFF;

class SshSetup {
 public:
  explicit SshSetup(std::string guest_user) : guest_user_(std::move(guest_user)) {}

  SshAnswer Take(const SshRequest& r);

  // The caller was let in, has its channel and asked for the shell: the relay
  // stops reading set-up requests and starts the board.
  bool shell() const { return shell_; }
  bool authed() const { return authed_; }
  bool channel_open() const { return channel_open_; }
  // The caller's window: 80 x 24 until a pseudo-terminal request gives
  // another; a dimension given as 0 or out of range keeps the one before.
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The methods told to a caller whose login was refused.
  struct AuthMethods {
    bool none = false, password = false;
  };
  AuthMethods auth_methods() const { return {guest_user_.empty(), true}; }

 private:
  void SetWindow(int64_t columns, int64_t rows);

  std::string guest_user_;
  bool authed_ = false, channel_open_ = false, shell_ = false;
  int columns_ = 80, rows_ = 24;
};

}  // namespace kite::platform
