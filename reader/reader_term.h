// The reader's terminal: a ScreenBuffer the reader draws into, shown on the
// console, and the console's keys with the function-key texts expanded.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/util/strings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/screen_buffer.h"

namespace kite::reader {

// The console went away while a key was awaited (or there is no way to wait
// for one): ReadKey throws msgbase::FatalIo with this context and ENXIO.
// RunVxreader catches it, keeps the lastreads and ends as if the sysop had quit.
inline constexpr std::string_view kConsoleGoneContext = "read a key from the console";

// Control and escape bytes of message text become "."; nothing in a message can steer the terminal.
std::string Printable(std::string_view text);

// `s` cut or padded with blanks to exactly `width` characters; `s` padded on
// the left to `width` (longer text kept whole).
using msgbase::Fit;
using msgbase::RightAligned;

// The text rows of a terminal of `rows` rows: 50, 43 or 25.
int LayoutRows(int rows);

// ReadKey's answer when the terminal changed size (the screen is then blank,
// at the new row count, and is to be drawn again).
inline constexpr platform::Key kResizeKey{0, 0xFE};

class ReaderTerm {
 public:
  ReaderTerm(platform::Platform& platform, int rows);

  // Where the terminal's row count comes from; unset: the row count never changes.
  void SetRowSource(std::function<int()> rows) { row_source_ = std::move(rows); }
  // While on, ReadKey reports a size change with kResizeKey (only screens that
  // redraw everything from their state turn it on).
  void AllowResize(bool allow) { allow_resize_ = allow; }
  // Called by Input for extended and control keys it does not use itself; the
  // screen is put back afterwards. Unset: those keys are ignored.
  void SetInputKeyHook(std::function<void(const platform::Key&)> hook) {
    key_hook_ = std::move(hook);
  }

  platform::ScreenBuffer& screen() { return screen_; }
  int rows() const { return screen_.rows(); }

  void SetFunctionKeys(std::map<uint8_t, std::string> keys) { function_keys_ = std::move(keys); }

  // Writes `text` at x,y (1-based) in `attr` without moving the window; the
  // cursor ends after it. Text past column 80 is dropped.
  void Put(int x, int y, std::string_view text, uint8_t attr);
  void ClearRow(int y, uint8_t attr = 0x07);
  void ClearRows(int from, int to, uint8_t attr = 0x07);
  void Show();

  // The next key (shows the screen first and sleeps until one arrives).
  // Throws FatalIo (kConsoleGoneContext) when the console is gone.
  platform::Key ReadKey();

  // Reads a field at the cursor position: printable keys echo (as "*" when
  // `secret`), backspace removes with "\b \b", ENTER returns the text, ESC returns nullopt.
  std::optional<std::string> Input(size_t max, uint8_t attr, bool secret = false);
  // Writes a prompt at x,y and reads a field after it.
  std::optional<std::string> Ask(int x, int y, std::string_view prompt, size_t max,
                                 uint8_t prompt_attr, uint8_t attr, bool secret = false);

  // A box of single-line frame characters, its inside cleared.
  void Box(int x1, int y1, int x2, int y2, uint8_t attr);

 private:
  platform::Platform& platform_;
  platform::ScreenBuffer screen_;
  std::map<uint8_t, std::string> function_keys_;
  std::deque<platform::Key> pending_;
  std::function<int()> row_source_;
  bool allow_resize_ = false;
  std::function<void(const platform::Key&)> key_hook_;
};

}  // namespace kite::reader
