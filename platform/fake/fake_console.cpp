/*
 * Plays keys from a queue in the order they were added and keeps what was shown, both as the last
 * screen and as a growing history of rows.
 */
#include "platform/fake/fake_console.h"

namespace kite::platform {

void FakeConsole::AddKeys(std::string_view chars) {
  for (char c : chars) keys_.push_back(Key{static_cast<uint8_t>(c), 0});
}

std::string FakeConsole::Row(int y) const {
  std::string row = shown_.RowText(y);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

void FakeConsole::Show(const ScreenBuffer& screen) {
  if (!present_) return;
  shown_ = screen;
  ++show_count_;
  for (int y = 1; y <= screen.rows(); ++y) history_ += screen.RowText(y) + "\n";
}

std::optional<Key> FakeConsole::ReadKey() {
  // Keys queued for an absent console stay queued.
  if (!KeyWaiting()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace kite::platform
