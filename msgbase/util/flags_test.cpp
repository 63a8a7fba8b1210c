#include "msgbase/util/flags.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "msgbase/util/screen.h"
#include "msgbase/util/sharing.h"
#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

TEST(FlagsTest, MaskIsTwoShiftedByN) {
  EXPECT_TRUE(TestFlag(6, 0));
  EXPECT_TRUE(TestFlag(6, 1));
  EXPECT_FALSE(TestFlag(1, 0));
  EXPECT_FALSE(TestFlag(6, 2));
  uint16_t w = 0;
  SetFlag(w, 0);
  EXPECT_EQ(w, 2);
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
  ClearFlag(b, 6);
  EXPECT_EQ(b, 0x7F);
  static_assert(TestFlag(uint16_t{4}, 1));
}

TEST(SharingTest, LockRegionReturnsDosStyleCodes) {
  platform::MemFileSystem fs;
  auto a = fs.Open("USERS.KT3", platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  auto b = fs.Open("USERS.KT3", platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(LockRegion(**a, 793, 793), kLockOk);
  EXPECT_EQ(LockRegion(**b, 800, 1), kLockViolation);
  EXPECT_EQ(LockRegion(**b, 0, 793), kLockOk);
  EXPECT_EQ(UnlockRegion(**a, 793, 793), kLockOk);
  EXPECT_EQ(LockRegion(**b, 800, 1), kLockOk);
  EXPECT_EQ(LockRegion(**b, ~uint64_t{0}, 5), kLockInvalid);
  EXPECT_EQ(LockRegion(**b, 5000, 0), kLockInvalid);
  EXPECT_EQ(LockRegion(**a, 5000, 1), kLockOk);  // the refused one took nothing
  EXPECT_EQ(LockCode(Status::IOError("lock", 5)), kLockAccessDenied);
}

TEST(ScreenSaveTest, RestoreBringsBackCellsAndCursor) {
  platform::ScreenBuffer screen;
  screen.Write("menu line\r\n> ");
  SavedScreen saved = SaveScreen(screen);
  screen.ClearWindow();
  screen.Write("door output");
  RestoreScreen(screen, saved);
  EXPECT_EQ(screen.RowText(1).substr(0, 9), "menu line");
  EXPECT_EQ(screen.cursor_x(), 3);
  EXPECT_EQ(screen.cursor_y(), 2);
}

}  // namespace
}  // namespace kite::msgbase
