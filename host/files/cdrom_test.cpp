/*
 * Runs the CD-ROM commands as a caller would, feeding keystrokes to a command number and checking
 * the screen text or the external command started. The fixture writes two of the four numbered
 * lists, a name-to-directory list and one real file, so both found and missing files can be
 * tested.
 */
#include "host/files/cdrom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/files/files_session_fixture.h"

namespace kite::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class CdromTest : public FilesSessionTest {
 protected:
  void SetUp() override {
    FilesSessionTest::SetUp();
    // GAME and TOOL differ in extension, date, text and directory, so each criterion can tell them
    // apart. SHORT is 78 characters long, one below the shortest line accepted.
    ASSERT_TRUE(fs_.WriteFile("CD\\CDROM1.DIR",
                              ListLine("GAME.ZIP", "12345", "03-15-94", "A space game", " 1") +
                                  "\r\n" +
                                  ListLine("TOOL.ARC", "999", "11-02-89", "A disk tool", " 2") +
                                  "\r\n" +
                                  ListLine("SHORT.ZIP", "1", "01-01-95", "Too short", " 1", 78) +
                                  "\r\n")
                    .ok());
    ASSERT_TRUE(
        fs_.WriteFile("CD\\CDROM2.DIR", ListLine("EDIT.ZIP", "500", "05-05-95", "An editor", " 3") +
                                            "\r\n")
            .ok());
    // GAMES.ZIP nearly repeats GAME.ZIP, so a lookup by partial name would show.
    ASSERT_TRUE(fs_.WriteFile("CD\\CDFILES.LST",
                              "GAME.ZIP     DISC\\GAMES\r\nGAMES.ZIP    DISC\\OTHER\r\n")
                    .ok());
    ASSERT_TRUE(fs_.WriteFile("DISC\\GAMES\\GAME.ZIP", std::string(2400, 'g')).ok());
  }
};

TEST_F(CdromTest, BrowseListsEveryListAndSkipsShortLinesAndMissingLists) {
  Command("A\r", 176);
  const std::string out = Output();
  // The list's 03-15-94 is shown with slashes, and the size is right-aligned in six columns.
  EXPECT_THAT(out, HasSubstr("GAME      ZIP  03/15/94   12345  A space game"));
  EXPECT_THAT(out, HasSubstr("TOOL      ARC  11/02/89     999  A disk tool"));
  EXPECT_THAT(out, HasSubstr("EDIT      ZIP"));
  EXPECT_THAT(out, Not(HasSubstr("SHORT")));
  EXPECT_THAT(out, HasSubstr("The CD-ROM list CDROM3.DIR is not there."));
  EXPECT_FALSE(ended_);
}

TEST_F(CdromTest, SearchCriteriaAndDirectoryNumbers) {
  // S opens the criteria, 1 sets the date, 2 the pattern, Q leaves them and A lists everything.
  // TOOL.ARC fails both tests: it is from 1989 and no ZIP.
  Command("S\r1\r010190\r2\r*.ZIP\rQ\rA\r", 176);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("GAME      ZIP"));
  EXPECT_THAT(out, HasSubstr("EDIT      ZIP"));
  EXPECT_THAT(out, Not(HasSubstr("TOOL      ARC")));
  // Only the text is set this time. TOOL, from 1989, is listed again, so the date of the previous
  // browse was not kept.
  Command("S\r3\rdisk\rQ\rA\r", 176);
  out = Output();
  EXPECT_THAT(out, HasSubstr("TOOL      ARC"));
  EXPECT_THAT(out, Not(HasSubstr("GAME      ZIP")));
  // Directory 3 appears only in the second list, so the number filters lines and does not choose a
  // list.
  Command("3\r", 176);
  out = Output();
  EXPECT_THAT(out, HasSubstr("EDIT      ZIP"));
  EXPECT_THAT(out, Not(HasSubstr("GAME      ZIP")));
}

TEST_F(CdromTest, DownloadNeedsTheExactNameOfTheList) {
  Command("GAME.ZIP\rX\r", 179);
  ASSERT_EQ(runner_->commands.size(), 1u);
  // 2400 is the size of the file written in SetUp, and the folder is the one CDFILES.LST gives.
  EXPECT_THAT(runner_->commands[0].argv,
              ElementsAre("X", fs_.RealPath("DISC\\GAMES"), "GAME.ZIP", "2400", "1", "S"));
  Command("GAM.ZIP\r", 179);
  EXPECT_THAT(Output(), HasSubstr("Sorry, but that file cannot be found."));
  // Still the one command from the first download: an unlisted name starts nothing.
  EXPECT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(s_->user.downloads, 0);
}

TEST_F(CdromTest, MissingListsArePlainMessages) {
  ASSERT_TRUE(fs_.Remove("CD\\CDFILES.LST").ok());
  Command("GAME.ZIP\r", 177);
  EXPECT_THAT(Output(), HasSubstr("The CD-ROM file list is not there. Please inform the sysop."));
  // SetUp writes no CDROM.DIR, so showing it must give a message and leave the session running.
  Command("", 175);
  EXPECT_THAT(Output(), HasSubstr("missing"));
  EXPECT_FALSE(ended_);
}

}  // namespace
}  // namespace kite::host
