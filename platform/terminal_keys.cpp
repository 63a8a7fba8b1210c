#include "platform/terminal_keys.h"

#include <cstdlib>

#include "platform/cp437.h"

namespace kite::platform {

namespace {

constexpr uint8_t kEscKey = 27;

std::optional<uint8_t> AltScan(char c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kFirst[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    const size_t i = kRows[r].find(c);
    if (i != std::string_view::npos) return static_cast<uint8_t>(kFirst[r] + i);
  }
  return std::nullopt;
}

std::optional<uint8_t> LetterScan(char c) {
  switch (c) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return static_cast<uint8_t>(scan::kF1 + 1);
    case 'R':
      return static_cast<uint8_t>(scan::kF1 + 2);
    case 'S':
      return static_cast<uint8_t>(scan::kF1 + 3);
    default:
      return std::nullopt;
  }
}

std::optional<uint8_t> TildeScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(scan::kF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(scan::kF1 + 5 + n - 17);
    default:
      return std::nullopt;
  }
}

// Length of the UTF-8 sequence starting with `lead` (0: not a lead byte).
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<uint8_t>(cp);
  for (int i = 128; i < 256; ++i) {
    if (Cp437ToUnicode(static_cast<uint8_t>(i)) == cp) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

bool TerminalKeyDecoder::incomplete() const {
  if (buf_.empty()) return false;
  const uint8_t lead = static_cast<uint8_t>(buf_[0]);
  if (lead == kEscKey) {
    if (buf_.size() == 1) return true;
    if (buf_[1] == 'O') return buf_.size() < 3;
    if (buf_[1] != '[') return false;
    for (size_t i = 2; i < buf_.size(); ++i) {
      const char c = buf_[i];
      if (!(c >= '0' && c <= '9') && c != ';') return false;
    }
    return true;
  }
  const size_t n = Utf8Length(lead);
  return n > 0 && buf_.size() < n;
}

std::optional<Key> TerminalKeyDecoder::Next(bool esc_timed_out) {
  while (!buf_.empty()) {
    if (incomplete()) {
      if (!esc_timed_out) return std::nullopt;
      const uint8_t lead = static_cast<uint8_t>(buf_[0]);
      buf_.erase(0, 1);
      if (lead == kEscKey) return Key{kEscKey, 0};
      continue;  // a broken UTF-8 start: dropped
    }
    const uint8_t lead = static_cast<uint8_t>(buf_[0]);
    if (lead == kEscKey) {
      const char second = buf_[1];
      if (second == '[' || second == 'O') {
        // A whole CSI/SS3 sequence: parameters then one final byte.
        size_t i = 2;
        while (i < buf_.size() && ((buf_[i] >= '0' && buf_[i] <= '9') || buf_[i] == ';')) ++i;
        const std::string params = buf_.substr(2, i - 2);
        const char final_char = buf_[i];
        buf_.erase(0, i + 1);
        std::optional<uint8_t> sc;
        if (final_char == '~') {
          sc = TildeScan(std::atoi(params.c_str()));
        } else {
          sc = LetterScan(final_char);
        }
        if (sc) return Key{0, *sc};
        continue;  // a key we have no PC counterpart for
      }
      buf_.erase(0, 2);
      if (auto sc = AltScan(second)) return Key{0, *sc};
      if (second == kEscKey) {  // ESC ESC: the Esc key, then look at the second afresh
        buf_.insert(buf_.begin(), static_cast<char>(kEscKey));
        return Key{kEscKey, 0};
      }
      // Alt with something that is no letter: give the plain character.
      return Key{static_cast<uint8_t>(second == 127 ? 8 : second), 0};
    }
    const size_t n = Utf8Length(lead);
    if (n > 0) {
      char32_t cp = lead & (0x7F >> n);
      for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<uint8_t>(buf_[i]) & 0x3F);
      buf_.erase(0, n);
      return Key{UnicodeToCp437(cp).value_or('?'), 0};
    }
    buf_.erase(0, 1);
    if (lead >= 0x80) continue;  // a stray continuation byte
    if (lead == 127) return Key{8, 0};
    if (lead == 0) continue;  // a NUL would read as an extended key
    return Key{lead, 0};
  }
  return std::nullopt;
}

}  // namespace kite::platform
