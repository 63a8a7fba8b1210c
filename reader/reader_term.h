// The reader's terminal: a ScreenBuffer the reader draws into, shown on the
// console, and the console's keys with the function-key texts expanded.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/screen_buffer.h"

namespace kite::reader {

// Thrown when the console went away while a key was awaited: the reader ends
// as if the sysop had quit.
struct ConsoleGone {};

// Control and escape bytes of message text become "."; nothing in a message
// can steer the terminal.
std::string Printable(std::string_view text);

// `s` cut or padded with blanks to exactly `width` characters.
std::string Fit(std::string_view s, size_t width);
std::string RightAlign(std::string_view s, size_t width);

class ReaderTerm {
public:
  ReaderTerm(platform::Platform &platform, int rows);

  platform::ScreenBuffer &screen() { return screen_; }
  int rows() const { return screen_.rows(); }

  void SetFunctionKeys(std::map<uint8_t, std::string> keys) {
    function_keys_ = std::move(keys);
  }

  // Writes `text` at x,y (1-based) in `attr` without moving the window; the
  // cursor ends after it. Text past column 80 is dropped.
  void Put(int x, int y, std::string_view text, uint8_t attr);
  void ClearRow(int y, uint8_t attr = 0x07);
  void ClearRows(int from, int to, uint8_t attr = 0x07);
  void Show();

  // The next key (shows the screen first and sleeps until one arrives).
  platform::Key ReadKey();

  // Reads a field at the cursor position: printable keys echo (as "*" when
  // `secret`), backspace removes with "\b \b", ENTER returns the text, ESC
  // returns nullopt.
  std::optional<std::string> Input(size_t max, uint8_t attr,
                                   bool secret = false);
  // Writes a prompt at x,y and reads a field after it.
  std::optional<std::string> Ask(int x, int y, std::string_view prompt,
                                 size_t max, uint8_t prompt_attr, uint8_t attr,
                                 bool secret = false);

  // A box of single-line frame characters, its inside cleared.
  void Box(int x1, int y1, int x2, int y2, uint8_t attr);

private:
  platform::Platform &platform_;
  platform::ScreenBuffer screen_;
  std::map<uint8_t, std::string> function_keys_;
  std::deque<platform::Key> pending_;
};

} // namespace kite::reader
