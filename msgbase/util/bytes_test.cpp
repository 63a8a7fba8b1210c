/*
 * Checks the field codecs against exact bytes and by reading values back. Buffers are often filled
 * with 0xEE first, so a byte that a function fails to write, or writes outside its field, shows
 * up.
 */
#include "msgbase/util/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace kite::msgbase {
namespace {

TEST(BytesTest, IntegersAreLittleEndian) {
  std::array<uint8_t, 12> b{};
  PutU16LE(b, 0, 0x1234);
  PutI16LE(b, 2, -2);
  PutU32LE(b, 4, 0xA1B2C3D4);
  PutI32LE(b, 8, -1);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
            (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1, 0xFF, 0xFF, 0xFF,
                                  0xFF}));
  EXPECT_EQ(GetU16LE(b, 0), 0x1234);
  EXPECT_EQ(GetI16LE(b, 2), -2);
  EXPECT_EQ(GetU32LE(b, 4), 0xA1B2C3D4u);
  EXPECT_EQ(GetI32LE(b, 8), -1);
  PutBool(b, 0, true);
  EXPECT_EQ(b[0], 1);
  // Neither 0 nor the 1 that PutBool writes, yet it must read as true.
  b[0] = 0x40;
  EXPECT_TRUE(GetBool(b, 0));
}

TEST(BytesTest, PascalTextIsCutAndClipped) {
  std::array<uint8_t, 6> b;
  b.fill(0xEE);
  PutPascal(b, 0, 5, "HELLO WORLD");
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
            (std::vector<uint8_t>{5, 'H', 'E', 'L', 'L', 'O'}));
  // Writes over the longer text, so the zeros expected after AB prove that the old letters are
  // cleared.
  PutPascal(b, 0, 5, "AB");
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), (std::vector<uint8_t>{2, 'A', 'B', 0, 0, 0}));
  EXPECT_EQ(GetPascal(b, 0, 5), "AB");
  b[0] = 200;  // a damaged length byte
  EXPECT_EQ(GetPascal(b, 0, 5).size(), 5u);
  std::array<uint8_t, 4> z;
  z.fill(0xEE);
  PutFixedZ(z, 0, 4, "ABCDEF");
  EXPECT_EQ(std::vector<uint8_t>(z.begin(), z.end()), (std::vector<uint8_t>{'A', 'B', 'C', 0}));
  EXPECT_EQ(GetFixedZ(z, 0, 4), "ABC");
  // With the closing NUL gone, reading must stop at the field width.
  z[3] = 'D';
  EXPECT_EQ(GetFixedZ(z, 0, 4), "ABCD");
}

TEST(BytesTest, Real48GoldenBytesAndRoundTrips) {
  struct Case {
    double v;
    std::array<uint8_t, 6> bytes;
  };
  const Case kCases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},         {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.5, {0x81, 0, 0, 0, 0, 0xC0}},  {2.0, {0x82, 0, 0, 0, 0, 0}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},      {10.0, {0x84, 0, 0, 0, 0, 0x20}},
      {-0.75, {0x80, 0, 0, 0, 0, 0xC0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.v);
    // One byte more on each side than the 6 of the field, to catch writes outside it.
    std::array<uint8_t, 8> b;
    b.fill(0xEE);
    PutReal48(b, 1, c.v);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.begin() + 7),
              std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(b[0], 0xEE);
    EXPECT_EQ(b[7], 0xEE);
    EXPECT_EQ(GetReal48(b, 1), c.v);
  }
  for (double v : {3.14159265358979, -1234.5678, 1e-30, 1e30, 0.1}) {
    SCOPED_TRACE(v);
    std::array<uint8_t, 6> b{};
    PutReal48(b, 0, v);
    // The mantissa has 39 stored bits, so rounding is off by about 1e-12 of the value at most,
    // well within this bound.
    EXPECT_NEAR(GetReal48(b, 0), v, std::abs(v) * 1e-11);
  }
  std::array<uint8_t, 6> b{};
  PutReal48(b, 0, 1e-50);  // below the smallest: 0
  EXPECT_EQ(GetReal48(b, 0), 0.0);
  PutReal48(b, 0, 1e50);  // above the largest: the largest
  // All mantissa bits are set; byte 5 is 0x7F because its top bit is the sign, here positive.
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_GT(GetReal48(b, 0), 1.7e38);
  PutReal48(b, 0, -1e50);
  EXPECT_LT(GetReal48(b, 0), -1.7e38);
  PutReal48(b, 0, std::nan(""));
  EXPECT_EQ(GetReal48(b, 0), 0.0);
}

}  // namespace
}  // namespace kite::msgbase
