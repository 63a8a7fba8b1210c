// What the reader's screens share: their colours, the flag box's rows, the
// status line and the start-up log, and a few text helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_buffer.h"
#include "reader/reader_config.h"
#include "reader/reader_term.h"

namespace kite::reader {

inline constexpr uint8_t kLabel = platform::MakeAttr(3);
inline constexpr uint8_t kValue = platform::MakeAttr(11);
inline constexpr uint8_t kBarAttr = platform::MakeAttr(15, 2);
inline constexpr uint8_t kTextAttr = platform::MakeAttr(15);
inline constexpr uint8_t kNormal = platform::MakeAttr(7);
// An I/O failure shown where the data would be.
inline constexpr uint8_t kErrorAttr = platform::MakeAttr(12);

// Flag-box rows and the control key of each (0: none).
struct FlagRow {
  const char* text;
  uint8_t ctrl;
};
extern const FlagRow kFlagRows[13];

// The flag-box CTRL key `ch` toggles its bit; other keys change nothing.
void ToggleFlagForKey(uint8_t ch, uint16_t* attribute);

// "net/node".
std::string NetNode(int16_t net, int16_t node);
bool IsNetmail(const ReaderArea& a);
// The text without its closing CR/LF.
std::string StripCr(std::string s);

// The bottom row cleared and `text` written on it in the bar colour.
void StatusLine(ReaderTerm& term, std::string_view text);
// One start-up status line: a block mark in white, the text in green.
void StatusLog(ReaderTerm& term, std::string_view text);

}  // namespace kite::reader
