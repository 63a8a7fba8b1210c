/*
 * Converts between double and the 6-byte real; values that don't fit become 0 or the largest
 * value, so no infinity or NaN is stored.
 */
#include "msgbase/util/bytes.h"

#include <cmath>

namespace kite::msgbase {

void PutReal48(std::span<uint8_t> b, size_t off, double v) {
  // Clearing first lets the early returns below leave a stored 0.
  std::memset(&b[off], 0, 6);
  if (v == 0 || !std::isfinite(v)) return;
  bool negative = v < 0;
  int exp = 0;
  double frac = std::frexp(std::fabs(v), &exp);  // frac in [0.5, 1)
  // value = 1.m * 2^(exp-1); biased exponent = exp - 1 + 129
  int biased = exp - 1 + 129;
  if (biased <= 0) return;  // too small: 0
  constexpr uint64_t kMantMax = (uint64_t{1} << 39) - 1;
  uint64_t mant = kMantMax;
  if (biased <= 255) {
    double m = frac * 2.0 - 1.0;  // [0, 1)
    mant = static_cast<uint64_t>(std::llround(std::ldexp(m, 39)));
    if (mant > kMantMax) {  // rounding carried into the hidden bit
      if (biased < 255) {
        // The mantissa rounded up to 2.0, which is 1.0 at the next exponent.
        mant = 0;
        ++biased;
      } else {
        mant = kMantMax;
      }
    }
  } else {
    biased = 255;  // too large: the largest value
  }
  b[off] = static_cast<uint8_t>(biased);
  // For 10.0, frac is 0.625 and exp 4: the exponent byte is 0x84 and m is 0.25, so byte 5 becomes
  // 0x20.
  for (int i = 0; i < 5; ++i) b[off + 1 + i] = static_cast<uint8_t>(mant >> (8 * i));
  if (negative) b[off + 5] |= 0x80;
}

double GetReal48(std::span<const uint8_t> b, size_t off) {
  int biased = b[off];
  if (biased == 0) return 0.0;
  uint64_t mant = 0;
  for (int i = 4; i >= 0; --i) mant = (mant << 8) | b[off + 1 + i];
  bool negative = (mant >> 39) & 1;
  mant &= (uint64_t{1} << 39) - 1;
  double m = 1.0 + std::ldexp(static_cast<double>(mant), -39);
  double v = std::ldexp(m, biased - 129);
  return negative ? -v : v;
}

}  // namespace kite::msgbase
