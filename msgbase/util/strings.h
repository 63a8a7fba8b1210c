// String and number routines shared by the three programs. Strings are byte
// strings in the PC code page: only ASCII letters change case.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kite::msgbase {

// a-z to A-Z; every other byte (accented code-page letters too) unchanged.
// Never the C library's toupper, whose answer for bytes above 127 depends on
// the locale.
constexpr char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// A-Z to a-z; every other byte unchanged.
constexpr char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Equal when equal after UpperCase.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The board's name rule, for every name it shows or writes into a message:
// up to 2 characters unchanged; longer ones lower-cased, then the first
// character and the one after the FIRST space (unless that space ends the
// string) upper-cased: "JOHN SMITH" -> "John Smith", "MARY ANN JONES" ->
// "Mary Ann jones".
std::string ProperName(std::string_view s);
// The reader's rule for names the sysop types or answers to: the first
// character and the one after the first space upper-cased, the rest kept as
// written ("SYSOP" stays "SYSOP", "john mcBride" gives "John McBride").
std::string CapitalInitials(std::string_view s);

// The first `width` bytes of s (all of s when shorter): a field's width.
std::string Cut(std::string_view s, size_t width);
// s cut to `width` and padded with spaces to it: a column of a screen line.
std::string Fit(std::string_view s, size_t width);
// s padded with spaces to `width`, on the left (a right-aligned column) or
// on the right; longer text is kept whole.
std::string RightAligned(std::string_view s, size_t width);
std::string LeftAligned(std::string_view s, size_t width);
// The blanks after text `used` bytes long up to `width`, and at least one
// where the text is already that long: the gap before the next column.
std::string ColumnGap(size_t used, size_t width);
// s without the leading and/or trailing bytes that are in `chars`.
std::string_view Trim(std::string_view s, std::string_view chars = " ");
std::string_view TrimLeft(std::string_view s, std::string_view chars = " ");
std::string_view TrimRight(std::string_view s, std::string_view chars = " ");
// Trim as a string of its own, for text that does not outlive the call.
std::string Trimmed(std::string_view s, std::string_view chars = " ");
// The lines of a text file, CR LF or LF ended, without their ends; a last
// line without one counts, an empty text has no lines. Views into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);
// Blanks, tabs and carriage returns: what surrounds a value in a text file.
inline constexpr std::string_view kBlanks = " \t\r";

// The whole of `text` as a decimal T (blanks around it and a leading "+"
// allowed), or 0 when it is not one or does not fit T: what a typed number
// field reads as.
template <typename T>
T NumberOrZero(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return 0;
  return static_cast<T>(v);
}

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
