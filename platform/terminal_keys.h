// Keys from a terminal's byte stream, as the PC keyboard would give them: the
// one key decoder of the system. The sysop's console, the caller's line, the
// board's editor and the reader all read their keys through it.
//
// Cursor and function keys arrive as escape sequences (ESC [ A, ESC O P,
// ESC [ 5 ~ ...) and, on a terminal keyboard, Alt-letter as ESC followed by the
// letter; they become extended keys with the PC scan code. One table below
// (kSequenceKeys in the .cpp) names every sequence we know; xterm modifiers
// (ESC [ 1 ; 5 C) are read off the parameters, Ctrl-Left/Right becoming their
// own scan codes. A sequence we have no PC key for is dropped whole.
//
// A key whose bytes stopped short (a lone ESC, ESC [ 1, the first byte of a
// UTF-8 character) is only known once nothing more comes for a moment: the
// decoder keeps the partial key and its own timer, as tmux's escape-time does.
// Next(now) gives a partial key up once it has waited escape_wait_ms: a lone
// ESC is the Esc key, the start of an escape sequence is dropped (none of it
// turns up as typed text), a broken UTF-8 start is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kite::platform {

struct KeyDecoderOptions {
  // UTF-8 characters become their CP437 byte ('?' when CP437 has none), as a
  // terminal keyboard types them. Off: every byte outside a sequence is a key
  // of its own (a caller's line, whose bytes are CP437 already).
  bool utf8 = true;
  // ESC followed by a letter is Alt-letter (ESC + anything else: that
  // character). Off: it is the Esc key, then the letter (a caller at a prompt).
  bool alt_keys = true;
  // DEL (127) is backspace.
  bool del_is_backspace = true;
  // How long a partial key waits for the rest of its bytes.
  int64_t escape_wait_ms = 30;
};

class TerminalKeyDecoder {
 public:
  TerminalKeyDecoder() = default;
  explicit TerminalKeyDecoder(const KeyDecoderOptions& options) : options_(options) {}

  const KeyDecoderOptions& options() const { return options_; }
  void Feed(std::string_view bytes) { buf_.append(bytes); }

  // The next complete key, `now_ms` being the monotonic time: a partial key
  // at the front is given up once it has waited escape_wait_ms since the
  // first call that found it partial.
  std::optional<Key> Next(int64_t now_ms);
  // When the partial key at the front will be given up (monotonic ms), so
  // that the caller can sleep until then for more bytes; nullopt when there
  // is none. Meaningful after Next(now_ms) returned nullopt.
  std::optional<int64_t> PartialDeadline() const;

  // The same without the timer: with `esc_timed_out` a partial key at the
  // front is given up now.
  std::optional<Key> Next(bool esc_timed_out);
  // True when the buffer holds the start of a sequence that may still grow.
  bool incomplete() const;
  bool empty() const { return buf_.empty(); }
  void Clear() {
    buf_.clear();
    partial_since_.reset();
  }

 private:
  std::optional<Key> DecodeSequence();

  KeyDecoderOptions options_;
  std::string buf_;
  std::optional<int64_t> partial_since_;
};

// The CP437 byte for a Unicode code point, or nullopt.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

}  // namespace kite::platform
