/*
 * Joins a terminal to a node's Unix socket and copies bytes both ways until either side ends.
 * AttachConsole connects, switches the terminal over, runs the copy loop and then undoes the
 * switch in reverse order; ConsoleListening uses the same connect step merely as a probe. The line
 * reader is for a terminal still in its normal mode.
 */
#include "platform/linux/console_client.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace kite::platform {

namespace {

int Connect(const std::string& path, int* err) {
  sockaddr_un addr{};
  // A path that fills sun_path exactly is refused too: the zeroed address must keep one byte for
  // the closing NUL.
  if (path.size() >= sizeof addr.sun_path) {
    *err = ENAMETOOLONG;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    *err = errno;
    close(fd);
    return -1;
  }
  return fd;
}

// A write may take only part of the data, so this goes on from where it stopped; false means the
// rest could not be delivered.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Status ChangeToFolder(const std::string& folder) {
  if (chdir(folder.c_str()) != 0) return Status::IOError("change to " + folder, errno);
  return Status::OK();
}

bool ConsoleListening(const std::string& path) {
  int err = 0;
  const int fd = Connect(path, &err);
  if (fd < 0) return false;
  close(fd);
  return true;
}

Status AttachConsole(const std::string& path, int in_fd, int out_fd) {
  int err = 0;
  const int sock = Connect(path, &err);
  if (sock < 0) {
    // A missing socket file and one nobody accepts on both mean that no node is there; other
    // errors are reported as such.
    return err == ENOENT || err == ECONNREFUSED ? Status::NotFound("no node listens on " + path)
                                                : Status::IOError("connect " + path, err);
  }
  termios saved{};
  // Input that is not a terminal, such as a pipe, is copied without any mode change, and nothing
  // is restored later.
  const bool tty = isatty(in_fd) && tcgetattr(in_fd, &saved) == 0;
  if (tty) {
    termios raw = saved;
    // Raw mode turns off echo, line editing and signal keys, so Ctrl-C reaches the node as a byte
    // instead of stopping this program.
    cfmakeraw(&raw);
    tcsetattr(in_fd, TCSANOW, &raw);
  }
  // The node's screen uses the alternate screen, as the board's own console does.
  static const char kEnter[] = "\033[?1049h";
  WriteAll(out_fd, kEnter, sizeof kEnter - 1);
  char buf[4096];
  Status result = Status::OK();
  for (;;) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {in_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      result = Status::IOError("poll", errno);
      break;
    }
    // A hang-up is also handled by reading: output still buffered comes first, then read returns 0
    // and ends the loop.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(sock, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the node ended the call
      if (!WriteAll(out_fd, buf, static_cast<size_t>(n))) break;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(in_fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const char* detach = static_cast<const char*>(std::memchr(buf, kDetachKey, n));
      // Keys typed before the detach key in the same read still go to the node; the detach key and
      // what follows it do not.
      const size_t keys = detach != nullptr ? static_cast<size_t>(detach - buf) : n;
      if (keys > 0 && !WriteAll(sock, buf, keys)) break;
      if (detach != nullptr) break;
    }
  }
  close(sock);
  // Resets colours, shows the cursor again and leaves the alternate screen, whatever state the
  // node left them in.
  static const char kLeave[] = "\033[0m\033[?25h\033[?1049l";
  WriteAll(out_fd, kLeave, sizeof kLeave - 1);
  if (tty) tcsetattr(in_fd, TCSANOW, &saved);
  return result;
}

std::optional<std::string> ReadLineWithin(int in_fd, int timeout_ms, bool* eof) {
  *eof = false;
  pollfd pfd{in_fd, POLLIN, 0};
  int r;
  do {
    r = poll(&pfd, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return std::nullopt;
  std::string line;
  char c;
  for (;;) {
    // One byte at a time, so nothing after the newline is taken from the descriptor and lost to
    // the next reader.
    const ssize_t n = read(in_fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *eof = line.empty();
      // Input that ends without a newline still gives its last line; eof is set only when nothing
      // was read.
      return line.empty() ? std::nullopt : std::optional<std::string>(line);
    }
    if (c == '\n') return line;
    if (c != '\r') line += c;
  }
}

}  // namespace kite::platform
