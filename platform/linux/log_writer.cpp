#include "platform/linux/log_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace kite::platform {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::unique_ptr<LogWriter> LogWriter::Open(int fd, size_t bound) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    auto w = std::unique_ptr<LogWriter>(new LogWriter(fd, Kind::kFile, false, bound));
    w->broken_ = true;
    return w;
  }
  if (S_ISSOCK(st.st_mode)) {
    return std::unique_ptr<LogWriter>(new LogWriter(fd, Kind::kSocket, false, bound));
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
    // A regular file takes every write without waiting for a reader.
    return std::unique_ptr<LogWriter>(new LogWriter(fd, Kind::kFile, false, bound));
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
    return std::unique_ptr<LogWriter>(new LogWriter(fd, Kind::kNonBlocking, false, bound));
  }
  // O_NONBLOCK belongs to the open file description, which the shell that started us may share
  // (a terminal's is its standard input too): a description of our own leaves theirs as it is.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int mine = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (mine >= 0) {
    return std::unique_ptr<LogWriter>(new LogWriter(mine, Kind::kNonBlocking, true, bound));
  }
  // Without /proc: write only what poll() says there is room for, a pipe's atomic size at a time.
  return std::unique_ptr<LogWriter>(new LogWriter(fd, Kind::kPolled, false, bound));
}

LogWriter::~LogWriter() {
  if (own_) close(fd_);
}

void LogWriter::Flush() {
  for (;;) {
    while (!broken_ && !queue_.empty()) {
      // Whole lines of at most PIPE_BUF bytes: a pipe takes such a write at once or not at all, so
      // the children's lines on the same pipe never land inside one of ours.
      size_t n = std::min<size_t>(queue_.size(), PIPE_BUF);
      const size_t line_end = queue_.rfind('\n', n - 1);
      if (line_end != std::string::npos) n = line_end + 1;
      if (kind_ == Kind::kPolled) {
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0 || (p.revents & POLLOUT) == 0) break;
      }
      const ssize_t w = kind_ == Kind::kSocket
                            ? send(fd_, queue_.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL)
                            : write(fd_, queue_.data(), n);
      if (w > 0) {
        queue_.erase(0, static_cast<size_t>(w));
      } else if (w < 0 && errno == EINTR) {
        continue;
      } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        // Closed by the reader or failing for good: nowhere to log to any more.
        broken_ = true;
        queue_.clear();
        dropped_ = 0;
      }
    }
    if (broken_ || dropped_ == 0) return;
    const std::string note =
        std::to_string(dropped_) + (dropped_ == 1 ? " log line dropped\n" : " log lines dropped\n");
    if (queue_.size() + note.size() > bound_) return;
    queue_ += note;
    dropped_ = 0;
  }
}

void LogWriter::Line(std::string_view text) {
  if (broken_) return;
  Flush();
  // While a drop is not yet noted, later lines are dropped too: the note stands where they were.
  if (dropped_ > 0 || queue_.size() + text.size() + 1 > bound_) {
    ++dropped_;
    return;
  }
  queue_.append(text);
  queue_ += '\n';
  Flush();
}

int LogWriter::waiting_fd() const {
  return broken_ || (queue_.empty() && dropped_ == 0) ? -1 : fd_;
}

void LogWriter::Drain(int timeout_ms) {
  const int64_t end = NowMs() + timeout_ms;
  Flush();
  while (waiting_fd() >= 0) {
    const int64_t left = end - NowMs();
    if (left <= 0) return;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
    Flush();
  }
}

}  // namespace kite::platform
