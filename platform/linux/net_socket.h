// TCP sockets for the network front end and its tests: a listening socket, the accepted connections
// handed to child processes as their line, and a small client.
//
// Every descriptor made here is close-on-exec, so a child gets only the connection it is given as
// its standard input and output.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace kite::platform {

// The far end of a connection. IPv4 peers (also when they arrive as IPv4-mapped IPv6 addresses)
// have is_v6 false and their four bytes in bytes[0..3].
struct PeerAddress {
  bool is_v6 = false;
  std::array<uint8_t, 16> bytes{};
  int port = 0;
  std::string ip;  // numeric text without the port: "10.0.0.7", "2001:db8::1"
  // "10.0.0.7:5123" or "[2001:db8::1]:5123".
  std::string Text() const;
};

struct AcceptedConnection {
  int fd = -1;  // blocking, close-on-exec; the caller owns it
  PeerAddress peer;
};

class NetListener {
 public:
  // Listens on a numeric IPv4 or IPv6 address (or a host name that resolves to one); port 0 picks a
  // free port (see port()). IOError with errno on failure.
  static Result<std::unique_ptr<NetListener>> Open(const std::string& host, int port,
                                                   int backlog = 128);
  ~NetListener();
  NetListener(const NetListener&) = delete;
  NetListener& operator=(const NetListener&) = delete;

  int fd() const { return fd_; }  // non-blocking; -1 once closed
  int port() const { return port_; }
  // Takes one pending connection. NotFound when none is waiting.
  Result<AcceptedConnection> Accept();
  void Close();

 private:
  explicit NetListener(int fd, int port) : fd_(fd), port_(port) {}
  int fd_;
  int port_;
};

// Best-effort send of a short text on a fresh connection without blocking; what does not fit into
// the socket buffer at once is dropped.
void SendNotice(int fd, std::string_view text);
// Ends the conversation on a connection that children may still hold: both directions are shut
// down, so they see the line drop.
void HangUpSocket(int fd);
void CloseDescriptor(int fd);
// A connected pair of local stream sockets, both non-blocking: a caller's
// connection and the board's end of it, for tests and fuzzing.
Result<std::pair<int, int>> MakeSocketPair();
// Sends what the socket takes at once without waiting; the bytes taken.
size_t SendSome(int fd, std::string_view bytes);

// Sleeps in poll() until at least one of `fds` is readable (or closed) or timeout_ms passes;
// returns the indexes of the readable ones (empty on timeout).
std::vector<size_t> WaitReadable(const std::vector<int>& fds, int timeout_ms);

// A connection seen from the caller's side, for tests and benchmarks.
class NetClient {
 public:
  static Result<std::unique_ptr<NetClient>> Connect(const std::string& host, int port,
                                                    int timeout_ms);
  // Reads from a descriptor made elsewhere (a pipe from a child); takes ownership.
  static std::unique_ptr<NetClient> Adopt(int fd);
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  int fd() const { return fd_; }
  Status Send(std::string_view text);
  // Reads until everything received so far contains `needle`. Returns all text received since the
  // last call that consumed text; Busy on timeout (the text received so far stays available through
  // pending()), NotFound when the other end closed first.
  Result<std::string> ReadUntil(std::string_view needle, int timeout_ms);
  // Reads whatever is available without waiting; false when the other end closed.
  bool ReadAvailable();
  // Waits until the other end closes; false on timeout.
  bool WaitClosed(int timeout_ms);
  const std::string& pending() const { return pending_; }
  void Close();

 private:
  explicit NetClient(int fd) : fd_(fd) {}
  int fd_;
  bool closed_ = false;
  std::string pending_;
};

}  // namespace kite::platform
