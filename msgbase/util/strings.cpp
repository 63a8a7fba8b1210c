#include "msgbase/util/strings.h"

#include <array>

namespace kite::msgbase {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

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

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string ProperName(std::string_view s) {
  if (s.size() <= 2) return std::string(s);
  std::string out = LowerCase(s);
  out[0] = Upper(out[0]);
  size_t space = out.find(' ');
  if (space != std::string::npos && space + 1 < out.size()) out[space + 1] = Upper(out[space + 1]);
  return out;
}

std::string IntToStr(int16_t n) { return std::to_string(n); }

std::string HexByte(uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

bool TryHexToLong(std::string_view s, uint32_t* out) {
  if (s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (Upper(c) >= 'A' && Upper(c) <= 'F') {
      digit = Upper(c) - 'A' + 10;
    } else {
      return false;
    }
    v = (v << 4) | static_cast<uint32_t>(digit);
  }
  *out = v;
  return true;
}

uint32_t HexToLong(std::string_view s) {
  uint32_t v = 0;
  return TryHexToLong(s, &v) ? v : 0;
}

uint16_t Crc16Update(uint16_t crc, std::string_view s) {
  for (char c : s) {
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

uint16_t Crc16(std::string_view s) { return Crc16Update(0, s); }

}  // namespace kite::msgbase
