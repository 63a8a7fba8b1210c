// The wait of a single-threaded network daemon: sleeps in poll() until a connection is pending, a
// child ended, a stop signal came, a lingering connection can be closed, or a deadline passed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/daemon_process.h"
#include "platform/status.h"

namespace kite::platform {

struct DaemonEvents {
  bool listener_ready = false;
  bool writable = false;  // the WatchWritable descriptor has room (or failed)
  std::vector<ChildExit> exits;
  int stop_signal = 0;  // SIGTERM, SIGINT or SIGHUP when one arrived, else 0
};

class DaemonLoop {
 public:
  // Routes SIGTERM, SIGINT, SIGHUP and SIGCHLD to the loop (they no longer interrupt anything),
  // ignores SIGPIPE, and opens /dev/null on any of the descriptors 0 to 2 that is closed. One loop
  // per process.
  static Result<std::unique_ptr<DaemonLoop>> Create();
  ~DaemonLoop();
  DaemonLoop(const DaemonLoop&) = delete;
  DaemonLoop& operator=(const DaemonLoop&) = delete;

  void WatchListener(int fd) { listener_fd_ = fd; }  // -1: stop watching
  // A descriptor whose room for writing ends the wait (the log's while lines wait); -1: none.
  void WatchWritable(int fd) { writable_fd_ = fd; }
  // Closes a connection after a short farewell without cutting off what was sent: our side is shut
  // for writing, the caller's late input is read and dropped until they close or a few seconds
  // pass. Past a bound the connection is closed at once.
  void LingerClose(int fd);
  size_t lingering() const { return lingering_.size(); }

  // Waits until `deadline_ms` (MonotonicMs time; < 0: no deadline) or an event.
  Result<DaemonEvents> Wait(int64_t deadline_ms);

  static int64_t MonotonicMs();
  // "2026-12-22 01:02:03", local time.
  static std::string LocalTimeText();

 private:
  struct Linger {
    int fd;
    int64_t until_ms;
  };
  explicit DaemonLoop(int signal_fd) : signal_fd_(signal_fd) {}
  void CloseExpiredLingers(int64_t now);

  int signal_fd_;
  int listener_fd_ = -1;
  int writable_fd_ = -1;
  std::vector<Linger> lingering_;
};

}  // namespace kite::platform
