/*
 * Listens for TCP callers and plays the caller's side as well. NetListener binds the first address
 * that works and hands out accepted connections with the peer's address; NetClient connects or
 * adopts a descriptor and gathers its input in pending_. Both keep their own descriptors
 * non-blocking, so NetClient does its waiting in WaitFd against a steady-clock deadline. ReadUntil
 * and WaitClosed take their input through ReadAvailable, which alone fills pending_ and sets
 * closed_.
 */
#include "platform/linux/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kite::platform {
namespace {

PeerAddress PeerFromSockaddr(const sockaddr_storage& ss) {
  PeerAddress peer;
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&ss);
    std::memcpy(peer.bytes.data(), &in4->sin_addr, 4);
    peer.port = ntohs(in4->sin_port);
    inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    peer.port = ntohs(in6->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      std::memcpy(peer.bytes.data(), in6->sin6_addr.s6_addr + 12, 4);
      inet_ntop(AF_INET, in6->sin6_addr.s6_addr + 12, text, sizeof text);
    } else {
      peer.is_v6 = true;
      std::memcpy(peer.bytes.data(), in6->sin6_addr.s6_addr, 16);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
  }
  peer.ip = text;
  return peer;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for `events` on fd until the absolute monotonic deadline; false on timeout.
bool WaitFd(int fd, short events, int64_t deadline_ms) {
  // The time left is worked out afresh on each pass, so a signal that interrupts poll() does not
  // restart the full wait. A deadline already past becomes a timeout of 0, which still reports a
  // descriptor that is ready now; a negative timeout would wait for ever.
  for (;;) {
    int64_t left = deadline_ms - NowMs();
    if (left < 0) left = 0;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::string PeerAddress::Text() const {
  if (is_v6) return "[" + ip + "]:" + std::to_string(port);
  return ip + ":" + std::to_string(port);
}

Result<std::unique_ptr<NetListener>> NetListener::Open(const std::string& host, int port,
                                                       int backlog) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  // With AI_PASSIVE a null host yields the wildcard address, so an empty host listens on all
  // interfaces.
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    return Status::InvalidArgument("cannot resolve " + host + ": " + gai_strerror(rc));
  }
  Status last = Status::IOError("no address for " + host, EADDRNOTAVAIL);
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      last = Status::IOError("socket", errno);
      continue;
    }
    int one = 1;
    // Lets a restarted listener bind while old connections linger in TIME_WAIT; on Linux a port
    // that still has a listener is refused all the same.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (ai->ai_family == AF_INET6) {
      // "::" then serves IPv4 callers too; a specific IPv6 address is unaffected.
      int zero = 0;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    }
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, backlog) != 0) {
      last = Status::IOError("listen on " + host + ":" + service, errno);
      close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // For port 0 the kernel chose the port, so it is read back from the bound socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    int bound_port = PeerFromSockaddr(bound).port;
    freeaddrinfo(list);
    return std::unique_ptr<NetListener>(new NetListener(fd, bound_port));
  }
  freeaddrinfo(list);
  return last;
}

NetListener::~NetListener() { Close(); }

void NetListener::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Ends with one connection, NotFound or a real error. The listening socket is non-blocking, so an
// empty queue returns at once; on Linux the accepted descriptor does not inherit that and is
// blocking.
Result<AcceptedConnection> NetListener::Accept() {
  for (;;) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (fd >= 0) {
      int one = 1;
      // Callers type one key at a time; echoes must not wait for Nagle.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // A caller whose network vanished shows up as a carrier loss within minutes, not after the
      // system's default two hours.
      setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      // Probes start after 300 s of silence and 4 unanswered ones 30 s apart end the connection:
      // 300 + 4 * 30 = 420 s, seven minutes.
      int idle = 300, interval = 30, count = 4;
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
      AcceptedConnection c;
      c.fd = fd;
      c.peer = PeerFromSockaddr(ss);
      return c;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::NotFound("no connection");
    // A connection that died in the queue is not the listener's failure.
    if (errno == ECONNABORTED || errno == EPROTO) continue;
    return Status::IOError("accept", errno);
  }
}

// MSG_DONTWAIT is needed because accepted connections are blocking; MSG_NOSIGNAL turns a caller
// who has left into an error instead of a SIGPIPE.
void SendNotice(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// shutdown() acts on the connection, not on this one descriptor, so holders of copies see the end
// too. The descriptor stays open and must still be closed.
void HangUpSocket(int fd) { shutdown(fd, SHUT_RDWR); }

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

Result<std::pair<int, int>> MakeSocketPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
    return Status::IOError("socketpair", errno);
  }
  return std::pair<int, int>(fds[0], fds[1]);
}

// A count below bytes.size() means a full buffer or a failed connection; the count alone does not
// tell which.
size_t SendSome(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

std::vector<size_t> WaitReadable(const std::vector<int>& fds, int timeout_ms) {
  std::vector<pollfd> p;
  for (int fd : fds) p.push_back({fd, POLLIN, 0});
  std::vector<size_t> ready;
  int n;
  do {
    n = poll(p.data(), p.size(), timeout_ms);
  } while (n < 0 && errno == EINTR);
  for (size_t i = 0; n > 0 && i < p.size(); ++i) {
    // Any event bit counts, so hang-ups and errors are reported as well as data.
    if (p[i].revents != 0) ready.push_back(i);
  }
  return ready;
}

Result<std::unique_ptr<NetClient>> NetClient::Connect(const std::string& host, int port,
                                                      int timeout_ms) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return Status::InvalidArgument("cannot resolve " + host);
  Status last = Status::IOError("connect " + host, ECONNREFUSED);
  // One deadline covers all addresses: of 5000 ms, a first address that takes 3000 to fail leaves
  // 2000 for the next. The name lookup is over by now and is not counted.
  int64_t deadline = NowMs() + timeout_ms;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    int r = connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS && WaitFd(fd, POLLOUT, deadline)) {
      // Writable only means that the attempt has ended; SO_ERROR says how. Its code goes into
      // errno so that the error status below reports it like an immediate failure.
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      r = err == 0 ? 0 : -1;
      errno = err;
    } else if (r != 0 && errno == EINPROGRESS) {
      errno = ETIMEDOUT;
    }
    if (r == 0) {
      freeaddrinfo(list);
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return std::unique_ptr<NetClient>(new NetClient(fd));
    }
    last = Status::IOError("connect " + host + ":" + service, errno);
    close(fd);
  }
  freeaddrinfo(list);
  return last;
}

// ReadAvailable reads until EAGAIN and would hang on a blocking descriptor, so O_NONBLOCK is added
// to the flags already set.
std::unique_ptr<NetClient> NetClient::Adopt(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<NetClient>(new NetClient(fd));
}

NetClient::~NetClient() { Close(); }

void NetClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Status NetClient::Send(std::string_view text) {
  int64_t deadline = NowMs() + 5000;
  while (!text.empty()) {
    ssize_t n = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFd(fd_, POLLOUT, deadline)) {
      continue;
    }
    return Status::IOError("send", errno);
  }
  return Status::OK();
}

// Empties the descriptor, however many buffers that takes. End of file and real errors both set
// closed_ for good, while text read before them stays in pending_.
bool NetClient::ReadAvailable() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);  // non-blocking since Connect or Adopt
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) closed_ = true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) closed_ = true;
    return !closed_;
  }
}

Result<std::string> NetClient::ReadUntil(std::string_view needle, int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    // Searched before closed_ is looked at, so text that came ahead of the hang-up is still found.
    // With "login: ann" pending, the needle "login: " returns "login: " and leaves "ann" for the
    // next call.
    size_t at = pending_.find(needle);
    if (at != std::string::npos) {
      std::string out = pending_.substr(0, at + needle.size());
      pending_.erase(0, at + needle.size());
      return out;
    }
    if (closed_) return Status::NotFound("connection closed");
    if (!WaitFd(fd_, POLLIN, deadline)) return Status::Busy("timed out");
    ReadAvailable();
  }
}

bool NetClient::WaitClosed(int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  while (!closed_) {
    if (!WaitFd(fd_, POLLIN, deadline)) return false;
    ReadAvailable();
  }
  return true;
}

}  // namespace kite::platform
