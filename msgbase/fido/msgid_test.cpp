/*
 * Runs the serial counter and the control-line text functions against an in-memory file system, so
 * that a held lock and a failing disk can be played out in one process. The serial tests are
 * chains of calls on one file: each expected number depends on what the calls before it stored, so
 * their steps cannot be reordered. The other tests compare text and need no file.
 */
#include "msgbase/fido/msgid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/records/file_locks.h"
#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

using platform::MemFileSystem;

TEST(MsgidSerialTest, GrowsWithinASecondAndAcrossAClockPutBack) {
  MemFileSystem fs;
  struct Step {
    const char* name;
    uint32_t clock;
    uint32_t want;
  } const kSteps[] = {
      {"no file yet: the clock", 1000, 1000},
      {"same second: one past the last", 1000, 1001},
      {"again", 1000, 1002},
      {"clock put back: still growing", 900, 1003},
      {"clock ahead: the clock", 5000, 5000},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.name);
    Result<uint32_t> serial = NextMsgidSerial(fs, kMsgidSerialFile, step.clock);
    ASSERT_TRUE(serial.ok()) << serial.status().ToString();
    EXPECT_EQ(*serial, step.want);
  }
  // The file holds the last one, little-endian, for the next process.
  EXPECT_EQ(*fs.ReadFile(kMsgidSerialFile), std::string("\x88\x13\x00\x00", 4));
}

TEST(MsgidSerialTest, AShortFileStartsFromTheClockAndALockedOneIsNotTaken) {
  MemFileSystem fs;
  ASSERT_TRUE(fs.WriteFile(kMsgidSerialFile, "\x07").ok());
  EXPECT_EQ(*NextMsgidSerial(fs, kMsgidSerialFile, 42), 42u);
  // Another writer holds the file: no serial is handed out twice.
  auto other = fs.Open(kMsgidSerialFile, platform::Access::kReadWrite,
                       platform::Create::kOpenExisting);
  ASSERT_TRUE(other.ok());
  RangeLock held(**other, kWholeFileLockByte, 1);
  ASSERT_TRUE(held.status().ok());
  EXPECT_FALSE(NextMsgidSerial(fs, kMsgidSerialFile, 43).ok());
  ASSERT_TRUE(held.Release().ok());
  // The refused call stored nothing: the last serial is still 42, so clock 43 is taken as it is
  // and not raised to 44.
  EXPECT_EQ(*NextMsgidSerial(fs, kMsgidSerialFile, 43), 43u);
  // A failed write is an error, not a serial.
  fs.FailAfter(1, MemFileSystem::Fault::kIo);
  EXPECT_FALSE(NextMsgidSerial(fs, kMsgidSerialFile, 44).ok());
}

TEST(MsgidLineTest, AddressWithPointOnlyWhenThereIsOneAndEightHexDigits) {
  // The initialisers run net, node, zone, point, so {250, 17, 2, 0} prints as 2:250/17; the six
  // digits of 0xA1B2C3 are padded to eight.
  EXPECT_EQ(MsgidLine(FtnAddress{250, 17, 2, 0}, 0xA1B2C3), "\x01MSGID: 2:250/17 00a1b2c3");
  EXPECT_EQ(MsgidLine(FtnAddress{250, 17, 2, 4}, 0xDEADBEEF), "\x01MSGID: 2:250/17.4 deadbeef");
  EXPECT_EQ(ClockSerial(platform::DateTime{2026, 12, 25, 9, 0, 0}), 1798189200u);
}

TEST(KludgeValueTest, FindsTheFirstControlLineOfTheName) {
  // The first line has the name but no leading \x01, and the last is the second of its name:
  // neither may be returned.
  const std::vector<std::string> lines = {"MSGID: not a kludge", "\x01INTL 1:2/3 2:250/17\r",
                                          "\x01MSGID:  2:250/17 0000002a \r",
                                          "\x01MSGID: 9:9/9 ffffffff"};
  EXPECT_EQ(KludgeValue(lines, "MSGID:"), "2:250/17 0000002a");
  EXPECT_EQ(KludgeValue(lines, "INTL"), "1:2/3 2:250/17");
  EXPECT_EQ(KludgeValue(lines, "REPLY:"), "");
}

}  // namespace
}  // namespace kite::msgbase
