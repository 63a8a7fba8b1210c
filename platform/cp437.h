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

}  // namespace kite::platform
