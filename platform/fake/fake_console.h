// The sysop's console in tests: keys on a script, and the last screen the board
// showed, readable row by row.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/screen_buffer.h"

namespace kite::platform {

class FakeConsole : public Console {
 public:
  explicit FakeConsole(bool present = true) : present_(present) {}

  // Ordinary keys, one per character.
  void AddKeys(std::string_view chars);
  // An extended key (Alt-x, arrows) by PC scan code.
  void AddExtended(uint8_t scan_code) { keys_.push_back(Key{0, scan_code}); }
  void SetPresent(bool present) { present_ = present; }

  // Row y (1-based, all 80 columns) of the last screen shown.
  std::string RowText(int y) const { return shown_.RowText(y); }
  // The same without trailing spaces.
  std::string Row(int y) const;
  const ScreenBuffer& shown() const { return shown_; }
  // Whether any screen shown so far had `text` on one of its rows.
  bool EverShown(std::string_view text) const { return history_.find(text) != std::string::npos; }
  int show_count() const { return show_count_; }
  int suspend_count() const { return suspend_count_; }
  int resume_count() const { return resume_count_; }
  size_t keys_left() const { return keys_.size(); }

  bool present() const override { return present_; }
  void Show(const ScreenBuffer& screen) override;
  bool KeyWaiting() override { return present_ && !keys_.empty(); }
  std::optional<Key> ReadKey() override;
  void Suspend() override { ++suspend_count_; }
  void Resume() override { ++resume_count_; }
  int fd() const override { return -1; }

 private:
  bool present_;
  std::deque<Key> keys_;
  ScreenBuffer shown_;
  std::string history_;  // every row of every shown screen, '\n' between rows
  int show_count_ = 0, suspend_count_ = 0, resume_count_ = 0;
};

}  // namespace kite::platform
