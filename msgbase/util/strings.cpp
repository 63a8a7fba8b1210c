/*
 * Provides byte-string helpers for letter case, padding, trimming and line splitting, along with
 * hexadecimal conversion and a table-driven CRC-16. Case changes go through UpperChar and
 * LowerChar, so the locale plays no part. The name rules share RaiseInitials, HexToLong rests on
 * TryHexToLong, and Crc16 on Crc16Update. Functions that return a string_view point into the
 * caller's text, which must stay alive while the view is used.
 */
#include "msgbase/util/strings.h"

#include <array>

namespace kite::msgbase {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Entry i is the result of shifting byte i through the register, low bit first, so that
// Crc16Update can handle a whole byte per step. For 128, seven shifts leave 1 and the eighth gives
// 0xA001.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// Upper-cases the first character and the one after the first space.
void RaiseInitials(std::string& s) {
  if (s.empty()) return;
  s[0] = UpperChar(s[0]);
  size_t space = s.find(' ');
  // With two spaces in a row the character raised is the second space, so "john  smith" becomes
  // "John  smith".
  if (space != std::string::npos && space + 1 < s.size()) s[space + 1] = UpperChar(s[space + 1]);
}

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Besides being a quick answer, this keeps b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

std::string ProperName(std::string_view s) {
  if (s.size() <= 2) return std::string(s);
  std::string out = LowerCase(s);
  RaiseInitials(out);
  return out;
}

std::string CapitalInitials(std::string_view s) {
  std::string out(s);
  RaiseInitials(out);
  return out;
}

std::string Cut(std::string_view s, size_t width) { return std::string(s.substr(0, width)); }

std::string Fit(std::string_view s, size_t width) {
  std::string out = Cut(s, width);
  // Cut has already limited the length, so resize can only pad here.
  out.resize(width, ' ');
  return out;
}

std::string RightAligned(std::string_view s, size_t width) {
  std::string out(s);
  // The sizes are unsigned; without the test, a longer text would wrap the difference to a huge
  // count.
  if (out.size() < width) out.insert(0, width - out.size(), ' ');
  return out;
}

std::string LeftAligned(std::string_view s, size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  // A final line end leaves pos at text.size(), so no empty line follows it: "a\r\nb\n" gives "a"
  // and "b". An empty line in the middle is kept.
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // For a last line without an end this is one past text.size(), which also stops the loop.
    pos = eol + 1;
  }
  return out;
}

std::string ColumnGap(size_t used, size_t width) {
  // 5 used of 8 gives 3 blanks, while 8 of 8 gives 1.
  return std::string(used < width ? width - used : 1, ' ');
}

std::string_view TrimLeft(std::string_view s, std::string_view chars) {
  size_t b = s.find_first_not_of(chars);
  // When every byte is in chars there is no start position, and substr would throw on npos.
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view TrimRight(std::string_view s, std::string_view chars) {
  size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view Trim(std::string_view s, std::string_view chars) {
  return TrimRight(TrimLeft(s, chars), chars);
}

std::string Trimmed(std::string_view s, std::string_view chars) {
  return std::string(Trim(s, chars));
}

std::string IntToStr(int16_t n) { return std::to_string(n); }

std::string HexByte(uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

bool TryHexToLong(std::string_view s, uint32_t* out) {
  // Eight digits fill the 32 bits exactly, so the shift below never pushes a digit out. Leading
  // zeros count towards the limit.
  if (s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (UpperChar(c) >= 'A' && UpperChar(c) <= 'F') {
      // 'f' is raised to 'F', then 5 + 10 gives 15.
      digit = UpperChar(c) - 'A' + 10;
    } else {
      return false;
    }
    // For "1F", v is 1 after the first digit, then 16 | 15, which is 31.
    v = (v << 4) | static_cast<uint32_t>(digit);
  }
  *out = v;
  return true;
}

uint32_t HexToLong(std::string_view s) {
  uint32_t v = 0;
  return TryHexToLong(s, &v) ? v : 0;
}

// The CRC value is the whole state, so text may arrive in pieces: feeding "1234" and then "56789"
// gives the same 0xBB3D as the joined text.
uint16_t Crc16Update(uint16_t crc, std::string_view s) {
  for (char c : s) {
    // The low byte of the register combined with the input byte selects the entry, while the high
    // byte moves down.
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

uint16_t Crc16(std::string_view s) { return Crc16Update(0, s); }

}  // namespace kite::msgbase
