/*
 * Checks the ranking commands against user files of known content, comparing the text sent to the
 * caller's line, the marks stored in user records and the minutes granted. Most of the larger
 * cases share a generated file of 5,000 users whose counters follow from the record number, so an
 * expected place can be worked out by hand. A test fills the user file first, then puts a caller
 * on line from a stored record, runs the command and takes the output. Taking the output also
 * empties it, so each later comparison sees just what came after the previous one.
 */
#include "host/users/rankings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "host/users/logon_session_fixture.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

class RankingsTest : public LogonSessionTest {
 protected:
  // The base fixture must run first because it supplies the session used here. Page pause is
  // turned off so that long screens come out whole for the exact comparisons.
  void SetUp() override {
    LogonSessionTest::SetUp();
    s_->io().SetPagePause(false);
  }
  // Copies the stored record into the session, so a test must add its users before this call.
  // Later edits to s_->user change the session's copy and leave the file as it was.
  void OnLineAs(uint32_t number) {
    s_->user = Stored(number);
    s_->user_number = number;
    s_->logged_on = true;
  }
  // 5,000 users "USER 0001".. with ties at the top of the uploads and posts,
  // total minutes above 65,535 and every 500th user locked out.
  void FillBigUserFile() {
    for (uint32_t i = 1; i <= 5000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "USER %04u", i);
      UserRecord u;
      u.name = name;
      // Records 500, 1000 and so on to 5000 get level 0, ten in all, which leaves the 4,990 users
      // that the own-ranking and profile screens count.
      u.access_level = i % 500 == 0 ? 0 : 100;
      u.logons = static_cast<uint16_t>(i % 100);
      u.upload_kbytes = static_cast<uint16_t>(i <= 8 ? 60000 : i % 1000);
      // Records 10 and 5000 tie at 100000, a value that does not fit in 16 bits. The others follow
      // i * 15, so record 4999 has 74985 and comes next.
      u.total_minutes = i == 10 || i == 5000 ? 100000 : i * 15;
      u.posts = static_cast<uint16_t>(i % 250);
      u.age = static_cast<uint8_t>(6 + i % 114);
      u.sex = i % 3 == 0 ? 1 : 0;
      // The returned record number must equal i, since the tests look users up by number. A failed
      // ASSERT leaves this helper but not the test that called it.
      ASSERT_EQ(AddUser(u), i);
    }
  }
  // Lays a line out in fixed columns: the name fills 0 to 28, the description 29 to 73, and the
  // minutes start at 74. Both resize calls also cut, so longer text cannot push the next field out
  // of place.
  std::string BonusLine(const std::string& name, const std::string& what, const std::string& min) {
    std::string l = name;
    l.resize(29, ' ');
    l += what;
    l.resize(74, ' ');
    return l + min;
  }
};

// User 5000 is locked out (level 0) and still takes row 2, so this list does not drop such users,
// while the own rankings below do.
TEST_F(RankingsTest, TopTenCallersOfFiveThousandUsers) {
  FillBigUserFile();
  OnLineAs(2501);
  TopCallers(*s_);
  EXPECT_EQ(line_.TakeOutput(),
            "\r\n"
            "Top ten callers (by total time)\r\n"
            "\r\n"
            " 1. User 0010                100000 minutes used. (10 calls)\r\n"
            " 2. User 5000                100000 minutes used. (0 calls)\r\n"
            " 3. User 4999                74985 minutes used. (99 calls)\r\n"
            " 4. User 4998                74970 minutes used. (98 calls)\r\n"
            " 5. User 4997                74955 minutes used. (97 calls)\r\n"
            " 6. User 4996                74940 minutes used. (96 calls)\r\n"
            " 7. User 4995                74925 minutes used. (95 calls)\r\n"
            " 8. User 4994                74910 minutes used. (94 calls)\r\n"
            " 9. User 4993                74895 minutes used. (93 calls)\r\n"
            "10. User 4992                74880 minutes used. (92 calls)\r\n"
            "\r\n");
  // Ties keep file order: eight users share the top upload count.
  TopUploaders(*s_);
  // After the eight users at 60000 the best remaining value is i % 1000 = 999, first reached by
  // record 999 and then by 1999.
  const std::string up = line_.TakeOutput();
  EXPECT_THAT(up, HasSubstr(" 8. User 0008                60000 kilobytes uploaded.\r\n"
                            " 9. User 0999                999 kilobytes uploaded.\r\n"
                            "10. User 1999                999 kilobytes uploaded.\r\n"));
}

// Record 2501 has 501 kbytes. Remainders 502 to 999 occur five times each, 2,490 users, and with
// the eight at 60000 that is 2,498 above it, so place 2499. For total time, 2,500 records are
// higher but five of them are locked out, which gives place 2496.
TEST_F(RankingsTest, OwnRankingsAmongFiveThousandUsers) {
  FillBigUserFile();
  OnLineAs(2501);
  OwnRankings(*s_);
  EXPECT_EQ(line_.TakeOutput(),
            "\r\n"
            "Your rankings compared to total user base\r\n"
            "\r\n"
            "Kilobytes downloaded:   1 (0 kbytes)\r\n"
            "  Kilobytes uploaded: 2499 (501 kbytes)\r\n"
            "       Time in doors:   1 (0 minutes)\r\n"
            "     Messages posted: 4961 (1 messages)\r\n"
            "       Messages read:   1 (0 messages)\r\n"
            "Total time on system: 2496 (37515 minutes)\r\n"
            "\r\n"
            "  Statistics are based on a total of 4990 users. The rankings\r\n"
            "are based on a system where one (1) is the highest obtainable ranking\r\n"
            "(most of particular item of all users).\r\n"
            "\r\n");
}

// With no users the lists still print ten numbered rows, and the profiles must show 0% instead of
// dividing by a total of zero.
TEST_F(RankingsTest, EmptyUserFileGivesNumberedRowsWithoutNames) {
  OnLineAs(0);
  s_->user.name = "NOBODY HERE";
  TopPosters(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr(" 1. \r\n"));
  EXPECT_THAT(out, HasSubstr("10. \r\n"));
  AgeProfile(*s_);
  SexProfile(*s_);
  const std::string profiles = line_.TakeOutput();
  EXPECT_THAT(profiles, HasSubstr("Under 10: 0,  0%\r\n"));
  EXPECT_THAT(profiles, HasSubstr("Statisticas are based on a survey of 0 users."));
  EXPECT_THAT(profiles, HasSubstr("  Male users : 0,  0%\r\n"));
}

TEST_F(RankingsTest, AgeAndSexProfilesCountOnlyUsersWhoAreNotLockedOut) {
  FillBigUserFile();
  OnLineAs(1);
  AgeProfile(*s_);
  SexProfile(*s_);
  const std::string out = line_.TakeOutput();
  // Ages 6 + i % 114 over 4,990 users: 5 of every 114 are under 11.
  EXPECT_THAT(out, HasSubstr("Statisticas are based on a survey of 4990 users."));
  // Of 5,000 records 1,666 are multiples of 3 and get sex 1. Three of those (1500, 3000, 4500) are
  // locked out, leaving 1,663 women and 3,327 men.
  EXPECT_THAT(out, HasSubstr("  Male users : 3327,  67%\r\n"));
  EXPECT_THAT(out, HasSubstr("Female users : 1663,  33%\r\n"));
}

TEST_F(RankingsTest, CalcTopMarksTiesWritesOnlyChangesAndClearsSwitchedOffRankings) {
  FillBigUserFile();
  s_->control.config.top_upload_time = 10;
  s_->control.config.top_post_time = 5;
  s_->control.config.top_caller_time = 0;  // switched off: nobody is marked
  s_->caller_log.reset();
  EXPECT_EQ(CalcTopUsers(*s_), 0);
  std::string out = line_.TakeOutput();
  // Eight users tie at the top with TOPXUPLOADER 7: all are place 1.
  EXPECT_THAT(out, HasSubstr("User 0008 is a top uploader\r\n"));
  // User 9 has just 9 kbytes. Users with 999 kbytes come behind the eight tied leaders at place 9,
  // outside the top 7.
  EXPECT_THAT(out, Not(HasSubstr("User 0009 is a top uploader")));
  EXPECT_THAT(out, HasSubstr("User 4999 is a top poster\r\n"));  // 20 tie at 249 posts
  EXPECT_THAT(out, Not(HasSubstr("top caller")));
  EXPECT_EQ(Stored(8).flags, msgbase::kUserTopUploader);
  EXPECT_EQ(Stored(249).flags, msgbase::kUserTopPoster);
  // User 10 shares the highest total time, so a mark here would mean that the switched-off caller
  // ranking was still applied.
  EXPECT_EQ(Stored(10).flags, 0);

  // The write count is taken after the first run, so the second run shows that marks already in
  // place cause no write.
  const int64_t writes = fs_.write_count();
  EXPECT_EQ(CalcTopUsers(*s_), 0);
  EXPECT_EQ(fs_.write_count(), writes);  // nothing changed, nothing written

  s_->control.config.top_upload_time = 0;
  EXPECT_EQ(CalcTopUsers(*s_), 0);
  // Just the eight uploader marks are cleared. The poster marks are still right, so their records
  // must not be written again.
  EXPECT_EQ(fs_.write_count(), writes + 8);
  EXPECT_EQ(Stored(8).flags, 0);
}

// An unreadable record makes the exit code 1, but the pass must still mark the users it could
// read.
TEST_F(RankingsTest, CalcTopReportsARecordThatCannotBeReadAndGoesOn) {
  AddSysopAndJohn();
  s_->control.config.top_caller_time = 5;
  fs_.FailReadAfter(2);  // record 2 of the pass
  EXPECT_EQ(CalcTopUsers(*s_), 1);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("\aUser record 2 cannot be read"));
  EXPECT_THAT(out, HasSubstr("Board Keeper is a top caller"));
}

TEST_F(RankingsTest, PlacesShareTiesAndCountOnlyGreaterValues) {
  // Each 5 has two greater values and takes place 3, and the 0 has four and takes place 5. Place 2
  // stays empty because the two 9s share place 1.
  EXPECT_EQ(Places({5, 9, 5, 0, 9}), (std::vector<uint64_t>{3, 1, 3, 5, 1}));
  EXPECT_EQ(Places({4'000'000'000ull, 70'000}), (std::vector<uint64_t>{1, 2}));
  EXPECT_TRUE(Places({}).empty());
}

TEST_F(RankingsTest, BonusesAreCappedAndAddedToTheDaysTime) {
  AddSysopAndJohn();
  OnLineAs(2);
  // Three marks at 30 minutes would give 90, and the limit of 60 must cut the sum, not the single
  // lines, which still show 30 each.
  s_->user.flags = msgbase::kUserTopUploader | msgbase::kUserTopCaller | msgbase::kUserTopPoster;
  HostConfig& c = s_->control.config;
  c.top_upload_time = c.top_caller_time = c.top_post_time = 30;
  c.max_top_time = 60;
  TimeBonuses(*s_);
  EXPECT_EQ(line_.TakeOutput(),
            "Time Bonuses:\r\n"
            " 30 mins: Top 7 uploader.\r\n"
            " 30 mins: Top 7 caller.\r\n"
            " 30 mins: Top 7 message poster.\r\n"
            "\r\n"
            "Since the maximum extra time credits available for posting/uploading/calling\r\n"
            "is 60 minutes, your extra time has been lowered to\r\n"
            "60 minutes. This bbs and it's sysop wishes to thank \r\n"
            "you for your excessive support of this bbs.\r\n"
            "\r\n");
  EXPECT_EQ(s_->io().time_adjust(), 60);
}

TEST_F(RankingsTest, TimeBonusFileGrantsOnlyFullLinesOfTheCaller) {
  AddSysopAndJohn();
  OnLineAs(2);
  // The caller is John Smith, and names must match in any case. The second line stops at 74
  // characters, one short of usable, and the third belongs to another user, so 5 + 12 = 17 minutes
  // remain.
  const std::string text = BonusLine("John Smith", "Helped with the move", "5") + "\r\n" +
                           BonusLine("JOHN SMITH", "Too short", "") + "\r\n" +  // 74 characters
                           BonusLine("BOARD KEEPER", "Not him", "9") + "\r\n" +
                           BonusLine("john smith", "Bug report", "12") + "\r\n";
  ASSERT_TRUE(fs_.WriteFile(kTimeBonusFile, text).ok());
  TimeBonuses(*s_);
  EXPECT_EQ(line_.TakeOutput(),
            "Time Bonuses:\r\n"
            "  5 mins: Helped with the move.\r\n"
            " 12 mins: Bug report.\r\n"
            "\r\n");
  EXPECT_EQ(s_->io().time_adjust(), 17);
  ShowTimeBonusText(*s_);
  EXPECT_EQ(line_.TakeOutput(),
            "Time Bonuses:\r\n"
            "  5 Min: Helped with the move\r\n"
            " 12 Min: Bug report\r\n"
            "\r\n");
  EXPECT_EQ(s_->io().time_adjust(), 17);  // 164 grants nothing
  // Without the file and without marks the logon command must print nothing, not even its heading.
  ASSERT_TRUE(fs_.Remove(kTimeBonusFile).ok());
  TimeBonuses(*s_);
  EXPECT_EQ(line_.TakeOutput(), "");
  // The caller's own key says so instead of printing an empty line.
  ShowTimeBonusText(*s_);
  EXPECT_EQ(line_.TakeOutput(), "You have no time bonuses.\r\n\r\n");
}

}  // namespace
}  // namespace kite::host
