/*
 * Checks the renumbering map in its fixed 1000-entry form and its longer form, and the sizes that
 * Decode must refuse. The maps are built in memory from lists of kept numbers, so no file is
 * touched.
 */
#include "msgbase/vx/renumber_map.h"

#include <gtest/gtest.h>

namespace kite::msgbase {
namespace {

TEST(RenumberMapTest, ClassicFormForSmallAreas) {
  // Old 1..5 with 2 and 4 removed: kept 1, 3, 5 become 1, 2, 3.
  RenumberMap m = RenumberMap::FromKept({0, 1, 0, 2, 0, 3});
  const std::string bytes = m.Encode();
  ASSERT_EQ(bytes.size(), kClassicMapSize);
  // Six entries of two bytes, low byte first: 1, 1, 2, 2, 3, 3. Entry 6 is already past the old
  // highest number 5.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\x01\x00\x01\x00\x02\x00\x02\x00\x03\x00\x03\x00", 12));
  EXPECT_EQ(bytes.substr(1998), std::string("\x03\x00", 2));
  for (auto [old, want] : {std::pair{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3},
                           {1000, 3}, {5000, 3}, {-4, 0}}) {
    SCOPED_TRACE(old);
    EXPECT_EQ(m.Map(old), want);
  }
  // Nothing kept below: 0.
  EXPECT_EQ(RenumberMap::FromKept({0, 0, 1}).Map(1), 0);
}

TEST(RenumberMapTest, LargerFormKeepsTheClassicPrefix) {
  // 30,000 old messages, every third removed.
  std::vector<int32_t> kept(30001, 0);
  int32_t n = 0;
  // Two of every three numbers stay, so n ends at 20000, which is also the last entry.
  for (int32_t old = 1; old <= 30000; ++old)
    if (old % 3 != 0) kept[old] = ++n;
  RenumberMap m = RenumberMap::FromKept(kept);
  const std::string bytes = m.Encode();
  ASSERT_EQ(bytes.size(), 2u * 30001);
  EXPECT_EQ(m.Map(29999), kept[29999]);
  EXPECT_EQ(m.Map(30000), kept[29999]);
  EXPECT_EQ(m.Map(32767), n);
  // An old reader of the classic map reads its 2000 bytes and gets the same.
  Result<RenumberMap> classic = RenumberMap::Decode(bytes.substr(0, kClassicMapSize));
  ASSERT_TRUE(classic.ok());
  for (int32_t p = 1; p <= 1000; ++p) ASSERT_EQ(classic->Map(p), m.Map(p)) << p;
  Result<RenumberMap> back = RenumberMap::Decode(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->entries(), m.entries());
}

TEST(RenumberMapTest, MalformedFilesAreCorruption) {
  // 1998 is even but one entry short; 2001 is long enough but odd, so each size rule is tested
  // alone.
  for (size_t size : {0u, 2u, 1998u, 2001u}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(RenumberMap::Decode(std::string(size, '\0')).status().IsCorruption());
  }
}

}  // namespace
}  // namespace kite::msgbase
