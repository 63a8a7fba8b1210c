/*
 * Serves each SSH caller from a forked child that carries bytes between the SSH channel and the
 * board's socket. SshServer::Open() loads or makes the host key; StartRelay() gives a copy to the
 * child, where RunRelay() takes over and does not return. Under a time limit, OpenShell() turns
 * each libssh message into an SshRequest and sends the answer SshSetup chooses. Once a shell is
 * granted, the board gets the ready byte and the telnet opening, and Relay() runs until one side
 * ends. The same SshSetup stays in use during the call, so that OnLateRequest() can tell a new
 * window size from a repeated one.
 */
#include "platform/linux/ssh_relay.h"

#include <errno.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/ssh_setup.h"
#include "platform/telnet_client.h"

namespace kite::platform {

// Owns the host key, so the error returns in Open() free it as well.
struct SshServer::Impl {
  ssh_key key = nullptr;
  ~Impl() {
    if (key != nullptr) ssh_key_free(key);
  }
};

namespace {

// Blocks until everything is written, carrying on after short writes and signals. False means the
// other end is gone, which shows up here only because RunRelay() ignores SIGPIPE.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What OpenShell() fills in: the channel stays null until an open request is accepted, and the
// set-up keeps the window size for the call that follows.
struct Channel {
  ssh_channel channel = nullptr;
  SshSetup setup;
};

// The library's view of a request, in the set-up's own terms.
SshRequest Describe(ssh_message m) {
  SshRequest r;
  const int subtype = ssh_message_subtype(m);
  switch (ssh_message_type(m)) {
    case SSH_REQUEST_AUTH: {
      r.kind = SshRequestKind::kAuth;
      // The library may give no name; a std::string must not be assigned from null.
      const char* user = ssh_message_auth_user(m);
      if (user != nullptr) r.user = user;
      r.method = subtype == SSH_AUTH_METHOD_NONE          ? SshAuthMethod::kNone
                 : subtype == SSH_AUTH_METHOD_PASSWORD    ? SshAuthMethod::kPassword
                 : subtype == SSH_AUTH_METHOD_PUBLICKEY   ? SshAuthMethod::kPublicKey
                 : subtype == SSH_AUTH_METHOD_INTERACTIVE ? SshAuthMethod::kInteractive
                                                          : SshAuthMethod::kOther;
      break;
    }
    case SSH_REQUEST_CHANNEL_OPEN:
      r.kind = SshRequestKind::kChannelOpen;
      r.channel_type = subtype == SSH_CHANNEL_SESSION ? SshChannelType::kSession
                                                      : SshChannelType::kOther;
      break;
    case SSH_REQUEST_CHANNEL:
      r.kind = SshRequestKind::kChannel;
      r.request = subtype == SSH_CHANNEL_REQUEST_PTY             ? SshChannelRequest::kPty
                  : subtype == SSH_CHANNEL_REQUEST_SHELL         ? SshChannelRequest::kShell
                  : subtype == SSH_CHANNEL_REQUEST_ENV           ? SshChannelRequest::kEnv
                  : subtype == SSH_CHANNEL_REQUEST_WINDOW_CHANGE ? SshChannelRequest::kWindowChange
                  : subtype == SSH_CHANNEL_REQUEST_EXEC          ? SshChannelRequest::kExec
                                                                 : SshChannelRequest::kOther;
      // The pty accessors are read for a window change too; for other requests the size keeps its
      // default.
      if (r.request == SshChannelRequest::kPty || r.request == SshChannelRequest::kWindowChange) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        r.columns = ssh_message_channel_request_pty_width(m);
        r.rows = ssh_message_channel_request_pty_height(m);
#pragma GCC diagnostic pop
      }
      break;
    default:
      r.kind = SshRequestKind::kOther;
  }
  return r;
}

// Key exchange, login and the shell channel; false when the caller did not
// get that far. What is answered is SshSetup's decision.
bool OpenShell(ssh_session session, Channel* out) {
  if (ssh_handle_key_exchange(session) != SSH_OK) return false;
  // This is the list the library announces at first; whether a try succeeds is still up to Take().
  ssh_set_auth_methods(session, SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD |
                                    SSH_AUTH_METHOD_PUBLICKEY | SSH_AUTH_METHOD_INTERACTIVE);
  SshSetup& setup = out->setup;
  while (!setup.shell()) {
    // Null means the connection is lost. Each message fetched here must be freed on every way out
    // of the loop body.
    ssh_message m = ssh_message_get(session);
    if (m == nullptr) return false;
    bool answered = true;
    switch (setup.Take(Describe(m))) {
      case SshAnswer::kAuthAccepted:
        // Zero marks the login as complete, not as one step of several.
        ssh_message_auth_reply_success(m, 0);
        break;
      case SshAnswer::kChannelAccepted:
        out->channel = ssh_message_channel_request_open_reply_accept(m);
        if (out->channel == nullptr) {  // the connection failed while answering
          ssh_message_free(m);
          return false;
        }
        break;
      case SshAnswer::kRequestAccepted:
        ssh_message_channel_request_reply_success(m);
        break;
      case SshAnswer::kAuthRefused: {
        const SshSetup::AuthMethods methods = setup.auth_methods();
        // The default reply below sends this list along with the refusal, so the caller's program
        // knows what to try next: with only the password flag set, it is told to use a password.
        ssh_message_auth_set_methods(m, (methods.none ? SSH_AUTH_METHOD_NONE : 0) |
                                            (methods.password ? SSH_AUTH_METHOD_PASSWORD : 0));
        answered = false;
        break;
      }
      case SshAnswer::kRefused:
        answered = false;
        break;
    }
    if (!answered) ssh_message_reply_default(m);  // exec, subsystems, forwarding ...: refused
    ssh_message_free(m);
  }
  return true;
}

// Requests once the board runs: a new window size goes to the board; the
// rest is refused at once. Without this the library would keep every request
// for a reader that never comes, and a caller could fill the relay's memory.
struct LateRequests {
  SshSetup* setup;
  int board_fd;
};

// Called by libssh while Relay() is inside one of its calls. Everything runs in one thread and
// WriteAll() finishes before it returns, so a size report cannot land in the middle of the
// caller's data.
int OnLateRequest(ssh_session, ssh_message m, void* data) {
  auto* late = static_cast<LateRequests*>(data);
  SshSetup& setup = *late->setup;
  // Taken before Take() updates the set-up, or there would be nothing to compare with. After 100 x
  // 30, another 100 x 30 sends nothing and 132 x 50 sends one report.
  const int columns = setup.columns(), rows = setup.rows();
  const SshRequest r = Describe(m);
  if (r.kind == SshRequestKind::kChannel && r.request == SshChannelRequest::kWindowChange &&
      setup.Take(r) == SshAnswer::kRequestAccepted &&
      (setup.columns() != columns || setup.rows() != rows)) {
    const std::string report = TelnetClientSide::WindowSize(setup.columns(), setup.rows());
    WriteAll(late->board_fd, report.data(), report.size());
  }
  return 1;  // the library answers (a window change wants no answer) and frees it
}

// Relays until either side ends; true when the board ended the call.
bool Relay(ssh_session session, ssh_channel channel, int board_fd, TelnetClientSide& telnet) {
  char buf[8192];
  const int ssh_fd = ssh_get_fd(session);
  for (;;) {
    // Whatever libssh has read already is taken first: poll() cannot see it.
    for (;;) {
      const int n = ssh_channel_read_nonblocking(channel, buf, sizeof buf, 0);
      if (n == SSH_ERROR) return false;
      // Zero means nothing more for now; the end of the channel also stops the reading here and is
      // recognised below.
      if (n <= 0) break;
      std::string wire;
      TelnetClientSide::ToBoard({reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n)},
                                &wire);
      // The only reader of this socket is the board, so a failed write counts as the board ending
      // the call.
      if (!WriteAll(board_fd, wire.data(), wire.size())) return true;
    }
    // Tested after the loop above, so that bytes sent just before the caller closed still reach
    // the board.
    if (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) return false;
    pollfd fds[2] = {{ssh_fd, POLLIN, 0}, {board_fd, POLLIN, 0}};
    // Data from the caller only wakes the poll; the loop above reads it on the next round. The
    // timeout has the channel's state looked at about once a second even when both sockets are
    // quiet.
    const int r = poll(fds, 2, 1000);
    // After an interrupting signal revents are still the zeros set above, so the tests below do
    // nothing and the loop goes round.
    if (r < 0 && errno != EINTR) return false;
    // A hang-up is read as well: output the board left in the socket comes first, and read() gives
    // 0 only after it.
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(board_fd, buf, sizeof buf);
      if (n <= 0) return true;  // the board hung up
      std::string out;
      telnet.FromBoard({reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n)}, &out);
      if (!out.empty() && ssh_channel_write(channel, out.data(), out.size()) == SSH_ERROR) {
        return false;
      }
    }
    // While there is still input to read, a hang-up waits, so the caller's last bytes are taken
    // first.
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0 && (fds[0].revents & POLLIN) == 0) {
      return false;
    }
  }
}

// The child's whole life. The exit code is 0 once the board has been sent its opening bytes and 1
// when the caller did not get that far.
[[noreturn]] void RunRelay(ssh_bind bind, int tcp_fd, int board_fd,
                           const SshRelayOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  // Left uncaught, SIGALRM ends the process, and the board's socket closes with it.
  alarm(static_cast<unsigned>(options.handshake_seconds));  // a caller stuck in the handshake
  ssh_session session = ssh_new();
  Channel ch{.setup = SshSetup(options.guest_user)};
  int code = 1;
  if (session != nullptr && ssh_bind_accept_fd(bind, session, tcp_fd) == SSH_OK &&
      OpenShell(session, &ch)) {
    // The limit covers the set-up only; left running, it would cut the call short.
    alarm(0);
    LateRequests late{&ch.setup, board_fd};
    // Set only now, because OpenShell() fetches its messages itself and a callback would take them
    // first.
    ssh_set_message_callback(session, OnLateRequest, &late);
    // One string, so that the ready byte goes out ahead of the telnet negotiation.
    std::string hello(1, kSshReadyByte);
    TelnetClientSide telnet;
    hello += telnet.Start(ch.setup.columns(), ch.setup.rows());
    if (WriteAll(board_fd, hello.data(), hello.size())) {
      // A call the board ended is a regular end of the caller's session.
      if (Relay(session, ch.channel, board_fd, telnet)) {
        ssh_channel_request_send_exit_status(ch.channel, 0);
      }
      code = 0;
    }
    ssh_channel_send_eof(ch.channel);
    ssh_channel_close(ch.channel);
    ssh_channel_free(ch.channel);
  }
  // The board sees its line drop.
  shutdown(board_fd, SHUT_RDWR);
  if (session != nullptr) {
    ssh_disconnect(session);
    ssh_free(session);
  }
  // Not exit(): the exit handlers and unwritten stdio buffers copied by fork() belong to the
  // daemon.
  _exit(code);
}

}  // namespace

// Works out the fingerprint once. If the library fails at it, the text stays empty and the server
// is still usable. Both buffers are libssh's and go back through its own functions.
SshServer::SshServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  unsigned char* hash = nullptr;
  size_t len = 0;
  if (ssh_get_publickey_hash(impl_->key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) == SSH_OK) {
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
    if (text != nullptr) {
      fingerprint_ = text;
      ssh_string_free_char(text);
    }
    ssh_clean_pubkey_hash(&hash);
  }
}

// Defined here because the unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
SshServer::~SshServer() = default;

Result<std::unique_ptr<SshServer>> SshServer::Open(const std::string& host_key_path,
                                                   bool* created) {
  auto impl = std::make_unique<Impl>();
  *created = false;
  struct stat st {};
  if (stat(host_key_path.c_str(), &st) != 0) {
    // Only a missing file leads to a new key. Any other failure is reported, so a key that merely
    // cannot be looked at is not replaced.
    if (errno != ENOENT) return Status::IOError(host_key_path, errno);
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &impl->key) != SSH_OK) {
      return Status::IOError("cannot make an SSH host key", 0);
    }
    // The key is written 0600 from the start: no moment where others may read it.
    const mode_t old = umask(077);
    const int rc = ssh_pki_export_privkey_file(impl->key, nullptr, nullptr, nullptr,
                                               host_key_path.c_str());
    // The mask holds for the whole process, so it is put back before the result is even tested.
    umask(old);
    if (rc != SSH_OK || chmod(host_key_path.c_str(), 0600) != 0) {
      return Status::IOError("cannot write the SSH host key " + host_key_path, errno);
    }
    *created = true;
  } else {
    // Any right for group or others counts: 0600 leaves 0 under this mask and passes, 0640 leaves
    // 040 and is refused.
    if ((st.st_mode & 077) != 0) {
      return Status::InvalidArgument(host_key_path +
                                     " may be read by others: chmod 600 it (it is the host's "
                                     "secret key)");
    }
    if (ssh_pki_import_privkey_file(host_key_path.c_str(), nullptr, nullptr, nullptr,
                                    &impl->key) != SSH_OK) {
      return Status::Corruption(host_key_path + ": not an SSH private key");
    }
  }
  return std::unique_ptr<SshServer>(new SshServer(std::move(impl)));
}

Result<int> SshServer::StartRelay(int tcp_fd, int board_fd, const SshRelayOptions& options) {
  ssh_bind bind = ssh_bind_new();
  if (bind == nullptr) return Status::IOError("ssh_bind_new", 0);
  // The bind frees the key it is given.
  if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, ssh_key_dup(impl_->key)) != SSH_OK) {
    ssh_bind_free(bind);
    return Status::IOError("ssh host key", 0);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    // Saved first, since freeing the bind may change errno.
    const int err = errno;
    ssh_bind_free(bind);
    return Status::IOError("fork", err);
  }
  if (pid == 0) {
    // Nothing of the daemon's but the two sockets and the error output.
    for (int fd = 3; fd < 1024; ++fd) {
      // A copy of another call's socket kept open here would stop the far side from seeing that
      // line close.
      if (fd != tcp_fd && fd != board_fd) close(fd);
    }
    // The child inherits the daemon's signal mask; a blocked SIGALRM or SIGTERM would otherwise
    // stay pending and not end it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGTERM, SIG_DFL);
    // Ctrl-C at a terminal goes to the whole foreground process group; ignored here, it does not
    // by itself cut calls.
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    RunRelay(bind, tcp_fd, board_fd, options);
  }
  // Frees the daemon's copy only; the child has its own since fork().
  ssh_bind_free(bind);
  return static_cast<int>(pid);
}

// The relay end stays open in the child despite close-on-exec, as StartRelay() forks without
// running another program.
Result<std::pair<int, int>> MakeLinePair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return Status::IOError("socketpair", errno);
  }
  return std::pair<int, int>(fds[0], fds[1]);
}

}  // namespace kite::platform
