// String and number routines shared by the three programs. Strings are byte
// strings in the PC code page: only ASCII letters change case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kite::msgbase {

// a-z to A-Z; every other byte (accented code-page letters too) unchanged.
std::string UpperCase(std::string_view s);
// A-Z to a-z; every other byte unchanged.
std::string LowerCase(std::string_view s);
// Up to 2 characters: unchanged. Longer: lower-cased, then the first character
// and the one after the FIRST space (unless that space ends the string)
// upper-cased: "JOHN SMITH" -> "John Smith", "MARY ANN JONES" -> "Mary Ann jones".
std::string ProperName(std::string_view s);

// Decimal digits, "-" for negatives, no padding: -5 -> "-5".
std::string IntToStr(int16_t n);
// Two upper-case hexadecimal digits, high digit first: 10 -> "0A".
std::string HexByte(uint8_t b);
// Up to 8 hexadecimal digits (either letter case), as if left-padded with "0"
// to 8: "ff" -> 255, "0064" -> 100, "" -> 0. Input that is not that (a
// non-digit, more than 8 digits) gives 0; use TryHexToLong to tell it apart.
uint32_t HexToLong(std::string_view s);
// As HexToLong, but false (and *out untouched) for malformed input.
bool TryHexToLong(std::string_view s, uint32_t* out);

// CRC-16/ARC (reflected polynomial 0xA001, start 0, no final XOR) of the bytes
// of s: "123456789" -> 0xBB3D, "" -> 0.
uint16_t Crc16(std::string_view s);
// Continues a CRC over more bytes (start with crc = 0).
uint16_t Crc16Update(uint16_t crc, std::string_view s);

}  // namespace kite::msgbase
