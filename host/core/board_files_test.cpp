/*
 * Checks the board's user, node, caller-log and daily-statistics files against an in-memory file
 * system, so that file sizes, record numbers and write faults can be tested exactly. Objects
 * opened in one fixture test share that store, which lets a test reopen a file and see what an
 * earlier object left. Deleting old users and packing are tested as two steps in order: the first
 * only locks records out, the second drops them.
 */
#include "host/core/board_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/mem_file_system.h"

namespace kite::host {
namespace {

using platform::DateTime;
using platform::MemFileSystem;

DateTime At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  DateTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

UserRecord User(const std::string& name, uint8_t level, const std::string& last_call) {
  UserRecord u;
  u.name = name;
  u.access_level = level;
  u.last_call_date = last_call;
  return u;
}

TEST(DateTextTest, StampIsNineteenCharactersWithoutANul) {
  // No NUL: the caller log is a text file.
  EXPECT_EQ(TimeStamp(At(1991, 3, 5, 14, 3, 9)), "05 Mar 91  14:03:09");
  EXPECT_EQ(TimeStamp(At(2026, 12, 22, 0, 0, 0)), "22 Dec 26  00:00:00");
}

class BoardFilesTest : public ::testing::Test {
 protected:
  MemFileSystem fs_;
};

TEST_F(BoardFilesTest, NewInstallationAndFindUser) {
  auto users = UserFile::Open(fs_, "K:\\USERS.KT3");
  ASSERT_TRUE(users.ok()) << users.status().ToString();
  // The inner star reaches the file object held by the Open result, the outer one unpacks what
  // Count returned. A new file already holds the placeholder as record 0, so the first real user
  // gets number 1.
  EXPECT_EQ(*(*users)->Count(), 1u);
  EXPECT_EQ((*users)->Read(0)->name, "Nobody");
  auto nodes = NodeFile::Open(fs_);
  ASSERT_TRUE(nodes.ok());
  EXPECT_EQ(fs_.ReadFile("NODES.KT3")->size(), 51u * 417u);
  EXPECT_FALSE(*(*nodes)->AnyInUse());

  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(*(*users)->Append(User("User " + std::to_string(i), 50, "010126")),
              static_cast<uint32_t>(i));
  }
  (*users)->Append(User("User 7", 99, "010126"));  // a later namesake never wins
  int dots = 0;
  UserRecord found;
  EXPECT_EQ(*(*users)->FindUser(
                "User 27", [&] { ++dots; }, &found),
            27u);
  EXPECT_EQ(found.name, "User 27");
  // Records 0 to 27 make 28, and 28 / 4 = 7; a scan from 0 through all 32 would give 8.
  EXPECT_EQ(dots, 7);  // 32 records: one dot every 4
  EXPECT_EQ(*(*users)->FindUser("User 7", nullptr, &found), 7u);
  EXPECT_EQ(found.access_level, 50);
  EXPECT_EQ(*(*users)->FindUser("Nobody", nullptr, nullptr), 0u);
  // FindUser gives 0 for no match as well as for the placeholder, so 0 means no real user.
  EXPECT_EQ(*(*users)->FindUser("user 7", nullptr, nullptr), 0u);  // exact match only

  // Reopening neither adds a placeholder nor node records.
  auto again = UserFile::Open(fs_, "k:\\users.kt3");
  EXPECT_EQ(*(*again)->Count(), 32u);
  ASSERT_TRUE(NodeFile::Open(fs_).ok());
  EXPECT_EQ(fs_.ReadFile("NODES.KT3")->size(), 51u * 417u);
}

TEST_F(BoardFilesTest, ShortNodeFileIsCompletedAndRecordsKept) {
  auto nodes = NodeFile::Open(fs_);
  NodeRecord n;
  n.in_use = true;
  n.user_name = "Caller";
  ASSERT_TRUE((*nodes)->Write(n, 3).ok());
  EXPECT_TRUE(*(*nodes)->AnyInUse());
  // Cuts the file to records 0 to 9, so record 3 survives and Open has to add 41 to reach 51.
  ASSERT_TRUE(fs_.TruncateTo("NODES.KT3", 10 * 417).ok());
  auto reopened = NodeFile::Open(fs_);
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(fs_.ReadFile("NODES.KT3")->size(), 51u * 417u);
  EXPECT_EQ((*reopened)->Read(3)->user_name, "Caller");
}

TEST_F(BoardFilesTest, CallerLogCreatedOnceThenAppended) {
  bool created = false;
  {
    // The inner block closes this log before the second Open, which must set created back to false
    // and write after the existing lines.
    auto log = CallerLog::Open(fs_, 2, &created);
    ASSERT_TRUE(log.ok());
    EXPECT_TRUE(created);
    (*log)->LogLine("Jo logged on x");
  }
  auto log = CallerLog::Open(fs_, 2, &created);
  EXPECT_FALSE(created);
  (*log)->LogLine("   logged off on y");
  EXPECT_EQ(*fs_.ReadFile("CALLERS2.KT3"),
            "Callers file created\r\nJo logged on x\r\n   logged off on y\r\n");
}

TEST_F(BoardFilesTest, AnalyzerTodaySumAndAverage) {
  bool created = false;
  auto an = AnalyzerFile::Open(fs_, 1, &created);
  ASSERT_TRUE(an.ok());
  EXPECT_TRUE(created);
  EXPECT_EQ(fs_.ReadFile("ANALIZE1.KT3")->size(), 2889u);

  auto d1 = (*an)->LoadToday("122026");  // the first call of the day appends
  ASSERT_TRUE(d1.ok());
  // A fresh file already has one record of 2889 bytes and today's is the second. The first is not
  // counted as a day in the sums below.
  EXPECT_EQ(fs_.ReadFile("ANALIZE1.KT3")->size(), 2u * 2889u);
  d1->logons = 3;
  d1->minutes_used = 40;
  ASSERT_TRUE((*an)->SaveToday(*d1).ok());
  auto again = (*an)->LoadToday("122026");  // the second call finds it
  EXPECT_EQ(again->logons, 3);
  EXPECT_EQ(fs_.ReadFile("ANALIZE1.KT3")->size(), 2u * 2889u);

  DayStatsRecord d2;
  d2.date = "122126";
  d2.logons = 4;
  d2.minutes_used = 21;
  ASSERT_TRUE((*an)->SaveToday(d2).ok());  // no record of its date: appended
  DayStatsRecord d3;
  d3.date = "122226";
  d3.logons = 100;
  ASSERT_TRUE((*an)->SaveToday(d3).ok());

  auto all = (*an)->SumDays("", "");
  EXPECT_EQ(all->days, 3);
  EXPECT_EQ(all->total.logons, 107);
  // The third argument names a day to leave out: without 122226 the minutes are 40 + 21 = 61.
  auto without_today = (*an)->SumDays("", "", "122226");
  EXPECT_EQ(without_today->days, 2);
  EXPECT_EQ(without_today->total.minutes_used, 61);
  auto range = (*an)->SumDays("122126", "122126");
  EXPECT_EQ(range->days, 1);
  EXPECT_EQ(range->total.logons, 4);
  auto avg = (*an)->AverageDays("", "", "122226");
  // Averages are whole numbers rounded down: 61 / 2 gives 30 and 7 / 2 gives 3.
  EXPECT_EQ(avg->total.minutes_used, 30);
  EXPECT_EQ(avg->total.logons, 3);
}

TEST(MinutesByHourTest, Cases) {
  struct Case {
    const char* name;
    int from_h, from_m, to_h, to_m;
    std::vector<std::pair<int, int>> before;  // hour, minutes already marked
    std::vector<std::pair<int, int>> want;
  };
  const Case kCases[] = {
      {"past midnight ends at 23:59", 23, 50, 0, 10, {}, {{23, 9}, {0, 0}}},
      {"spans an hour", 10, 55, 11, 5, {}, {{10, 5}, {11, 5}}},
      {"overlap counted once", 10, 0, 10, 30, {{10, 20}}, {{10, 30}}},
      {"earlier calls kept", 9, 0, 9, 10, {{10, 20}}, {{9, 10}, {10, 20}}},
      {"no whole minute", 8, 5, 8, 5, {}, {{8, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DayStatsRecord r;
    for (auto [h, m] : c.before) r.minutes_by_hour[h] = m;
    // Both times carry the same date, so a call past midnight shows only by its end being earlier
    // than its start. From 23:50 to 0:10 hour 23 gets nine minutes and hour 0 none. In the overlap
    // case 20 minutes already marked and a call of 30 give 30, not 50.
    MergeMinutesByHour(At(2026, 1, 1, c.from_h, c.from_m), At(2026, 1, 1, c.to_h, c.to_m), &r);
    for (auto [h, m] : c.want) EXPECT_EQ(r.minutes_by_hour[h], m) << "hour " << h;
  }
}

TEST_F(BoardFilesTest, DeleteByDateThenPack) {
  auto users = UserFile::Open(fs_, "USERS.KT3");
  // Today 1 March 2000: 61 days back is 31 December 1999 (2000 is a leap year).
  (*users)->Append(User("Sysop", 255, "010190"));  // record 1: never locked out
  (*users)->Append(User("Old", 50, "123199"));     // 61 days
  (*users)->Append(User("Recent", 50, "010100"));  // 60 days: kept
  (*users)->Append(User("Leap", 50, "022900"));    // yesterday
  (*users)->Append(User("Locked", 0, "030100"));   // already locked out
  std::vector<std::string> said;
  auto say = [&](const std::string& s) { said.push_back(s); };
  // Deleting sets the access level to 0 and leaves the record in place, so record numbers hold
  // until the pack. 1 January is 31 + 29 = 60 days back, which is not over the limit.
  ASSERT_TRUE(DeleteUsersByDate(**users, At(2000, 3, 1), 60, say).ok());
  EXPECT_EQ(said, (std::vector<std::string>{"Deleting users by DATE.", "  Old 123199"}));
  EXPECT_EQ((*users)->Read(1)->access_level, 255);
  EXPECT_EQ((*users)->Read(2)->access_level, 0);
  EXPECT_EQ((*users)->Read(3)->access_level, 50);

  auto nodes = NodeFile::Open(fs_);
  NodeRecord busy;
  busy.in_use = true;
  (*nodes)->Write(busy, 4);
  said.clear();
  // One node in use is enough to refuse the pack, and all 6 records stay.
  EXPECT_TRUE(PackUserFile(fs_, "USERS.KT3", **nodes, say).IsBusy());
  EXPECT_EQ(fs_.ReadFile("USERS.KT3")->size(), 6u * 793u);
  (*nodes)->Write(NodeRecord{}, 4);

  said.clear();
  users->reset();
  ASSERT_TRUE(PackUserFile(fs_, "USERS.KT3", **nodes, say).ok());
  EXPECT_EQ(said, (std::vector<std::string>{"Packing User File.", "  Old removed from file.",
                                            "  Locked removed from file."}));
  EXPECT_EQ(fs_.ReadFile("USERS.BAK")->size(), 6u * 793u);
  auto packed = UserFile::Open(fs_, "USERS.KT3");
  // Packing closes the gaps and keeps the order, so numbers change: Recent moves from 3 to 2 and
  // Leap from 4 to 3.
  ASSERT_EQ(*(*packed)->Count(), 4u);
  EXPECT_EQ((*packed)->Read(0)->name, "Nobody");
  EXPECT_EQ((*packed)->Read(1)->name, "Sysop");
  EXPECT_EQ((*packed)->Read(2)->name, "Recent");
  EXPECT_EQ((*packed)->Read(3)->name, "Leap");
}

TEST_F(BoardFilesTest, PackInterruptedByAFailedWriteLeavesTheOldFile) {
  {
    auto users = UserFile::Open(fs_, "USERS.KT3");
    for (int i = 0; i < 5; ++i) (*users)->Append(User("U" + std::to_string(i), 0, "010126"));
  }
  auto nodes = NodeFile::Open(fs_);
  const std::string before = *fs_.ReadFile("USERS.KT3");
  auto say = [](const std::string&) {};
  // Moves the write fault later on each pass until a pack gets through. A failed pass must leave
  // the file byte for byte as it was, so the next one starts from the same six records.
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    fs_.FailAfter(n, MemFileSystem::Fault::kShortWrite);
    Status s = PackUserFile(fs_, "USERS.KT3", **nodes, say);
    fs_.ClearFault();
    const std::string after = *fs_.ReadFile("USERS.KT3");
    if (s.ok()) {
      // All five users have level 0, so even record 1 goes: the deletion by date spares it, the
      // pack does not.
      EXPECT_EQ(after.size(), 793u);  // only the placeholder left
      break;
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace kite::host
