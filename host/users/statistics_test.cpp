/*
 * Checks the usage screens and area graphs against seven day records whose values follow from the
 * day's index, so sums and averages can be worked out by hand. The fixture fixes the clock at
 * 06:00 and FillWeek replaces the analyzer file, leaving the last day both stored and in the
 * session's memory. Tests then change that in-memory day, move the clock or type an answer before
 * they run a command and compare its output. Graph tests also look at the written file and at a
 * printer that keeps its jobs.
 */
#include "host/users/statistics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/users/logon_session_fixture.h"
#include "platform/printer.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

// Stands in for a printer and keeps a copy of each job, so a test can count the jobs and see how
// one ends. It always reports success.
class RecordingPrinter : public platform::Printer {
 public:
  Status Print(std::string_view text) override {
    jobs.emplace_back(text);
    return Status::OK();
  }
  std::vector<std::string> jobs;
};

// A week of day records, 122626 to 010126 (today, the last), on a session
// at 06:00 with a caller just on.
class StatisticsTest : public LogonSessionTest {
 protected:
  void SetUp() override {
    LogonSessionTest::SetUp();
    platform::DateTime now;
    now.year = 2026;
    now.month = 1;
    now.day = 1;
    now.hour = 6;
    clock_.Set(now);
    s_->io().SetPagePause(false);
    // The timer starts after the clock is set, so the caller has been on for 0 minutes until a
    // test advances the clock.
    s_->io().StartTimer(kTimerLogon);
    s_->user.name = "ANN LEE";
    s_->logged_on = true;
    s_->today_loaded = true;
    // The platform gets a pointer to a member of the fixture, which therefore has to outlive the
    // printing.
    platform_.printer = &printer_;
  }
  void FillWeek() {
    // The open analyzer is released before its file is removed, and a new one is then opened on an
    // empty file.
    s_->analyzer.reset();
    ASSERT_TRUE(fs_.Remove("ANALIZE1.KT3").ok());
    s_->analyzer = std::move(AnalyzerFile::Open(fs_, 1, nullptr).value());
    const char* kDates[] = {"122626", "122726", "122826", "122926", "123026", "123126", "010126"};
    for (int i = 0; i < 7; ++i) {
      msgbase::DayStatsRecord d;
      d.date = kDates[i];
      // The days get 60, 120 and so on to 420 minutes, 1680 in all.
      d.minutes_used = 60 * (i + 1);
      d.door_minutes = 10;
      d.download_minutes = 20;
      d.upload_minutes = 5;
      d.read_minutes = 30;
      d.write_minutes = 15;
      d.downloads = 2;
      d.uploads = 1;
      d.download_kbytes = 300;
      d.calls_local = 1;
      d.calls_2400 = 2;
      d.calls_9600 = 3;
      d.minutes_by_hour[10] = 30;
      // Hour 11 gets 0, 10 and so on to 60. The six days before today add up to 150 and average
      // 25, and today's 60 fills the whole bar.
      d.minutes_by_hour[11] = 10 * i;
      d.reads_by_area[1] = 5;
      d.uses_by_door['A'] = static_cast<int32_t>(i);
      ASSERT_TRUE(s_->analyzer->SaveToday(d).ok());
      // After the loop the session holds the last day, 010126, equal to the stored one until a
      // test changes it.
      s_->today = d;
    }
  }
  RecordingPrinter printer_;
};

// The percentages show both references: 1680 of 7 * 1440 = 10080 minutes is 17%, while read time
// is 210 of 1680, 12.5% rounded up to 13. The clock has not moved, so the current call adds
// nothing.
TEST_F(StatisticsTest, CumulativeViewsOfAWeek) {
  FillWeek();
  CumulativeUtilization(*s_);
  CumulativeCallsBySpeed(*s_);
  CumulativeFileStatistics(*s_);
  EXPECT_EQ(line_.TakeOutput(),
            "\r\n"
            "Total cumulative system ultization stats (minutes of usage)\r\n"
            "\r\n"
            "     Time used: 1680, 17%\r\n"
            "    Time doors: 70, 4%\r\n"
            "Time downloads: 140, 8%\r\n"
            "  Time uploads: 35, 2%\r\n"
            "     Time read: 210, 13%\r\n"
            "     Time post: 105, 6%\r\n"
            "\r\n"
            "\r\n"
            "Total cumulative baud rate statistics (number of calls)\r\n"
            "\r\n"
            "      Local:   7, 17%\r\n"
            "   300 baud:   0, 0%\r\n"
            "  1200 baud:   0, 0%\r\n"
            "  2400 baud:  14, 33%\r\n"
            "  4800 baud:   0, 0%\r\n"
            "  9600 baud:  21, 50%\r\n"
            "             ---\r\n"
            "Total calls: 42\r\n"
            "\r\n"
            "\r\n"
            "Total cumulative file system statistics.\r\n"
            "\r\n"
            " Downloads: 14               Average time/dload: 10\r\n"
            "Dwnld-time: 140\r\n"
            "   Uploads: 7                Average time/uload: 5\r\n"
            " Upld-time: 35\r\n"
            "\r\n");
}

TEST_F(StatisticsTest, CumulativeViewsStoreTodaysCountsFirst) {
  FillWeek();
  // Storing the day again must replace its record, not add an eighth: 21 + 4 = 25 calls at 9600
  // baud out of 46 make 54%.
  s_->today.calls_9600 += 4;  // calls of today not yet stored
  s_->today.downloads += 1;
  CumulativeCallsBySpeed(*s_);
  CumulativeFileStatistics(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("  9600 baud:  25, 54%\r\n"));
  EXPECT_THAT(out, HasSubstr(" Downloads: 15"));
  // Counts per area take the days as stored: no store first.
  s_->today.reads_by_area[1] += 100;
  line_.AddInput("c\r");
  ReadsPerArea(*s_);
  // Still 7 * 5 = 35, so the 100 reads added in memory must not show up here.
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("Local chat...... 35    "));
}

TEST_F(StatisticsTest, TodayAtSixWithNinetyMinutes) {
  FillWeek();
  // Replaces the 420 minutes from FillWeek, so that 60 stored and 30 current minutes make the
  // expected 90.
  s_->today.minutes_used = 60;
  clock_.AdvanceMinutes(30);  // the current call counts too: 90 at 06:30
  TodaysUtilization(*s_);
  TodaysFileStatistics(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("     Time used: 90, 23%\r\n"));  // of 390 minutes since midnight
  EXPECT_THAT(out, HasSubstr(" Downloads: 2                Average time/dload: 10\r\n"
                             "Dwnld-time: 20               Average kbyt/dload: 150\r\n"
                             "Dwnld-Kbyt: 300\r\n"));
  EXPECT_EQ(s_->today.minutes_used, 60);  // the in-memory record is left as it was
}

TEST_F(StatisticsTest, SumsDoNotWrapAndEmptyDaysDivideByNothing) {
  // No day records at all: zeros, no division by zero.
  s_->analyzer.reset();
  ASSERT_TRUE(fs_.Remove("ANALIZE1.KT3").ok());
  s_->analyzer = std::move(AnalyzerFile::Open(fs_, 1, nullptr).value());
  // Without a loaded day the cumulative views store nothing, which keeps the new file empty for
  // the first checks.
  s_->today_loaded = false;
  CumulativeCallsBySpeed(*s_);
  AverageUseByHour(*s_);
  std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("Total calls: 0"));
  // A zero hour shows its single starting mark and no minutes.
  EXPECT_THAT(out, HasSubstr("10:00 #\r\n"));

  msgbase::DayStatsRecord big;
  // The value fits a signed 32-bit counter, but three days of it make 6,000,000,000, more than
  // even an unsigned one can hold.
  big.minutes_used = 2'000'000'000;
  for (const char* date : {"010126", "010226", "010326"}) {
    big.date = date;
    ASSERT_TRUE(s_->analyzer->SaveToday(big).ok());
  }
  CumulativeUtilization(*s_);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("     Time used: 6000000000, "));
}

TEST_F(StatisticsTest, AverageHourGraphLeavesTodayOut) {
  FillWeek();
  s_->user.graphics_mode = 0;
  AverageUseByHour(*s_);
  std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("10:00 #" + std::string(30, '#') + "\r\n"));
  EXPECT_THAT(out, HasSubstr("11:00 #" + std::string(25, '#') + "\r\n"));  // 0..50 over six days
  EXPECT_THAT(out, HasSubstr(" 0:00 #\r\n"));
  EXPECT_THAT(out, HasSubstr("      " + std::string(61, '#') + "\r\n\r\n"
                             "       !        !         !"));
  s_->user.graphics_mode = 2;
  TodaysUseByHour(*s_);
  // Today's 60 minutes and the starting mark make 61 characters, drawn as shaded blocks once
  // graphics are on.
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("11:00 " + std::string(61, '\xB1')));
}

// An empty answer must choose today. The average for door 'A' is (0 + 1 + 2 + 3 + 4 + 5) / 6, cut
// from 2.5 to 2, while today shows 6. Three area cells fill a row exactly, so one line end and one
// empty line follow them, with no extra blank line.
TEST_F(StatisticsTest, CountsPerAreaAndDoorInTheThreeViews) {
  FillWeek();
  s_->control.doors.push_back({'A', {}, 0, "game", "Adventure game"});
  struct Case {
    const char* typed;
    void (*command)(Session&);
    const char* expect;
  } const kCases[] = {
      {"c\r", ReadsPerArea,
       "Total messages read for a period of 7 days.\r\n\r\n"
       "Local chat...... 35    Intl echo....... 0     Intl two........ 0     \r\n\r\n"},
      {"\r", ReadsPerArea, "Todays messages read.\r\n\r\nLocal chat...... 5     "},
      {"a\r", UsesPerDoor, "Average door accesses per day\r\n\r\nAdventure game.. 2     \r\n\r\n"},
      {"t\r", UsesPerDoor, "Todays door accesses.\r\n\r\nAdventure game.. 6     \r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    line_.AddInput(c.typed);
    c.command(*s_);
    const std::string out = line_.TakeOutput();
    EXPECT_THAT(out, HasSubstr("[T]oday, [C]umulative, or [A]verage ? "));
    EXPECT_THAT(out, HasSubstr(c.expect));
  }
}

// The times follow 64000 * factor / baud, so Zmodem with 0.2 takes 12800 / 300 = 42.667 minutes
// and Xmodem with 0.1 half of that. Two of the three users have type 1, which rounds to 67%.
TEST_F(StatisticsTest, ProtocolTimesAndComputerTypes) {
  s_->control.protocols = {{'Z', "Zmodem", true, false, 0.2, ""},
                           {'X', "Xmodem", false, false, 0.1, ""}};
  ProtocolTimes(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("Zmodem             42.667     10.667      5.333      2.667      1.333  \r\n"));
  EXPECT_THAT(out, HasSubstr("Xmodem             21.333      5.333"));

  AddSysopAndJohn();  // both computer type 1
  UserRecord other = MakeUser("ANN LEE", "X", 50);
  other.computer_type = 2;
  AddUser(other);
  ComputerTypes(*s_);
  const std::string types = line_.TakeOutput();
  EXPECT_THAT(types, HasSubstr("IBM PC..................  2, 67%\r\n"));
  EXPECT_THAT(types, HasSubstr("Amiga...................  1, 33%\r\n"));
}

TEST_F(StatisticsTest, SizeGraphIntoAFileThePrinterOrNotABoardFile) {
  s_->batch = true;
  // Areas 1 and 2 hold 100 and 50 messages; area 3 none.
  ASSERT_TRUE(fs_.MakeDir("C:\\MSG\\3").ok());
  // One file per area is enough, because the size is read from the highest message number and not
  // from the number of files.
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\1\\100.MSG", std::string(190, '\0')).ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\2\\50.MSG", std::string(190, '\0')).ok());
  // The lower-case "into" checks that the keyword is found in any case. The file must hold the
  // graph without a form feed, unlike the printer job below.
  EXPECT_EQ(AreaSizeGraph(*s_, {"1", "/SIZEGRAPH", "into", "graph.txt"}), 0);
  EXPECT_EQ(fs_.ReadFile("graph.txt").value(),
            "\r\n"
            "     Local chat#" + std::string(50, '*') + "\r\n" +
            "      Intl echo#" + std::string(25, '*') + "\r\n");
  // No work file may be left beside the finished graph.
  EXPECT_FALSE(fs_.Exists("graph.txt.$$1"));

  EXPECT_EQ(AreaSizeGraph(*s_, {"1", "/SIZEGRAPH", "INTO", "printer"}), 0);
  ASSERT_EQ(printer_.jobs.size(), 1u);
  EXPECT_TRUE(printer_.jobs[0].ends_with("\r\n\f"));

  line_.TakeOutput();
  // The name of a board file is refused in any mix of cases, and the exit code is 1, as it is for
  // an INTO with nothing after it.
  EXPECT_EQ(AreaSizeGraph(*s_, {"1", "/SIZEGRAPH", "INTO", "Users.kt3"}), 1);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("one of the board's own files"));
  EXPECT_EQ(AreaSizeGraph(*s_, {"1", "/SIZEGRAPH", "INTO"}), 1);
}

TEST_F(StatisticsTest, UseGraphCountsReadersButNotIgnoredAreas) {
  AddSysopAndJohn();
  UserRecord a = Stored(1), b = Stored(2);
  a.last_read[1] = 5;
  a.last_read[2] = msgbase::kIgnoredLastreadOffset;  // ignored, never read
  b.last_read[1] = 7;
  // Area 2 is ignored by both users, but this one has read up to message 3, so the area has one
  // reader against two in area 1 and gets 25 stars against 50.
  b.last_read[2] = msgbase::kIgnoredLastreadOffset + 3;
  ASSERT_TRUE(s_->users->Write(a, 1).ok());
  ASSERT_TRUE(s_->users->Write(b, 2).ok());
  EXPECT_EQ(AreaUseGraph(*s_, {"1", "/UTILGRAPH"}), 0);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("Standby, calculating and sorting message areas\r\n\r\n"
                             "     Local chat#" + std::string(50, '*') + "\r\n" +
                             "      Intl echo#" + std::string(25, '*') + "\r\n"));
}

TEST(AreaGraphTest, LargestFirstTableOrderAmongEqualsAndRoundedStars) {
  // Area b has the value 0 and is left out, a stays before d because they are equal, and c gets 33
  // stars for two thirds of the largest value.
  EXPECT_EQ(AreaGraphLines({{"a", 3}, {"b", 0}, {"c", 2}, {"d", 3}}),
            (std::vector<std::string>{"", "              a#" + std::string(50, '*'),
                                      "              d#" + std::string(50, '*'),
                                      "              c#" + std::string(33, '*')}));
  EXPECT_EQ(AreaGraphLines({}), std::vector<std::string>{""});
}

}  // namespace
}  // namespace kite::host
