// A daemon's log on a descriptor that nobody may be reading (a stalled ssh session, a full pipe):
// a write never waits. Lines wait in a bounded queue until the descriptor takes them; past the
// bound they are dropped and counted, and "N log lines dropped" stands in their place once there is
// room again. A reader that closes its end raises SIGPIPE: the daemon ignores it (DaemonLoop).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kite::platform {

class LogWriter {
 public:
  // Logs to `fd`, which stays the caller's. For a pipe or a terminal the writer opens a
  // non-blocking description of its own and leaves `fd`'s flags as they are (the description may
  // be shared with the shell that started us).
  static std::unique_ptr<LogWriter> Open(int fd, size_t bound = 64 * 1024);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Queues `text` and a line end, and writes what the descriptor takes at once.
  void Line(std::string_view text);
  // Writes what the descriptor takes at once.
  void Flush();
  // The descriptor to watch for room while lines wait; -1 when nothing waits (or the log is gone:
  // a descriptor that fails for good drops every line from then on).
  int waiting_fd() const;
  size_t queued() const { return queue_.size(); }
  // What children who share the log get as their standard error: the non-blocking description
  // when the writer has one, so that a child's write to a log nobody reads fails (and the line is
  // lost) instead of stopping the child; else the log's descriptor itself.
  int child_fd() const { return fd_; }
  // At the end: lets the descriptor take what waits for up to `timeout_ms`, sleeping in poll().
  void Drain(int timeout_ms);

 private:
  enum class Kind { kFile, kSocket, kNonBlocking, kPolled };
  LogWriter(int fd, Kind kind, bool own, size_t bound)
      : fd_(fd), kind_(kind), own_(own), bound_(bound) {}
  void NoteDropped();

  int fd_;
  Kind kind_;
  bool own_;
  size_t bound_;
  bool broken_ = false;
  std::string queue_;
  size_t dropped_ = 0;
};

}  // namespace kite::platform
