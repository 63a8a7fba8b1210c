/*
 * Turns signals, child exits, socket readiness and timeouts into one returned event record. Create
 * blocks the signals and opens a signalfd for them, so Wait can see them in the same poll as the
 * sockets. Connections given to LingerClose belong to the loop from then on, and each Wait drains
 * and closes them as a side task.
 */
#include "platform/linux/daemon_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>

namespace kite::platform {
namespace {

constexpr int64_t kLingerMs = 3000;
constexpr size_t kMaxLingering = 256;

}  // namespace

Result<std::unique_ptr<DaemonLoop>> DaemonLoop::Create() {
  // Started with a standard descriptor closed, the next socket would take its number, and log lines
  // meant for stderr would go to a caller.
  for (int fd = 0; fd <= 2; ++fd) {
    // open takes the lowest free number, and going up from 0 makes that the very one found closed.
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) < 0) {
      return Status::IOError("/dev/null", errno);
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGCHLD);
  // The signals must be blocked, or their default action would run instead of being queued for the
  // signalfd.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return Status::IOError("sigprocmask", errno);
  int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) return Status::IOError("signalfd", errno);
  signal(SIGPIPE, SIG_IGN);
  return std::unique_ptr<DaemonLoop>(new DaemonLoop(fd));
}

DaemonLoop::~DaemonLoop() {
  for (const auto& l : lingering_) close(l.fd);
  close(signal_fd_);
}

void DaemonLoop::LingerClose(int fd) {
  if (fd < 0) return;
  // The bound keeps callers who never close from using up descriptors.
  if (lingering_.size() >= kMaxLingering) {
    close(fd);
    return;
  }
  // Sends the end of our data but keeps reading possible: closing with unread input can reset the
  // connection and lose the farewell.
  shutdown(fd, SHUT_WR);
  lingering_.push_back({fd, MonotonicMs() + kLingerMs});
}

void DaemonLoop::CloseExpiredLingers(int64_t now) {
  std::erase_if(lingering_, [now](const Linger& l) {
    if (l.until_ms > now) return false;
    close(l.fd);
    return true;
  });
}

Result<DaemonEvents> DaemonLoop::Wait(int64_t deadline_ms) {
  DaemonEvents ev;
  std::vector<pollfd> fds;
  fds.push_back({signal_fd_, POLLIN, 0});
  if (listener_fd_ >= 0) fds.push_back({listener_fd_, POLLIN, 0});
  // The position depends on whether a listener is watched, so it is noted before the entry is
  // added.
  const size_t writable_at = fds.size();
  if (writable_fd_ >= 0) fds.push_back({writable_fd_, POLLOUT, 0});
  size_t first_linger = fds.size();
  for (const auto& l : lingering_) fds.push_back({l.fd, POLLIN, 0});

  int64_t now = MonotonicMs();
  int64_t wake = deadline_ms;
  for (const auto& l : lingering_) {
    // The earliest linger limit can shorten the sleep: at 1500 with deadline 10000 and a limit of
    // 4000, poll gets 2500. With neither deadline nor lingers it gets -1 and sleeps until an
    // event.
    if (wake < 0 || l.until_ms < wake) wake = l.until_ms;
  }
  int timeout = wake < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, wake - now));
  int n = poll(fds.data(), fds.size(), timeout);
  if (n < 0) {
    if (errno == EINTR) return ev;
    return Status::IOError("poll", errno);
  }
  if (fds[0].revents & POLLIN) {
    signalfd_siginfo info;
    // Reads until the non-blocking descriptor is empty; if several stop signals are queued, the
    // last one read is reported.
    while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo != SIGCHLD) ev.stop_signal = static_cast<int>(info.ssi_signo);
    }
  }
  // Reaping every time costs one syscall and cannot miss a SIGCHLD that was merged.
  ev.exits = ReapChildren();
  if (listener_fd_ >= 0 && (fds[1].revents & (POLLIN | POLLERR))) ev.listener_ready = true;
  if (writable_fd_ >= 0 && fds[writable_at].revents != 0) ev.writable = true;

  char sink[512];
  std::vector<int> done;
  for (size_t i = first_linger; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    ssize_t got = recv(fds[i].fd, sink, sizeof sink, MSG_DONTWAIT);
    // Zero means the caller closed, and a real error ends it too; EAGAIN and EINTR leave the
    // connection for the next round.
    if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) done.push_back(fds[i].fd);
  }
  std::erase_if(lingering_, [&done](const Linger& l) {
    for (int fd : done) {
      if (fd == l.fd) {
        // Closed and removed in one step, so the expiry pass below cannot close the same number
        // again.
        close(l.fd);
        return true;
      }
    }
    return false;
  });
  CloseExpiredLingers(MonotonicMs());
  return ev;
}

int64_t DaemonLoop::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string DaemonLoop::LocalTimeText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace kite::platform
