/*
 * Opens one file twice and checks the codes as the two handles compete for byte ranges. The order
 * matters, because each call meets the locks left by earlier ones.
 */
#include "msgbase/util/sharing.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

TEST(SharingTest, LockRegionReturnsDosStyleCodes) {
  platform::MemFileSystem fs;
  auto a = fs.Open("USERS.KT3", platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  auto b = fs.Open("USERS.KT3", platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(LockRegion(**a, 793, 793), kLockOk);
  // Handle a holds bytes 793 to 1585, and 800 lies among them.
  EXPECT_EQ(LockRegion(**b, 800, 1), kLockViolation);
  // This range ends at byte 792, so it only touches a's range.
  EXPECT_EQ(LockRegion(**b, 0, 793), kLockOk);
  EXPECT_EQ(UnlockRegion(**a, 793, 793), kLockOk);
  EXPECT_EQ(LockRegion(**b, 800, 1), kLockOk);
  // The offset is the largest 64-bit value, so adding the length would overflow.
  EXPECT_EQ(LockRegion(**b, ~uint64_t{0}, 5), kLockInvalid);
  EXPECT_EQ(LockRegion(**b, 5000, 0), kLockInvalid);
  EXPECT_EQ(LockRegion(**a, 5000, 1), kLockOk);  // the refused one took nothing
  EXPECT_EQ(LockCode(Status::IOError("lock", 5)), kLockAccessDenied);
}

}  // namespace
}  // namespace kite::msgbase
