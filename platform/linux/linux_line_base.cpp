/*
 * Moves bytes between a descriptor pair and two string buffers, with hooks that let a line
 * translate them and add its own setup. Send() encodes into out_ and Push() writes from out_pos_
 * on; Pump() reads and decodes into in_, and TryRead() takes from in_pos_ on. Init() must come
 * before input is read, since Pump() does nothing while the line is inactive. Both directions
 * share carrier_: end of input, a hard error or a stalled write clears it through Lost(), and no
 * method here sets it again.
 */
#include "platform/linux/linux_line_base.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace kite::platform {

namespace {
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

LinuxFdLine::LinuxFdLine(int in_fd, int out_fd, int64_t stall_ms)
    : in_fd_(in_fd), out_fd_(out_fd), stall_ms_(stall_ms) {
  struct stat st;
  is_socket_ = fstat(out_fd_, &st) == 0 && S_ISSOCK(st.st_mode);
}

LinuxFdLine::~LinuxFdLine() {
  // Virtual calls made here would no longer reach a derived class, so only the flags are put back;
  // a class with its own OnDeinit() calls Deinit() from its own destructor.
  if (active_) SetNonBlocking(false);
}

void LinuxFdLine::SetNonBlocking(bool on) {
  // The descriptors are shared with whoever runs after us (a door, the
  // shell that started us): flags are changed only while the line is ours.
  if (on) {
    in_flags_ = fcntl(in_fd_, F_GETFL);
    // Both sets of flags are read before either is changed: two descriptors can share one open
    // file, and a later read would take our own O_NONBLOCK for a flag to put back.
    out_flags_ = fcntl(out_fd_, F_GETFL);
    if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_ | O_NONBLOCK);
    if (out_flags_ >= 0 && out_fd_ != in_fd_) fcntl(out_fd_, F_SETFL, out_flags_ | O_NONBLOCK);
  } else {
    if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
    if (out_flags_ >= 0 && out_fd_ != in_fd_) fcntl(out_fd_, F_SETFL, out_flags_);
  }
}

Status LinuxFdLine::Init() {
  if (fcntl(in_fd_, F_GETFL) < 0 || fcntl(out_fd_, F_GETFL) < 0) {
    return Status::IOError("line descriptor", errno);
  }
  // A second Init() must not save flags that already hold O_NONBLOCK as the originals.
  if (!active_) SetNonBlocking(true);
  active_ = true;
  Status s = OnInit();
  if (!s.ok()) {
    SetNonBlocking(false);
    active_ = false;
  }
  return s;
}

void LinuxFdLine::Deinit() {
  if (!active_) return;
  OnDeinit();
  SetNonBlocking(false);
  active_ = false;
}

Status LinuxFdLine::Release() {
  if (carrier_) Push(true);
  Deinit();
  return Status::OK();
}

Status LinuxFdLine::Reacquire() {
  // A caller who hung up meanwhile is the carrier watch's business, not a
  // missing line.
  return Init();
}

void LinuxFdLine::DecodeInput(std::span<const uint8_t> raw, std::string* data) {
  data->append(reinterpret_cast<const char*>(raw.data()), raw.size());
}

void LinuxFdLine::EncodeOutput(std::span<const uint8_t> data, std::string* out) {
  out->append(reinterpret_cast<const char*>(data.data()), data.size());
}

void LinuxFdLine::Lost() {
  carrier_ = false;
  out_.clear();
  out_pos_ = 0;
}

bool LinuxFdLine::DropConnection() {
  if (is_socket_) shutdown(out_fd_, SHUT_RDWR);
  return true;
}

Status LinuxFdLine::Send(std::span<const uint8_t> bytes) {
  if (!carrier_) return Status::IOError("line: no carrier", EPIPE);
  // A piece at a time, so that one large send cannot queue more than the cap.
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kPushAt);
    EncodeOutput(bytes.first(n), &out_);
    bytes = bytes.subspan(n);
    // On a raw line with an empty queue, 100000 bytes go as three pieces of 32768, each pushed
    // out, and the last 1696 stay queued until a flush or a later push.
    if (queued_output() >= kPushAt) KITE_RETURN_IF_ERROR(Push(true));
  }
  return Status::OK();
}

Status LinuxFdLine::PushIfFull() { return Push(queued_output() >= kPushAt); }

Status LinuxFdLine::Push(bool all) {
  int64_t last_progress = NowMs();
  while (out_pos_ < out_.size()) {
    if (!carrier_) return Status::IOError("line: no carrier", EPIPE);
    const char* p = out_.data() + out_pos_;
    const size_t len = out_.size() - out_pos_;
    ssize_t n =
        is_socket_ ? send(out_fd_, p, len, MSG_NOSIGNAL | MSG_DONTWAIT) : write(out_fd_, p, len);
    if (n > 0) {
      out_pos_ += static_cast<size_t>(n);
      last_progress = NowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!all) break;
      // The limit runs from the last accepted byte, not from the start: with a 200 ms stall and
      // 150 ms since progress, poll() waits 50 ms, so a slow reader is kept.
      const int64_t left = stall_ms_ - (NowMs() - last_progress);
      if (left <= 0) {
        Lost();
        return Status::IOError("line: caller stopped reading", ETIMEDOUT);
      }
      pollfd pfd{out_fd_, POLLOUT, 0};
      const int r = poll(&pfd, 1, static_cast<int>(left));
      if (r > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
          (pfd.revents & POLLOUT) == 0) {
        Lost();
        return Status::IOError("line: connection closed", EPIPE);
      }
      continue;
    }
    const int err = n < 0 ? errno : EPIPE;
    Lost();
    return Status::IOError("line write", err);
  }
  if (out_pos_ >= out_.size()) {
    out_.clear();
    out_pos_ = 0;
  } else if (out_pos_ > kPushAt) {
    // The sent front is cut off only once it passes kPushAt, which spares moving the rest after
    // each short write.
    out_.erase(0, out_pos_);
    out_pos_ = 0;
  }
  return Status::OK();
}

Status LinuxFdLine::FlushOutput() {
  if (!carrier_) return Status::IOError("line: no carrier", EPIPE);
  return Push(true);
}

void LinuxFdLine::Pump() {
  if (!carrier_ || !active_) return;
  // The cap is tested before the read, so unread input can pass it by what one 4096-byte read
  // decodes to.
  if (in_.size() - in_pos_ >= kMaxInput) return;
  uint8_t buf[4096];
  for (;;) {
    const ssize_t n = read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      if (in_pos_ > 0 && in_pos_ == in_.size()) {
        in_.clear();
        in_pos_ = 0;
      }
      DecodeInput(std::span<const uint8_t>(buf, static_cast<size_t>(n)), &in_);
      // Protocol answers: a caller who asks for them and never reads them
      // meets the same stall limit as one who does not read the board's text.
      if (out_pos_ < out_.size()) PushIfFull();
      return;
    }
    if (n == 0) {
      Lost();
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    Lost();  // EIO on a tty after hang-up, ECONNRESET on a socket
    return;
  }
}

bool LinuxFdLine::CharWaiting() {
  if (in_pos_ < in_.size()) return true;
  Pump();
  return in_pos_ < in_.size();
}

std::optional<uint8_t> LinuxFdLine::TryRead() {
  if (!CharWaiting()) return std::nullopt;
  return static_cast<uint8_t>(in_[in_pos_++]);
}

bool LinuxFdLine::Carrier() {
  if (!carrier_) return false;
  Pump();
  // Pump() may just have called Lost(), so carrier_ is tested again.
  return carrier_ && (!active_ || CarrierSignal());
}

void LinuxFdLine::SetDtr(bool on) {
  if (on) {
    RaiseDtr();
  } else if (DropConnection()) {
    // Unsent output goes with the connection, so a farewell needs FlushOutput() first.
    Lost();
  }
}

void LinuxFdLine::PurgeOutput() {
  out_.clear();
  out_pos_ = 0;
}

void LinuxFdLine::PurgeInput() {
  in_.clear();
  in_pos_ = 0;
  if (!active_ || !carrier_) return;
  uint8_t buf[4096];
  while (read(in_fd_, buf, sizeof buf) > 0) {
  }
}

}  // namespace kite::platform
