/*
 * Drives the file-listing commands from the keyboard side: each test feeds typed answers to a
 * session, runs a command by number or ListFileArea directly, and checks the text that comes out.
 * SetUp first puts six entries in the catalog that differ in area and date, so that hidden,
 * refused, old and missing files can be told apart. Commands within one test share the session and
 * the test file system, and several expectations rest on a change made to either between two
 * commands.
 */
#include "host/files/listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/files/files_session_fixture.h"

namespace kite::host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ListingTest : public FilesSessionTest {
 protected:
  void SetUp() override {
    FilesSessionTest::SetUp();
    AddFile("KITEDOC", "ZIP", 2, "FILES\\GENERAL");
    AddFile("README", "TXT", 2, "FILES\\GENERAL", "Read me first.\r\n");
    AddFile("SECRET", "TXT", 3, "FILES\\GENERAL", "staff only\r\n");
    AddFile("WAIT", "ZIP", 99, "FILES\\UPLOADS");
    AddFile("GONE", "ZIP", 255, "");
    AddFile("OLD", "ZIP", 2, "FILES\\GENERAL", "old", "010199");
  }
};

TEST_F(ListingTest, AllAreasShowOnlyWhatTheCallerMaySee) {
  Run("", [](Session& s) { ListFileArea(s, 0, ""); });
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("File directory #0 ALL"));
  EXPECT_THAT(out, HasSubstr("Filename Ext Date     Size     Acc Description"));
  EXPECT_THAT(out, HasSubstr("KITEDOC  ZIP 12/25/26       16   0 About KITEDOC"));
  EXPECT_THAT(out, HasSubstr("README   TXT"));
  // Each is hidden by its area: 3 is closed to this caller, 99 holds uploads not yet placed and
  // 255 holds retired entries.
  for (const char* hidden : {"SECRET", "WAIT", "GONE"}) EXPECT_THAT(out, Not(HasSubstr(hidden)));
}

TEST_F(ListingTest, DirectoryNumbersAreListedInTurnAndOthersSkipped) {
  // One answer carries four cases: 2 is open, 3 is refused, 300 names no directory and X is not a
  // number. Each gets its own reply.
  Command("2,3,300,X\r", 102);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("File directory #2 General"));
  EXPECT_THAT(out, HasSubstr("Sorry, but you do not have access to that area!"));
  EXPECT_THAT(out, Not(HasSubstr("#300")));
  EXPECT_THAT(out, Not(HasSubstr("SECRET")));
  // Skipped aloud, not in silence.
  EXPECT_THAT(out, HasSubstr("There is no file directory 300."));
  EXPECT_THAT(out, HasSubstr("There is no file directory X."));
}

TEST_F(ListingTest, TheListKeyAndAnEmptyDirectoryAnswerSomething) {
  // No list file named for the caller's level: [L] lists the table.
  s_->access.file_area_list_file.clear();
  // The L answer comes back to the directory prompt, so Q is needed to end the command.
  Command("L\rQ\r", 102);
  EXPECT_THAT(Output(), HasSubstr("] General"));
  // A directory with nothing in it (or nothing since the date) says so.
  struct Case {
    const char* typed;
    int command;
    const char* told;
  };
  // SetUp puts nothing in area 1, so both commands open it and find it empty. Command 118 takes
  // the date before the directory.
  const Case kCases[] = {
      {"1\r", 102, "No files in this directory."},
      {"122599\r1\r", 118, "No files since 122599."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    Command(c.typed, c.command);
    EXPECT_THAT(Output(), HasSubstr(c.told));
  }
}

TEST_F(ListingTest, UnplacedAndMissingAreasAreClosedToCallersOpenToTheSysop) {
  Command("99\r", 102);
  EXPECT_THAT(Output(), HasSubstr("Sorry, but you do not have access to that area!"));
  s_ = NewSession(1, "BOARD KEEPER");
  Command("99\r", 102);
  EXPECT_THAT(Output(), HasSubstr("WAIT     ZIP"));
}

TEST_F(ListingTest, TheSubBoardsOwnAreaIsListedWithoutAsking) {
  SelectConference(*s_, 2);
  // No keys are supplied, because the selected sub-board already settles which area to list.
  Command("", 102);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Listing file directory for Files conference."));
  EXPECT_THAT(out, HasSubstr("KITEDOC"));
}

TEST_F(ListingTest, LongListingsRepeatTheHeaderButShowTheDirectoryFileOnce) {
  ASSERT_TRUE(fs_.WriteFile("DIRINFO\\2.PRE", "Welcome to the general files\r\n").ok());
  // Forty more rows overflow the screen and the three C answers carry the listing past its pauses.
  // F39, added last, shows that the end was reached.
  for (int i = 0; i < 40; ++i) AddFile("F" + std::to_string(i), "ZIP", 2, "FILES\\GENERAL");
  Run("CCC", [](Session& s) { ListFileArea(s, 2, ""); });
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("[C]ontinue, [S]top, [N]onstop ? "));
  size_t headers = 0, pre = 0;
  // Moving on by one after each hit keeps find from returning the same position again.
  for (size_t at = 0; (at = out.find("File directory #2", at)) != std::string::npos; ++at) ++headers;
  for (size_t at = 0; (at = out.find("Welcome to the general", at)) != std::string::npos; ++at) ++pre;
  EXPECT_GE(headers, 2u);
  EXPECT_EQ(pre, 1u);
  EXPECT_THAT(out, HasSubstr("F39"));
}

TEST_F(ListingTest, SinceADate) {
  // OLD is dated 010199, which must count as 1999 and so fall before 010126; comparing the digits
  // 99 and 26 would list it.
  Command("010126\r2\r", 118);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("KITEDOC"));
  EXPECT_THAT(out, Not(HasSubstr("OLD ")));
  // Four digits are no MMDDYY date, and the command ends before it asks for a directory.
  Command("0101\r", 118);
  EXPECT_THAT(Output(), HasSubstr("Invalid date. aborted."));
}

TEST_F(ListingTest, SearchesByNameAndText) {
  // Four entries end in ZIP, but WAIT in area 99 and GONE in area 255 are left out of the count.
  Command("*.ZIP\r", 121);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("KITEDOC"));
  EXPECT_THAT(out, HasSubstr("OLD"));
  EXPECT_THAT(out, HasSubstr("2 matches found. "));
  Command("about read\r", 128);
  out = Output();
  EXPECT_THAT(out, HasSubstr("README"));
  EXPECT_THAT(out, HasSubstr("1 matches found. "));
}

TEST_F(ListingTest, NewFilesSinceTheLastCall) {
  Command("Y\r", 129);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("There are 3 new files since your last logon."));
  EXPECT_THAT(out, HasSubstr("KITEDOC"));
  // Nothing new: nothing said.
  s_->user.last_call_date = "122626";
  // The last call is now one day after 122526, the newest date in the fixture.
  Command("", 129);
  EXPECT_EQ(Output(), "");
}

TEST_F(ListingTest, ShowingACatalogTextChecksTheAreaLikeADownload) {
  Command("README.TXT\r", 126);
  EXPECT_THAT(Output(), HasSubstr("Read me first."));
  // SECRET has an entry in a closed area and NOPE has none, hence the two different refusals.
  Command("SECRET.TXT\r", 126);
  EXPECT_THAT(Output(), HasSubstr("Sorry, but you do not have access to that file!"));
  Command("NOPE.TXT\r", 126);
  EXPECT_THAT(Output(), HasSubstr("Sorry, but that file cannot be found."));
}

TEST_F(ListingTest, UploaderAndFullInformation) {
  Command("KITE*.*\r", 109);
  EXPECT_THAT(Output(), HasSubstr("File KITEDOC.ZIP uploaded by Board Keeper"));
  Command("README.TXT\r", 110);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("   Filename : README.TXT"));
  EXPECT_THAT(out, HasSubstr("       Date : 12/25/26"));
  EXPECT_THAT(out, HasSubstr("1 matches found and displayed."));
}

TEST_F(ListingTest, FileAreaLists) {
  Command("", 122);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("[2] General"));
  EXPECT_THAT(out, Not(HasSubstr("Private")));
  // The access level names FILEAREA.LST, which is missing: the table instead.
  Command("", 123);
  EXPECT_THAT(Output(), HasSubstr("[1] Uploads"));
  ASSERT_TRUE(fs_.WriteFile("FILEAREA.LST", "Our areas, by hand\r\n").ok());
  Command("", 123);
  EXPECT_THAT(Output(), HasSubstr("Our areas, by hand"));
}

TEST_F(ListingTest, TheIndexIsBuiltBeforeACommandWhenItIsNot) {
  // Without a catalog in its state the session has no index, so the command must build one before
  // it can list.
  s_->State<FilesState>().catalog.reset();
  Command("", 122);
  EXPECT_THAT(Output(), HasSubstr("Standby, Generating quick file index....."));
}

}  // namespace
}  // namespace kite::host
