/*
 * Decides the answer to each set-up request of an SSH caller and remembers what was granted.
 * Login, session channel and shell must come in that order; the flags for them are set once
 * granted and not cleared here. A refused request leaves the state as it was.
 */
#include "platform/ssh_setup.h"

namespace kite::platform {

void SshSetup::SetWindow(int64_t columns, int64_t rows) {
  // The range is tested in 64 bits before the cast, since 4294967296 would narrow to 0 in a 32-bit
  // int. Each dimension is judged alone, so 0 x 40 changes just the rows.
  const auto fits = [](int64_t v) { return v > 0 && v <= kSshMaxWindow; };
  if (fits(columns)) columns_ = static_cast<int>(columns);
  if (fits(rows)) rows_ = static_cast<int>(rows);
}

SshAnswer SshSetup::Take(const SshRequest& r) {
  switch (r.kind) {
    case SshRequestKind::kAuth: {
      // An empty guest name lets in every user name; otherwise the whole name must match exactly.
      const bool user_ok = guest_user_.empty() || guest_user_ == r.user;
      // A key offered is taken without being checked: it proves nothing the
      // board relies on, which asks its own password.
      const bool method_ok = r.method == SshAuthMethod::kNone ||
                             r.method == SshAuthMethod::kPassword ||
                             r.method == SshAuthMethod::kPublicKey;
      if (!user_ok || !method_ok) return SshAnswer::kAuthRefused;
      authed_ = true;
      return SshAnswer::kAuthAccepted;
    }
    case SshRequestKind::kChannelOpen:
      if (!authed_ || channel_open_ || r.channel_type != SshChannelType::kSession) {
        return SshAnswer::kRefused;
      }
      channel_open_ = true;
      return SshAnswer::kChannelAccepted;
    case SshRequestKind::kChannel:
      if (!authed_ || !channel_open_) return SshAnswer::kRefused;
      switch (r.request) {
        case SshChannelRequest::kPty:
          // Until the shell starts, a repeated terminal request simply replaces the size;
          // afterwards only a window change can.
          if (shell_) return SshAnswer::kRefused;
          SetWindow(r.columns, r.rows);
          return SshAnswer::kRequestAccepted;
        case SshChannelRequest::kWindowChange:
          SetWindow(r.columns, r.rows);
          return SshAnswer::kRequestAccepted;
        case SshChannelRequest::kShell:
          if (shell_) return SshAnswer::kRefused;
          shell_ = true;
          return SshAnswer::kRequestAccepted;
        case SshChannelRequest::kEnv:
          // Nothing of the caller's environment is used: the board asks what
          // it needs to know.
          return shell_ ? SshAnswer::kRefused : SshAnswer::kRequestAccepted;
        case SshChannelRequest::kExec:
        case SshChannelRequest::kOther:
          return SshAnswer::kRefused;
      }
      // Reached only if the request holds a value outside the listed enumerators.
      return SshAnswer::kRefused;
    case SshRequestKind::kOther:
      return SshAnswer::kRefused;
  }
  return SshAnswer::kRefused;
}

}  // namespace kite::platform
