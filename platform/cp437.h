// The PC's code page 437 shown on a Unicode terminal. Control bytes map to the
// glyphs the PC screen draws for them (a cell holding 3 shows a heart), since a
// screen cell is never a control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kite::platform {

char32_t Cp437ToUnicode(uint8_t ch);
// Appends the UTF-8 form of one code point.
void AppendUtf8(char32_t cp, std::string *out);
std::string Cp437ToUtf8(std::string_view text);

// The caller's line on a UTF-8 terminal: bytes below 128 (text, CR LF, ANSI
// escape sequences) pass unchanged, the upper half is sent in its UTF-8 form.
void AppendCp437AsUtf8Line(std::string_view text, std::string *out);

// UTF-8 typed on a caller's terminal, one byte at a time, back to CP437
// (characters CP437 has no form for become '?', never a control byte).
// A malformed or overlong sequence gives one '?' and the decoder resynchronises
// on the next byte that can start a character.
class Utf8ToCp437 {
 public:
  // Appends the CP437 bytes that `byte` completes to *out: none while a
  // character is open, two when a broken one ends at an ordinary byte.
  void Feed(uint8_t byte, std::string *out);
  // True while a multi-byte character is half read.
  bool pending() const { return need_ > 0; }

 private:
  char32_t cp_ = 0;
  char32_t min_ = 0;
  int need_ = 0;
};

}  // namespace kite::platform
