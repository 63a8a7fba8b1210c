// Keys from a terminal's byte stream, as the PC keyboard would give them.
//
// Cursor and function keys arrive as escape sequences (ESC [ A, ESC O P,
// ESC [ 5 ~ ...) and Alt-letter as ESC followed by the letter; they become
// extended keys with the PC scan code. A lone ESC is only known to be the Esc
// key once nothing follows it for a moment, so Next() leaves it pending until
// the caller says the moment has passed. UTF-8 characters become their CP437
// byte ('?' when CP437 has none); DEL is backspace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kite::platform {

class TerminalKeyDecoder {
 public:
  void Feed(std::string_view bytes) { buf_.append(bytes); }
  // The next complete key. With `esc_timed_out`, a sequence that stopped
  // short (a lone ESC) is given up: ESC comes out as the Esc key and what
  // followed is read afresh.
  std::optional<Key> Next(bool esc_timed_out);
  // True when the buffer holds the start of a sequence that may still grow.
  bool incomplete() const;
  bool empty() const { return buf_.empty(); }
  void Clear() { buf_.clear(); }

 private:
  std::string buf_;
};

// The CP437 byte for a Unicode code point, or nullopt.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

}  // namespace kite::platform
