/*
 * Draws a ScreenBuffer on a terminal and reads keys from it. Show writes the difference between
 * last_ and the new screen, and last_ moves on only after a complete write, so a broken frame
 * leads to a full repaint. Input runs from Fill through the decoder into next_, which KeyWaiting
 * fills and ReadKey empties. Enter and Leave switch the terminal's modes in turn, working from the
 * settings kept in saved_.
 */
#include "platform/linux/linux_console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace kite::platform {

namespace {

// How long a lone ESC waits for the rest of a key sequence.
constexpr int kEscWaitMs = 30;

// PC colours keep blue in bit 0 and red in bit 2, ANSI the other way round: PC 1 (blue) becomes 4,
// and PC 4 (red) becomes 1.
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(uint8_t attr) {
  // Starting from a reset drops bold or blink left by the cell before. Attribute 0x1F gives
  // 0;1;37;44.
  std::string s = "\033[0";
  if ((attr & 0x08) != 0) s += ";1";
  if ((attr & 0x80) != 0) s += ";5";
  s += ";3" + std::to_string(kAnsiDigit[attr & 7]);
  s += ";4" + std::to_string(kAnsiDigit[(attr >> 4) & 7]);
  s += 'm';
  return s;
}

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LinuxConsole* g_console = nullptr;
// exit() does not run the destructors of local objects, so this hook puts the terminal back in
// that case.
void RestoreAtExit() {
  if (g_console != nullptr) g_console->Suspend();
}

}  // namespace

std::string RenderScreen(const ScreenBuffer* before, const ScreenBuffer& after) {
  std::string out = "\033[?25l";
  // With another row count the old cells cannot be compared one by one, so everything is drawn.
  const bool full = before == nullptr || before->rows() != after.rows();
  if (full) out += "\033[0m\033[2J";
  // No attribute equals -1, so the first cell drawn always sends its colours.
  int attr = -1;
  for (int y = 1; y <= after.rows(); ++y) {
    int next_x = -1;  // where the terminal's cursor is on this row, -1: elsewhere
    for (int x = 1; x <= ScreenBuffer::kColumns; ++x) {
      const Cell c = after.At(x, y);
      if (!full && before->At(x, y) == c) continue;
      // Neighbouring changes share one move: cells 10 and 11 need a single sequence, a later cell
      // 40 needs its own.
      if (next_x != x) out += "\033[" + std::to_string(y) + ";" + std::to_string(x) + "H";
      if (c.attr != attr) {
        out += Sgr(c.attr);
        attr = c.attr;
      }
      AppendUtf8(Cp437ToUnicode(c.ch), &out);
      // The last column leaves the cursor in a terminal-specific state.
      next_x = x < ScreenBuffer::kColumns ? x + 1 : -1;
    }
  }
  out += "\033[0m\033[" + std::to_string(after.cursor_y()) + ";" +
         std::to_string(after.cursor_x()) + "H\033[?25h";
  return out;
}

struct LinuxConsole::Saved {
  termios tio;
  int out_flags;
};

LinuxConsole::LinuxConsole(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), keys_(KeyDecoderOptions{.escape_wait_ms = kEscWaitMs}) {
  if (in_fd_ < 0 || out_fd_ < 0 || !isatty(in_fd_) || !isatty(out_fd_)) return;
  termios tio;
  if (tcgetattr(in_fd_, &tio) != 0) return;
  saved_ = std::make_unique<Saved>(Saved{tio, fcntl(out_fd_, F_GETFL)});
  present_ = true;
  Enter();
  if (g_console == nullptr) {
    g_console = this;
    std::atexit(RestoreAtExit);
  }
}

LinuxConsole::~LinuxConsole() {
  Leave();
  if (g_console == this) g_console = nullptr;
}

void LinuxConsole::Enter() {
  termios raw = saved_->tio;
  cfmakeraw(&raw);
  // With both at 0, read returns at once even when no key has been typed.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(in_fd_, TCSANOW, &raw);
  // A terminal that stops taking output (scroll lock, a stuck ssh session)
  // must never stall the node.
  if (saved_->out_flags >= 0) fcntl(out_fd_, F_SETFL, saved_->out_flags | O_NONBLOCK);
  Write("\033[?1049h");
  last_.reset();
  suspended_ = false;
}

void LinuxConsole::Leave() {
  // Suspend, the destructor and the exit hook may all come here; only the first call after an
  // Enter does the work.
  if (!saved_ || suspended_) return;
  suspended_ = true;
  // Written while the descriptor is still non-blocking, so a stuck terminal cannot hold up the way
  // out.
  Write("\033[0m\033[?25h\033[?1049l");
  if (saved_->out_flags >= 0) fcntl(out_fd_, F_SETFL, saved_->out_flags);
  tcsetattr(in_fd_, TCSANOW, &saved_->tio);
}

bool LinuxConsole::Write(const std::string& text) {
  size_t done = 0;
  int stalls = 0;
  while (done < text.size()) {
    const ssize_t n = write(out_fd_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full terminal gets at most three waits of 20 ms in one call, about 60 ms, and then the
    // rest of the text is dropped.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls <= 3) {
      pollfd pfd{out_fd_, POLLOUT, 0};
      poll(&pfd, 1, 20);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) present_ = false;
    last_.reset();  // the terminal holds a partial frame: repaint next time
    return false;
  }
  return true;
}

void LinuxConsole::Show(const ScreenBuffer& screen) {
  if (!present_ || suspended_) return;
  // Several bells since the last Show sound as one.
  if (screen.bell_count() != bells_) {
    bells_ = screen.bell_count();
    Write("\a");
  }
  if (Write(RenderScreen(last_.get(), screen))) last_ = std::make_unique<ScreenBuffer>(screen);
}

void LinuxConsole::Bell() {
  if (present_ && !suspended_) Write("\a");
}

void LinuxConsole::Fill() {
  if (!present_ || suspended_) return;
  char buf[256];
  for (;;) {
    pollfd pfd{in_fd_, POLLIN, 0};
    // Input is looked at before a hang-up, so keys that arrived ahead of it are still read.
    if (poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0) {
      if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) present_ = false;
      return;
    }
    const ssize_t n = read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      keys_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes after poll reported input means end of file: the terminal is gone.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) present_ = false;
    return;
  }
}

bool LinuxConsole::KeyWaiting() {
  // A key already decoded stays here until ReadKey takes it, so asking repeatedly loses nothing.
  if (next_) return true;
  Fill();
  next_ = keys_.Next(MonotonicMs());
  // The rest of a key sequence comes at once or not at all: wait for it here,
  // until the decoder gives the partial key up.
  while (!next_ && present_) {
    const std::optional<int64_t> deadline = keys_.PartialDeadline();
    if (!deadline) break;
    pollfd pfd{in_fd_, POLLIN, 0};
    // A negative timeout would make poll wait without limit, so a deadline already past counts as
    // 0.
    poll(&pfd, 1, static_cast<int>(std::max<int64_t>(0, *deadline - MonotonicMs())));
    Fill();
    next_ = keys_.Next(MonotonicMs());
  }
  return next_.has_value();
}

std::optional<Key> LinuxConsole::ReadKey() {
  if (!KeyWaiting()) return std::nullopt;
  std::optional<Key> k = next_;
  next_.reset();
  return k;
}

void LinuxConsole::Suspend() { Leave(); }

void LinuxConsole::Resume() {
  if (saved_ && suspended_ && present_) Enter();
}

}  // namespace kite::platform
