// Little-endian field codecs for the fixed-size records of the data files.
//
// Records are never cast from packed structs: each field is put and got at its
// offset by these functions, so a layout is the offsets in its *_layout namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kite::msgbase {

inline void PutU8(std::span<uint8_t> b, size_t off, uint8_t v) { b[off] = v; }
inline uint8_t GetU8(std::span<const uint8_t> b, size_t off) { return b[off]; }

inline void PutU16LE(std::span<uint8_t> b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetU16LE(std::span<const uint8_t> b, size_t off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline void PutI16LE(std::span<uint8_t> b, size_t off, int16_t v) {
  PutU16LE(b, off, static_cast<uint16_t>(v));
}
inline int16_t GetI16LE(std::span<const uint8_t> b, size_t off) {
  return static_cast<int16_t>(GetU16LE(b, off));
}

inline void PutU32LE(std::span<uint8_t> b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32LE(std::span<const uint8_t> b, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[off + i];
  return v;
}
inline void PutI32LE(std::span<uint8_t> b, size_t off, int32_t v) {
  PutU32LE(b, off, static_cast<uint32_t>(v));
}
inline int32_t GetI32LE(std::span<const uint8_t> b, size_t off) {
  return static_cast<int32_t>(GetU32LE(b, off));
}

inline void PutBool(std::span<uint8_t> b, size_t off, bool v) { b[off] = v ? 1 : 0; }
// Any non-zero byte is true, as the old programs read it.
inline bool GetBool(std::span<const uint8_t> b, size_t off) { return b[off] != 0; }

// A length-prefixed text of `width` characters: width + 1 bytes. A longer value is
// cut to the width; the unused tail is zero.
inline void PutPascal(std::span<uint8_t> b, size_t off, size_t width, std::string_view s) {
  size_t n = s.size() < width ? s.size() : width;
  if (n > 255) n = 255;
  b[off] = static_cast<uint8_t>(n);
  if (n) std::memcpy(&b[off + 1], s.data(), n);
  std::memset(&b[off + 1 + n], 0, width - n);
}
// A length byte over the width is clipped to the width.
inline std::string_view PascalView(std::span<const uint8_t> b, size_t off, size_t width) {
  size_t n = b[off];
  if (n > width) n = width;
  return std::string_view(reinterpret_cast<const char*>(&b[off + 1]), n);
}
inline std::string GetPascal(std::span<const uint8_t> b, size_t off, size_t width) {
  return std::string(PascalView(b, off, width));
}

// A fixed, NUL-padded character field (FTS-0001 headers): the value is cut to
// width - 1 so one NUL always ends it.
inline void PutFixedZ(std::span<uint8_t> b, size_t off, size_t width, std::string_view s) {
  size_t n = s.size() < width - 1 ? s.size() : width - 1;
  if (n) std::memcpy(&b[off], s.data(), n);
  std::memset(&b[off + n], 0, width - n);
}
// Up to the first NUL, at most `width` bytes.
inline std::string GetFixedZ(std::span<const uint8_t> b, size_t off, size_t width) {
  size_t n = 0;
  while (n < width && b[off + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(&b[off]), n);
}

// The 6-byte real of the old compiler: byte 0 the exponent biased by 129 (0 means
// the value 0), bytes 1..5 the mantissa below the hidden leading 1, least
// significant first, with the sign in the top bit of byte 5.
void PutReal48(std::span<uint8_t> b, size_t off, double v);
double GetReal48(std::span<const uint8_t> b, size_t off);

}  // namespace kite::msgbase
