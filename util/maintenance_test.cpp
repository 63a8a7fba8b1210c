// PACK, PACKALL, KILLOLD, CHECKMESSAGES, LINKREPLIES, AREASTATS and the run lock.
#include <gtest/gtest.h>

#include "msgbase/util/dates.h"
#include "msgbase/vx/renumber_map.h"
#include "util/himark.h"
#include "util/message_age.h"
#include "util/run_lock.h"
#include "util/testing/util_fixture.h"
#include "util/verb.h"

namespace kite::util {
namespace {

// Run output starts with this, and Output() gives the latest run only, so exact comparisons below
// put it in front.
constexpr const char* kBanner = "VX-Util\nBy Larkspur\n\n";

class MaintenanceTest : public testing::UtilFixture {
 public:
  // Fixes today at 25 Dec 2026, 06:00. The expected ages and kept lists below are worked out from
  // this day, so moving it changes which messages count as old.
  MaintenanceTest() {
    platform::DateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 25;
    t.hour = 6;
    clock_.Set(t);
  }
  int PostDated(const std::string& tag, const std::string& subject, const std::string& date,
                const std::string& text = "Text\r") {
    return PostAs(tag, "Ann", subject, date, text);
  }
  // Walks the numbers from 1 to the highest, deleted records included, so a deleted message keeps
  // its place in the list until a pack removes it; the failed-write test sees S3 there as an empty
  // subject.
  std::vector<std::string> Subjects(const std::string& tag) {
    std::vector<std::string> out;
    for (int n = 1, top = Highest(tag); n <= top; ++n) out.push_back(Record(tag, n).subject);
    return out;
  }
  void Use(const std::string& areas) { ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", areas).ok()); }
};

TEST(MessageAgeTest, YearsAcross2000AndTheBoardsThreeDigitYears) {
  auto day = [](int y, int m, int d) { return std::optional<int>(msgbase::DayNumber(y, m, d)); };
  EXPECT_EQ(MessageDayNumber("01 Jan 95  10:00:00"), day(1995, 1, 1));
  EXPECT_EQ(MessageDayNumber("15 Jun 19  10:00:00"), day(2019, 6, 15));
  EXPECT_EQ(MessageDayNumber("29 Feb 24  00:00:00"), day(2024, 2, 29));
  EXPECT_EQ(MessageDayNumber("10 Dec 126 10:00:00"), day(2026, 12, 10));
  EXPECT_EQ(MessageDayNumber("Thu 05 Feb 26 09:00"), day(2026, 2, 5));
  EXPECT_EQ(MessageDayNumber("05 FEB 2026"), day(2026, 2, 5));
  // February 2026 has 28 days, so 31 Feb lands on 3 March; the day no longer matches and the date
  // is refused.
  EXPECT_EQ(MessageDayNumber("31 Feb 26  00:00:00"), std::nullopt);
  EXPECT_EQ(MessageDayNumber("01 Foo 26  00:00:00"), std::nullopt);
  EXPECT_EQ(MessageDayNumber(""), std::nullopt);
  platform::DateTime today;
  today.year = 2026;
  today.month = 3;
  today.day = 1;
  // 2024 has 29 February: 1 March 2025 is 365 days before 1 March 2026.
  EXPECT_FALSE(IsOlderThan("01 Mar 25", 365, today));
  // This is 366 days, one past the limit; a message exactly as old as the limit stays.
  EXPECT_TRUE(IsOlderThan("28 Feb 25", 365, today));
  EXPECT_FALSE(IsOlderThan("01 Jan 27", 0, today));  // the future is not old
  EXPECT_FALSE(IsOlderThan("garbage", 0, today));
}

// Message 2 is deleted by the verb and 4 through VxBase; both only flag their record, so PACK
// still finds 5 messages. The survivors 1, 3 and 5 become 1, 2 and 3.
TEST_F(MaintenanceTest, PackRemovesDeletedRenumbersAndWritesTheMap) {
  for (int i = 1; i <= 5; ++i) PostDated("GENERAL", "S" + std::to_string(i), "20 Dec 26  10:00:00");
  ASSERT_EQ(Run({"DELETE", "GENERAL", "2"}), 0);
  msgbase::VxBase vx(fs_);
  vx.SetMessageBasePath("C:\\MSG\\");
  ASSERT_TRUE(vx.DeleteMessage("GENERAL", 4).ok());
  vx.ResetVxArea();
  // The mark sits on a message that PACK drops. It has to fall back to the nearest kept one below,
  // old 3, which is then 2.
  ASSERT_TRUE(SetHighMark(fs_, "C:\\MSG\\", "GENERAL", 4).ok());

  ASSERT_EQ(Run({"PACK", "general"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "Packing area: general\nPacked general: 3 of 5 messages kept.\n");
  EXPECT_EQ(Subjects("GENERAL"), (std::vector<std::string>{"S1", "S3", "S5"}));
  EXPECT_EQ(Body("GENERAL", 3), "Text\r");
  EXPECT_EQ(Record("GENERAL", 2).body_offset, 5);  // texts back to back
  auto rnm = fs_.ReadFile("C:\\MSG\\GENERAL.RNM");
  ASSERT_TRUE(rnm.ok());
  ASSERT_EQ(rnm->size(), msgbase::kClassicMapSize);
  // Two bytes per old number, low byte first, starting at message 1: 1, 1, 2, 2, 3. A dropped
  // number takes the new number of the kept message before it, so old 2 gives 1 and old 4 gives 2.
  EXPECT_EQ(rnm->substr(0, 10), std::string("\x01\x00\x01\x00\x02\x00\x02\x00\x03\x00", 10));
  EXPECT_EQ(rnm->substr(1998), std::string("\x03\x00", 2));
  EXPECT_EQ(*GetHighMark(fs_, "C:\\MSG\\", "GENERAL"), 2);
  // The work files went; nothing of another area's name was touched.
  for (const std::string& name : Names("C:\\MSG"))
    EXPECT_TRUE(name.find(".PK") == std::string::npos && name.find("PACKING") == std::string::npos)
        << name;
  // The message base is whole: a new message follows the last text.
  Post("GENERAL", "after", "New\r");
  EXPECT_EQ(Highest("GENERAL"), 4);
  EXPECT_EQ(Body("GENERAL", 3), "Text\r");
  EXPECT_EQ(Body("GENERAL", 4), "New\r");
}

// Seen from 25 Dec 2026 the ages are 370 days for 2025, 5 for 2026, 15 for "three digits" and
// minus 7 for "future". So a limit of 400 keeps 2025, the default of 255 drops it, and 10 drops
// "three digits" as well.
TEST_F(MaintenanceTest, AgeLimitsOfPackAndKillOldAcross2000) {
  // Today is 25 Dec 2026.
  const std::vector<std::pair<std::string, std::string>> dated = {
      {"1995", "01 Jan 95  10:00:00"}, {"2019", "15 Jun 19  10:00:00"},
      {"2025", "20 Dec 25  10:00:00"}, {"2026", "20 Dec 26  10:00:00"},
      {"three digits", "10 Dec 126 10:00:00"}, {"future", "01 Jan 27  10:00:00"},
      {"unreadable", "sometime"}};
  struct Case {
    std::vector<std::string> args;  // after the tag
    std::vector<std::string> kept;
  } cases[] = {
      {{"/D", "400"}, {"2025", "2026", "three digits", "future", "unreadable"}},
      {{"/D", "10"}, {"2026", "future", "unreadable"}},
      {{}, {"2026", "three digits", "future", "unreadable"}},  // 255 days
  };
  // Both verbs must pick the same messages; they differ in that PACK takes them out and renumbers,
  // while KILLOLD only flags them.
  for (const char* verb : {"PACK", "KILLOLD"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(verb) + " " + (c.args.empty() ? "" : c.args[1]));
      // A fresh fixture for each case, since a run changes the base that the next case would start
      // from. TestBody is pure virtual in gtest, so it needs an empty override before the fixture
      // can be created by hand.
      struct Board : MaintenanceTest {
        void TestBody() override {}
      } board;
      board.clock_.Set(clock_.Now());
      for (const auto& [subject, date] : dated) board.PostDated("ECHO", subject, date);
      std::vector<std::string> args = {verb, "ECHO"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      ASSERT_EQ(board.Run(args), 0);
      if (std::string(verb) == "PACK") {
        EXPECT_EQ(board.Subjects("ECHO"), c.kept);
      } else {
        std::vector<std::string> live;
        for (int n = 1; n <= board.Highest("ECHO"); ++n)
          if (!board.Record("ECHO", n).IsDeleted()) live.push_back(board.Record("ECHO", n).subject);
        EXPECT_EQ(live, c.kept);
        ASSERT_EQ(board.Run({"COUNT", "ECHO"}), 0);
        EXPECT_NE(board.Output().find(std::to_string(c.kept.size()) + " undeleted messages"),
                  std::string::npos);
      }
    }
  }
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\ECHO.IDX", "").ok());  // an area with no messages yet
  ASSERT_EQ(Run({"KILLOLD", "ECHO", "/D", "30"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) + "Deleting messages more than 30 days old in ECHO\n"
                                              "0 message(s) deleted.\n");
}

TEST_F(MaintenanceTest, PackAnnouncesTheLimitAndTheExpiredMessages) {
  PostDated("GENERAL", "old", "10 Nov 26  10:00:00");  // 45 days
  PostDated("GENERAL", "new", "20 Dec 26  10:00:00");
  ASSERT_EQ(Run({"PACK", "GENERAL", "/D", "30"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "Packing area: GENERAL\n"
                          "Deleting messages more than 30 days old.\n"
                          "Message: 1 [DELETED - OLD] (date=10 Nov 26  10:00:00)\n"
                          "Packed GENERAL: 1 of 2 messages kept.\n");
}

// Old 1, 3 and 5 survive as 1, 2 and 3: message 2 is deleted and 4 has no text. Links to a kept
// message follow it to its new number, so next_reply 3 becomes 2.
TEST_F(MaintenanceTest, PackRenumbersReplyLinksAndDropsEmptyMessages) {
  PostDated("GENERAL", "Hello", "20 Dec 26");
  PostDated("GENERAL", "gone", "20 Dec 26");
  PostDated("GENERAL", "Re: Hello", "20 Dec 26");
  PostDated("GENERAL", "empty", "20 Dec 26", "");
  PostDated("GENERAL", "Re: gone", "20 Dec 26");
  msgbase::VxBase vx(fs_);
  vx.SetMessageBasePath("C:\\MSG\\");
  ASSERT_TRUE(vx.OpenVxArea("GENERAL").ok());
  auto link = [&](int n, int reply_to, int next) {
    ASSERT_TRUE(vx.RewriteVxIndex(n, [&](msgbase::VxIndexRecord& r) {
                    r.reply_to = static_cast<int16_t>(reply_to);
                    r.next_reply = static_cast<int16_t>(next);
                    return Status::OK();
                  }).ok());
  };
  link(1, 0, 3);
  link(3, 1, 0);
  link(2, 0, 5);
  link(5, 2, 0);
  ASSERT_TRUE(vx.DeleteMessage("GENERAL", 2).ok());
  vx.ResetVxArea();
  ASSERT_EQ(Run({"PACK", "GENERAL"}), 0);
  EXPECT_EQ(Subjects("GENERAL"), (std::vector<std::string>{"Hello", "Re: Hello", "Re: gone"}));
  EXPECT_EQ(Record("GENERAL", 1).next_reply, 2);
  EXPECT_EQ(Record("GENERAL", 2).reply_to, 1);
  // A link to a dropped message must become 0. Sent through the renumber map it would turn from 2
  // into 1 and hang this reply under "Hello".
  EXPECT_EQ(Record("GENERAL", 3).reply_to, 0);  // its original is gone
}

// The classic map has 2000 bytes, room for 1000 numbers, so 1500 messages do not fit it. Each
// subject is the old number, which shows afterwards which message moved where.
TEST_F(MaintenanceTest, ALargeAreaPacksWithTheLargerMap) {
  msgbase::VxBase vx(fs_);
  vx.SetMessageBasePath("C:\\MSG\\");
  msgbase::MessageHeader h;
  h.from = "Ann";
  h.date = "20 Dec 26  10:00:00";
  const std::string text = "x\r";
  for (int i = 1; i <= 1500; ++i) {
    h.subject = std::to_string(i);
    ASSERT_TRUE(vx.WriteNewMessage("BIG", h, &text).ok());
  }
  for (int i = 1; i <= 1500; i += 2) ASSERT_TRUE(vx.DeleteMessage("BIG", i).ok());
  vx.ResetVxArea();
  ASSERT_EQ(Run({"PACK", "BIG"}), 0);
  EXPECT_EQ(Highest("BIG"), 750);
  EXPECT_EQ(Record("BIG", 750).subject, "1500");
  auto map = msgbase::ReadRenumberMap(fs_, "C:\\MSG\\", "BIG");
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(map->entries().size(), 1501u);
  EXPECT_EQ(map->Map(1200), 600);
  // 1201 was dropped and takes the number of 1200; 20000 was never in use and takes the highest.
  EXPECT_EQ(map->Map(1201), 600);
  EXPECT_EQ(map->Map(20000), 750);
}

TEST_F(MaintenanceTest, AWriterThatHadTheAreaOpenStoresIntoThePackedFiles) {
  for (int i = 1; i <= 4; ++i) PostDated("GENERAL", "S" + std::to_string(i), "20 Dec 26");
  ASSERT_EQ(Run({"DELETE", "GENERAL", "1"}), 0);
  // A board node that has the area open across the pack.
  msgbase::VxBase board(fs_);
  board.SetMessageBasePath("C:\\MSG\\");
  ASSERT_EQ(*board.HighestVxMessage("GENERAL"), 4);
  msgbase::MessageHeader old_header;
  ASSERT_TRUE(board.ReadMessageHeader("GENERAL", 2, &old_header).ok());
  ASSERT_EQ(Run({"PACK", "GENERAL"}), 0);
  msgbase::MessageHeader h;
  h.from = "Caller";
  h.subject = "posted after the pack";
  const std::string text = "Hi\r";
  // An append needs no old number, so the node can move over to the packed files and store there:
  // S2, S3 and S4 hold 1 to 3 and the new message gets 4.
  auto n = board.WriteNewMessage("GENERAL", h, &text);
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  EXPECT_EQ(*n, 4);
  EXPECT_EQ(Subjects("GENERAL"),
            (std::vector<std::string>{"S2", "S3", "S4", "posted after the pack"}));
  EXPECT_EQ(Body("GENERAL", 4), "Hi\r");
  // A header rewrite by its old number is refused rather than hitting another message.
  msgbase::VxBase stale(fs_);
  stale.SetMessageBasePath("C:\\MSG\\");
  ASSERT_TRUE(stale.OpenVxArea("GENERAL").ok());
  ASSERT_EQ(Run({"DELETE", "GENERAL", "1"}), 0);
  ASSERT_EQ(Run({"PACK", "GENERAL"}), 0);
  // Number 2 meant S3 when this node opened the area and holds S4 after the second pack, so
  // writing the header there would overwrite that of S4.
  Status s = stale.UpdateMessageHeader("GENERAL", 2, old_header);
  EXPECT_TRUE(s.IsBusy()) << s.ToString();
  // Once the node looks at the area again it sees the new numbers.
  EXPECT_EQ(*stale.HighestVxMessage("GENERAL"), 3);
}

// 01 Jan 19 is 2915 days back, so a limit of 5000 satisfies PACKALL without removing a message,
// while 30 or 3 removes it.
TEST_F(MaintenanceTest, PackAllNeedsANamedAgeLimit) {
  PostDated("GENERAL", "old", "01 Jan 19");
  PostDated("TECH", "old", "01 Jan 19");
  ASSERT_EQ(Run({"PACKALL"}), 1);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "PACKALL needs an age limit: give /D <days>, or -DEFAULTDAYS or -DAYS in "
                          "AREAS.BBS (none for: GENERAL TECH).\n");
  EXPECT_EQ(Highest("GENERAL"), 1);
  ASSERT_EQ(Run({"PACKALL", "/D", "5000"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 1);
  EXPECT_EQ(Highest("TECH"), 1);

  Use(std::string(testing::kAreasBbs) + "-DAYS 30\r\nC:\\FIDO\\NEWS NEWS\r\n");
  PostDated("NEWS", "old", "01 Jan 19");
  // One area with a limit is not enough: PACKALL refuses while a listed area has none, and names
  // just those without.
  ASSERT_EQ(Run({"PACKALL"}), 1);
  EXPECT_NE(Output().find("(none for: GENERAL TECH)"), std::string::npos);
  ASSERT_EQ(Run({"PACKALL", "/D", "5000"}), 0);  // NEWS keeps its own 30 days
  EXPECT_EQ(Highest("GENERAL"), 1);
  EXPECT_EQ(Highest("NEWS"), 0);

  Use("Origin\r\n-MESSAGEPATH C:\\MSG\r\n-DEFAULTDAYS 3\r\nX GENERAL\r\nX TECH\r\n");
  ASSERT_EQ(Run({"PACKALL"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 0);
  EXPECT_EQ(Highest("TECH"), 0);
}

// Subjects match without their reply prefix and without regard to case. A reply links to the
// message before it in the chain, not to the first one, so 4 goes to 2 although 1 started the
// subject.
TEST_F(MaintenanceTest, LinkRepliesBuildsOneChainPerSubject) {
  for (const char* s : {"Hello", "Re: Hello", "Other", "RE: hello", "(R) other"})
    PostDated("GENERAL", s, "20 Dec 26");
  ASSERT_EQ(Run({"LINKREPLIES", "GENERAL"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "Re-Linking reply chains in area: GENERAL.\n"
                          "Linked message number 2 to message number 1\n"
                          "Linked message number 4 to message number 2\n"
                          "Linked message number 5 to message number 3\n"
                          "3 reply link(s) made.\n");
  EXPECT_EQ(Record("GENERAL", 1).next_reply, 2);
  EXPECT_EQ(Record("GENERAL", 2).reply_to, 1);
  EXPECT_EQ(Record("GENERAL", 2).next_reply, 4);
  EXPECT_EQ(Record("GENERAL", 4).reply_to, 2);
  EXPECT_EQ(Record("GENERAL", 5).reply_to, 3);
}

// A bare area line, without the leading \x01, is enough: message 1 stays untouched. The line
// inserted into message 2 does start with that byte.
TEST_F(MaintenanceTest, CheckMessagesInsertsMissingAreaLines) {
  PostDated("GENERAL", "has", "20 Dec 26", "AREA:GENERAL\rText\r");
  PostDated("GENERAL", "lacks", "20 Dec 26", "Text\r");
  ASSERT_EQ(Run({"CHECKMESSAGES", "GENERAL"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "Checking Area Lines in area : GENERAL\n\n"
                          "Checking:   2 No area line present! Setting to GENERAL\n"
                          "1 message(s) given an area line.\n");
  EXPECT_EQ(Body("GENERAL", 1), "AREA:GENERAL\rText\r");
  // The literal is split because A is a hex digit: written in one piece, \x01A would be read as a
  // single escape.
  EXPECT_EQ(Body("GENERAL", 2), "\x01""AREA:GENERAL\rText\r");
  EXPECT_EQ(Record("GENERAL", 2).subject, "lacks");
}

TEST_F(MaintenanceTest, AreaStats) {
  auto stats = [](const char* stem, int total, int index, int used, int body, int wasted,
                  int fido, int saved) {
    return std::string(kBanner) + "Message Area Statistics for " + stem + ".\n\n" +
           "Total messages present.......... " + std::to_string(total) + "\n" +
           "Bytes occupied by index file.... " + std::to_string(index) + "\n" +
           "Actual bytes used by messages... " + std::to_string(used) + "\n" +
           "Bytes occupied by BODY file..... " + std::to_string(body) + "\n" +
           "Percentage of space wasted...... " + std::to_string(wasted) + "%\n" +
           "Total space occupied by base.... " + std::to_string(index + body) + "\n\n" +
           "Space used by equiv FIDO system. " + std::to_string(fido) + "\n" +
           "Space savings over FIDO system.. " + std::to_string(saved) + "%\n";
  };
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\EMPTY.IDX", "").ok());  // an area with no messages yet
  ASSERT_EQ(Run({"AREASTATS", "empty"}), 0);
  EXPECT_EQ(Output(), stats("EMPTY", 0, 0, 0, 1024, 0, 0, 0));  // no division by zero
  PostDated("GENERAL", "s", "20 Dec 26", std::string(99, 'x') + "\r");
  ASSERT_EQ(Run({"AREASTATS", "GENERAL"}), 0);
  // The index takes 390 bytes and the text 100 of the 1024 in the body file: 924 / 1024 is 90%
  // wasted. The total of 1414 against 2048 saves 30.96%, printed as 31, so this percentage is
  // rounded, not cut.
  EXPECT_EQ(Output(), stats("GENERAL", 1, 390, 100, 1024, 90, 2048, 31));
}

TEST_F(MaintenanceTest, ASecondRunThatChangesTheBaseWaitsThenGivesUp) {
  Post("GENERAL", "s", "t\r");
  {
    // Held until the inner block ends; the PACK after it can succeed only because the lock is free
    // again.
    auto holder = RunLock::Take(fs_, platform::Wait::kNoWait);  // another vxutil
    ASSERT_TRUE(holder.ok());
    const int64_t start = clock_.MonotonicMs();
    for (const char* verb : {"IMPORT", "EXPORT", "PACK"}) {
      SCOPED_TRACE(verb);
      EXPECT_EQ(Run({verb, "GENERAL"}), kExitBusy);
      EXPECT_NE(Output().find("Another VXUTIL is working on this board; waiting up to 60 "
                              "seconds.\nAnother VXUTIL is still working on this board "
                              "(VXUTIL.RUN is locked); nothing done, try again later.\n"),
                std::string::npos)
          << Output();
    }
    // Three refused runs, each waiting its full 60 seconds on the fixture's clock.
    EXPECT_GE(clock_.MonotonicMs() - start, 3 * 60 * 1000);
    EXPECT_EQ(Highest("GENERAL"), 1);
    // Looking does not need the lock.
    EXPECT_EQ(Run({"COUNT", "GENERAL"}), 0);
  }
  EXPECT_EQ(Run({"PACK", "GENERAL"}), 0);
}

TEST_F(MaintenanceTest, AFailedWriteDuringAPackLeavesTheOldAreaOrTheNewOne) {
  // Moves the fault one step later each round, so PACK is broken off at a later point, until it
  // gets through and ends the loop. Each round has a fresh board, as the one before has been
  // changed.
  for (int fail = 1;; ++fail) {
    SCOPED_TRACE(fail);
    struct Board : MaintenanceTest {
      void TestBody() override {}
    } b;
    for (int i = 1; i <= 6; ++i) b.PostDated("GENERAL", "S" + std::to_string(i), "20 Dec 26");
    ASSERT_EQ(b.Run({"DELETE", "GENERAL", "3"}), 0);
    b.fs_.FailAfter(fail, platform::MemFileSystem::Fault::kShortWrite);
    const int rc = b.Run({"PACK", "GENERAL"});
    // Cleared before anything is read or posted, or the fault could hit the checks instead of
    // PACK.
    b.fs_.ClearFault();
    const std::vector<std::string> old_state = {"S1", "S2", "", "S4", "S5", "S6"};
    const std::vector<std::string> new_state = {"S1", "S2", "S4", "S5", "S6"};
    const std::vector<std::string> now = b.Subjects("GENERAL");
    if (rc == 0) {
      EXPECT_EQ(now, new_state);
      break;
    }
    EXPECT_NE(b.Output().find("Run-time error"), std::string::npos);
    EXPECT_EQ(now, old_state);
    // The area still takes new mail, and a second pack finishes the job.
    b.PostDated("GENERAL", "S7", "20 Dec 26");
    ASSERT_EQ(b.Run({"PACK", "GENERAL"}), 0);
    std::vector<std::string> want = new_state;
    want.push_back("S7");
    EXPECT_EQ(b.Subjects("GENERAL"), want);
    // Stops the loop with a failure should PACK still not get through at the 50th fault point.
    ASSERT_LT(fail, 50);
  }
}

}  // namespace
}  // namespace kite::util
