/*
 * Shows the node's screen to terminals on a Unix stream socket and takes keys from them. Service
 * accepts newcomers and feeds the input of all clients into one key decoder, from which KeyWaiting
 * and ReadKey draw. Show keeps a copy of the screen in last_ and paints each client from the
 * difference to what that client was last sent. Nothing runs in the background: clients are
 * accepted and read only inside Show and KeyWaiting.
 */
#include "platform/linux/socket_console.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace kite::platform {

namespace {

// A console that cannot take this much output at once is too slow to follow
// the node; it is dropped rather than allowed to hold the call.
constexpr int kSendStallMs = 200;

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

Result<std::unique_ptr<SocketConsole>> SocketConsole::Open(const std::string& path) {
  sockaddr_un addr{};
  // The name must leave room for the ending zero byte that the cleared addr supplies. An empty
  // name, or one starting with a zero byte, would not name a file on Linux.
  if (path.empty() || path.size() >= sizeof addr.sun_path || path.find('\0') != std::string::npos) {
    return Status::InvalidArgument("console socket name " + path);
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return Status::AlreadyExists(path + " is not a console socket");
    // Only one node serves a node number at a time: what is there was left by
    // one that died.
    if (unlink(path.c_str()) != 0) return Status::IOError("remove " + path, errno);
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::IOError("console socket", errno);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  // Made with no access for anyone but the owner from the first moment.
  const mode_t old_mask = umask(0077);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // Kept here because umask() and close() come before the status is built.
  const int bind_errno = errno;
  umask(old_mask);
  if (bound != 0) {
    close(fd);
    return Status::IOError("bind " + path, bind_errno);
  }
  // The umask alone leaves the owner's execute bit, so the mode is set to exactly 0600. The
  // lstat() fetches the inode by which the destructor recognises its own socket file.
  if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(fd, 8) != 0 ||
      lstat(path.c_str(), &st) != 0) {
    const int err = errno;
    close(fd);
    unlink(path.c_str());
    return Status::IOError("listen on " + path, err);
  }
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (ep < 0 || epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
    const int err = errno;
    if (ep >= 0) close(ep);
    close(fd);
    unlink(path.c_str());
    return Status::IOError("epoll for " + path, err);
  }
  return std::unique_ptr<SocketConsole>(
      new SocketConsole(path, fd, ep, static_cast<uint64_t>(st.st_ino)));
}

SocketConsole::SocketConsole(std::string path, int listen_fd, int epoll_fd, uint64_t inode)
    : path_(std::move(path)),
      listen_fd_(listen_fd),
      epoll_fd_(epoll_fd),
      inode_(inode),
      keys_(KeyDecoderOptions{.escape_wait_ms = 30}) {}

SocketConsole::~SocketConsole() {
  for (Client& c : clients_) close(c.fd);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
  // Removed only while it is still ours (a new node may have taken the name).
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_ino) == inode_) {
    unlink(path_.c_str());
  }
}

void SocketConsole::Accept() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The socket's mode already keeps others out; the peer's own user is
    // checked too, so a loosened mode never lets a stranger type as sysop.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      static const char kRefused[] = "Refused: not the board's own user.\r\n";
      ssize_t ignored = write(fd, kRefused, sizeof kRefused - 1);
      (void)ignored;
      close(fd);
      continue;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    clients_.push_back(Client{fd, nullptr});
    // Painted at once from last_, so a newcomer need not wait for the next Show; before the first
    // Show there is nothing to paint.
    Paint(clients_.back());
  }
}

// Later clients move down by one, so a loop that drops client i must go on with the same i.
void SocketConsole::Drop(size_t i) {
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, clients_[i].fd, nullptr);
  close(clients_[i].fd);
  clients_.erase(clients_.begin() + static_cast<long>(i));
}

// The 200 ms run from the start of the whole message and are checked only when the socket buffer
// is full, with 2 ms pauses between tries. After false, part of the bytes may already have gone
// out.
bool SocketConsole::Send(Client& c, const std::string& bytes) {
  size_t done = 0;
  const int64_t give_up = NowMs() + kSendStallMs;
  while (done < bytes.size()) {
    const ssize_t n = send(c.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && NowMs() < give_up) {
      timespec pause{0, 2'000'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    return false;
  }
  return true;
}

void SocketConsole::Paint(Client& c) {
  if (!last_) return;
  if (Send(c, RenderScreen(c.shown.get(), *last_))) {
    c.shown = std::make_unique<ScreenBuffer>(*last_);
  } else {
    // The client may have received half an update, so its screen is unknown; the next paint must
    // not build on it.
    c.shown.reset();
  }
}

// Service comes first, so clients that have left are gone before anything is sent. The bell rings
// once for any change in the count: from 3 to 5 sends a single "\a".
void SocketConsole::Show(const ScreenBuffer& screen) {
  Service();
  const bool bell = screen.bell_count() != bells_;
  bells_ = screen.bell_count();
  last_ = std::make_unique<ScreenBuffer>(screen);
  for (size_t i = 0; i < clients_.size();) {
    if (bell && !Send(clients_[i], "\a")) {
      Drop(i);
      continue;
    }
    Paint(clients_[i]);
    ++i;
  }
}

void SocketConsole::Bell() {
  for (size_t i = 0; i < clients_.size();) {
    if (!Send(clients_[i], "\a")) {
      Drop(i);
      continue;
    }
    ++i;
  }
}

void SocketConsole::Service() {
  Accept();
  char buf[256];
  for (size_t i = 0; i < clients_.size();) {
    bool gone = false;
    for (;;) {
      const ssize_t n = recv(clients_[i].fd, buf, sizeof buf, 0);
      if (n > 0) {
        keys_.Feed(std::string_view(buf, static_cast<size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // errno means something only when n is negative; 0 is the client's orderly close. EAGAIN
      // just says its input is used up.
      gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    if (gone) {
      Drop(i);
    } else {
      ++i;
    }
  }
}

// A decoded key is held in next_ until ReadKey takes it, so asking repeatedly loses nothing. It
// waits only while the decoder holds the start of a sequence, such as a lone escape byte;
// otherwise it returns without sleeping.
bool SocketConsole::KeyWaiting() {
  if (next_) return true;
  Service();
  next_ = keys_.Next(NowMs());
  // The rest of a key sequence comes at once or not at all.
  while (!next_) {
    const std::optional<int64_t> deadline = keys_.PartialDeadline();
    if (!deadline) break;
    epoll_event ev{};
    // Used only as a sleep that input can cut short: the event is not looked at, since Service
    // checks the listener and all clients anyway.
    epoll_wait(epoll_fd_, &ev, 1, static_cast<int>(std::max<int64_t>(0, *deadline - NowMs())));
    Service();
    next_ = keys_.Next(NowMs());
  }
  return next_.has_value();
}

std::optional<Key> SocketConsole::ReadKey() {
  if (!KeyWaiting()) return std::nullopt;
  std::optional<Key> k = next_;
  next_.reset();
  return k;
}

}  // namespace kite::platform
