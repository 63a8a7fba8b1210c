/*
 * Checks which bit each flag number selects, and that numbers outside the word have no effect.
 */
#include "msgbase/util/flags.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kite::msgbase {
namespace {

TEST(FlagsTest, MaskIsTwoShiftedByN) {
  // 6 is 2 + 4, so exactly flags 0 and 1 are set.
  EXPECT_TRUE(TestFlag(6, 0));
  EXPECT_TRUE(TestFlag(6, 1));
  EXPECT_FALSE(TestFlag(1, 0));
  EXPECT_FALSE(TestFlag(6, 2));
  uint16_t w = 0;
  SetFlag(w, 0);
  EXPECT_EQ(w, 2);
  // 2 << 14 is 0x8000, the top bit of a 16-bit word.
  SetFlag(w, 14);
  EXPECT_EQ(w, 0x8002);
  SetFlag(w, 15);  // would need bit 16: no such flag in a 16-bit word
  SetFlag(w, -1);
  EXPECT_EQ(w, 0x8002);
  EXPECT_FALSE(TestFlag(w, 15));
  ClearFlag(w, 0);
  EXPECT_EQ(w, 0x8000);
  ClearFlag(w, 14);
  EXPECT_EQ(w, 0);
  uint8_t b = 0xFF;
  // 2 << 6 is 0x80, the top bit of a byte.
  ClearFlag(b, 6);
  EXPECT_EQ(b, 0x7F);
  static_assert(TestFlag(uint16_t{4}, 1));
}

}  // namespace
}  // namespace kite::msgbase
