// The caller's character set and screen size: the part of SessionIo that finds
// out what kind of terminal is on the line.
#include <algorithm>
#include <string>

#include "host/io/session_io.h"
#include "platform/input_waiter.h"
#include "platform/serial_line.h"

namespace kite::host {

namespace {

// "é" in UTF-8: one column on a UTF-8 terminal, two printable characters on
// a CP437 or Latin-1 one, so the cursor report tells them apart.
constexpr std::string_view kProbe = "\r\xC3\xA9\x1B[6n";
constexpr std::string_view kWipe = "\r  \r";

enum class Report { kPartial, kComplete, kNone };

// Whether `got` is a cursor position report (ESC [ row ; column R), the start
// of one, or anything else; *column is set when it is complete.
Report ReadCursorReport(std::string_view got, int* column) {
  if (got.empty()) return Report::kPartial;
  if (got[0] != '\x1B') return Report::kNone;
  if (got.size() == 1) return Report::kPartial;
  if (got[1] != '[' || got.size() > 16) return Report::kNone;
  int numbers[2] = {0, 0};
  int n = 0;
  bool digits = false;
  for (size_t i = 2; i < got.size(); ++i) {
    const char c = got[i];
    if (c >= '0' && c <= '9') {
      numbers[n] = numbers[n] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && n == 0 && digits) {
      n = 1;
      digits = false;
    } else if (c == 'R' && n == 1 && digits && i + 1 == got.size()) {
      *column = numbers[1];
      return Report::kComplete;
    } else {
      return Report::kNone;
    }
  }
  return Report::kPartial;
}

}  // namespace

LineCharset SessionIo::DetectLineCharset(int64_t answer_wait_ms) {
  if (local() || line_dead_) return line_charset_;
  // The probe goes out as it is: it is UTF-8 whatever the line is set to.
  if (!line_->Send(kProbe).ok()) CarrierLost();
  FlushLine();
  const int64_t deadline = platform_.clock->MonotonicMs() + answer_wait_ms;
  std::string got;
  int column = 0;
  Report report = Report::kPartial;
  // Anything but the report means the caller is typing already: those keys
  // are kept, and an answer that comes after them is read as an unknown key.
  while (report == Report::kPartial && CarrierPresent()) {
    if (auto b = line_->TryRead()) {
      got.push_back(static_cast<char>(*b));
      report = ReadCursorReport(got, &column);
      continue;
    }
    if (platform_.clock->MonotonicMs() >= deadline) break;
    platform_.waiter->WaitAny(platform::WaitSet{line_, nullptr}, deadline);
  }
  const bool answered = report == Report::kComplete;
  if (!answered) line_input_ += got;
  line_charset_ = answered && column == 2 ? LineCharset::kUtf8 : LineCharset::kCp437;
  // A caller gone meanwhile is noticed by the next wait for a key.
  if (CarrierPresent()) line_->Send(kWipe);
  return line_charset_;
}

std::optional<uint8_t> SessionIo::RemoteByte() {
  for (;;) {
    if (!line_input_.empty()) {
      const uint8_t ch = static_cast<uint8_t>(line_input_.front());
      line_input_.erase(0, 1);
      return ch;
    }
    if (local() || line_dead_) return std::nullopt;
    std::optional<uint8_t> b = line_->TryRead();
    if (!b || line_charset_ != LineCharset::kUtf8) return b;
    utf8_in_.Feed(*b, &line_input_);
  }
}

int SessionIo::TerminalRows() const {
  return (local() || line_ == nullptr) ? 0 : line_->WindowRows();
}

void SessionIo::SetPageLength(int lines) { page_length_ = std::clamp(lines, 4, 255); }

}  // namespace kite::host
