/*
 * Plays a caller from a queue of pieces, each a run of bytes or an idle gap. Reads take bytes from
 * the front piece until a gap reaches the front; PassIdle must use that gap up before later bytes
 * show. Reads and sends share one carrier flag, which no method here sets again once it is
 * cleared.
 */
#include "platform/fake/scripted_line.h"

namespace kite::platform {

void ScriptedLine::AddInput(std::string_view bytes) {
  if (bytes.empty()) return;
  // Input after input joins the last piece; input after a gap starts a new one, so the gap still
  // separates them.
  if (!script_.empty() && script_.back().idle_ms == 0) {
    script_.back().bytes.append(bytes);
  } else {
    script_.push_back({0, std::string(bytes)});
  }
}

void ScriptedLine::AddIdle(int64_t ms) {
  if (ms > 0) script_.push_back({ms, {}});
}

void ScriptedLine::DropCarrierAfter(size_t n) {
  drop_after_ = n;
  // TryRead looks at the counter only after taking a byte, so zero has to act here.
  if (n == 0) carrier_ = false;
}

std::string ScriptedLine::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

int64_t ScriptedLine::PendingIdleMs() const {
  return !script_.empty() ? script_.front().idle_ms : 0;
}

void ScriptedLine::PassIdle(int64_t ms) {
  if (script_.empty() || script_.front().idle_ms == 0) return;
  // A 90000 ms gap after 60000 keeps 30000; passing more than is left does not shorten a later
  // gap.
  script_.front().idle_ms -= ms;
  if (script_.front().idle_ms <= 0) script_.pop_front();
  DropEmptyPieces();
}

void ScriptedLine::DropEmptyPieces() {
  // A used-up piece left in front would make CharWaiting promise a byte that TryRead could not
  // take.
  while (!script_.empty() && script_.front().idle_ms == 0 && script_.front().bytes.empty()) {
    script_.pop_front();
  }
  if (drop_at_end_ && script_.empty()) carrier_ = false;
}

Status ScriptedLine::Init() {
  ++init_count_;
  if (!init_status_.ok()) return init_status_;
  active_ = true;
  return Status::OK();
}

Status ScriptedLine::SetSpeed(uint8_t code) {
  speed_code_ = code;
  return Status::OK();
}

Status ScriptedLine::Send(std::span<const uint8_t> bytes) {
  // With 2, the first send leaves 1 and the second reaches 0, losing carrier before its bytes are
  // recorded.
  if (fail_send_in_ > 0 && --fail_send_in_ == 0) carrier_ = false;
  if (!carrier_) return Status::IOError("scripted line: no carrier", 32);
  output_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return Status::OK();
}

bool ScriptedLine::Carrier() {
  if (!at_carrier_check_.empty()) {
    AddInput(at_carrier_check_);
    at_carrier_check_.clear();
  }
  return carrier_;
}

bool ScriptedLine::CharWaiting() {
  DropEmptyPieces();
  return carrier_ && !script_.empty() && script_.front().idle_ms == 0;
}

std::optional<uint8_t> ScriptedLine::TryRead() {
  if (!CharWaiting()) return std::nullopt;
  std::string& bytes = script_.front().bytes;
  const uint8_t ch = static_cast<uint8_t>(bytes.front());
  bytes.erase(0, 1);
  DropEmptyPieces();
  if (drop_after_) {
    // With 3, two reads count down to 1 and the third clears carrier, yet still returns its byte.
    if (*drop_after_ <= 1) {
      carrier_ = false;
      drop_after_.reset();
    } else {
      --*drop_after_;
    }
  }
  return ch;
}

void ScriptedLine::SetDtr(bool on) {
  dtr_changes_.push_back(on);
  if (!on) carrier_ = false;  // a modem hangs up when DTR drops
}

Status ScriptedLine::FlushOutput() {
  ++flush_count_;
  return carrier_ ? Status::OK() : Status::IOError("scripted line: no carrier", 32);
}

void ScriptedLine::PurgeInput() {
  // Bytes already typed are gone; idle gaps and later pieces stay.
  while (!script_.empty() && script_.front().idle_ms == 0) script_.pop_front();
}

Status ScriptedLine::Release() {
  ++release_count_;
  active_ = false;
  return Status::OK();
}

Status ScriptedLine::Reacquire() {
  ++reacquire_count_;
  // Goes through Init, so init_count rises too and a failing init status is returned.
  return Init();
}

}  // namespace kite::platform
