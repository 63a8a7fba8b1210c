/*
 * Runs the sysop's maintenance commands with typed answers and checks three things: the text
 * shown, the catalog records, and the files left on the test file system. SetUp signs on as the
 * sysop and stores four entries whose record numbers the tests keep. Where a command must change
 * nothing else, the catalog is compared byte for byte, either with an image built by GoldenCatalog
 * or with a copy taken beforehand. Answers are consumed in the order of the prompts, so a change
 * to a command's questions breaks the typed strings here.
 */
#include "host/files/maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/files/files_session_fixture.h"

namespace kite::host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Gives a record in its stored form, so that it can be compared with a slice of the catalog file.
std::string Encoded(const CatalogRecord& r) {
  std::array<uint8_t, msgbase::kCatalogRecordSize> b{};
  msgbase::EncodeCatalogRecord(r, b);
  return std::string(b.begin(), b.end());
}

class MaintenanceTest : public FilesSessionTest {
 protected:
  void SetUp() override {
    FilesSessionTest::SetUp();
    // Replaces the session made by the base class, since these commands belong to the sysop.
    s_ = NewSession(1, "BOARD KEEPER");
    a_ = AddFile("ALPHA", "ZIP", 2, "FILES\\GENERAL", "alpha", "061589");
    b_ = AddFile("BETA", "ZIP", 2, "FILES\\GENERAL", "beta", "061590");
    // The empty folder leaves GAMMA in the catalog without a file on disk, which makes it the
    // missing entry of the tests below.
    c_ = AddFile("GAMMA", "TXT", 2, "", "gamma", "122526");
    u_ = AddFile("UPLOAD", "ZIP", 99, "FILES\\UPLOADS", "upload", "122526");
  }
  uint32_t a_ = 0, b_ = 0, c_ = 0, u_ = 0;
};

// The catalog as the fixture wrote it, with `area` for BETA.ZIP.
std::string GoldenCatalog(int beta_area) {
  // Builds one record with the values the fixture stores; the size is the length of the contents,
  // 5 for alpha.
  const auto rec = [](const char* name, const char* ext, int area, const char* contents,
                      const char* date) {
    CatalogRecord r;
    r.name = name;
    r.extension = ext;
    r.area = static_cast<uint8_t>(area);
    r.size = static_cast<int32_t>(std::string(contents).size());
    r.date = date;
    r.uploader = "BOARD KEEPER";
    r.description = std::string("About ") + name;
    return Encoded(r);
  };
  // Placeholder first, then the entries in the order SetUp adds them. Changing that order or a
  // field there means changing it here.
  return Encoded(msgbase::CatalogPlaceholder()) + rec("ALPHA", "ZIP", 2, "alpha", "061589") +
         rec("BETA", "ZIP", beta_area, "beta", "061590") +
         rec("GAMMA", "TXT", 2, "gamma", "122526") + rec("UPLOAD", "ZIP", 99, "upload", "122526");
}

TEST_F(MaintenanceTest, MoveAndDeleteChangeOnlyTheArea) {
  // Confirms that image and fixture agree before the first command, so a later mismatch can be
  // blamed on the command.
  ASSERT_EQ(CatalogBytes(), GoldenCatalog(2));
  Command("BETA.ZIP\r1\r", 104);
  EXPECT_THAT(Output(), HasSubstr("1 matches found and moved."));
  EXPECT_EQ(CatalogBytes(), GoldenCatalog(1));
  Command("BETA.ZIP\r", 105);
  EXPECT_THAT(Output(), HasSubstr("1 matches found and deleted."));
  EXPECT_EQ(CatalogBytes(), GoldenCatalog(255));
  EXPECT_TRUE(fs_.Exists("FILES\\GENERAL\\BETA.ZIP"));  // the disk file stays until a pack
}

TEST_F(MaintenanceTest, AreaNumbersTypedByTheSysopAreChecked) {
  const std::string before = CatalogBytes();
  // Covers both sides of the range, a negative number and a word that is no number. The catalog is
  // compared after all five.
  for (const char* area : {"0", "256", "999", "-3", "X"}) {
    SCOPED_TRACE(area);
    Command(std::string("BETA.ZIP\r") + area + "\r", 104);
    EXPECT_THAT(Output(), HasSubstr("Invalid area number"));
  }
  EXPECT_EQ(CatalogBytes(), before);
  // Placing uploads asks again after a number that names no area.
  Command("300\r2\r", 127);
  EXPECT_THAT(Output(), HasSubstr("Invalid area number: 300"));
  EXPECT_EQ(Record(u_).area, 2);
}

TEST_F(MaintenanceTest, PlacingUploadsStopsAt999) {
  AddFile("SECOND", "ZIP", 99, "FILES\\UPLOADS");
  // Ending at the first question must leave that upload in 99.
  Command("999\r", 127);
  EXPECT_THAT(Output(), HasSubstr("UPLOAD.ZIP: About UPLOAD ? "));
  EXPECT_EQ(Record(u_).area, 99);
  // The 0 skips UPLOAD and the 1 goes to SECOND, which was added right after it and so has the
  // next record number.
  Command("0\r1\r", 127);
  EXPECT_EQ(Record(u_).area, 99);
  EXPECT_EQ(Record(u_ + 1).area, 1);
  EXPECT_THAT(Output(), Not(HasSubstr("No uploads are waiting")));
  // With nothing left in area 99 the command says so.
  Command("2\r", 127);
  Command("", 127);
  EXPECT_THAT(Output(), HasSubstr("Enter dir number or <999> to quit.\r\nNo uploads are waiting in area 99.\r\n"));
}

TEST_F(MaintenanceTest, MissingFilesAreReportedAndRetired) {
  Command("*.*\r", 119);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("File GAMMA.TXT not found on disk."));
  EXPECT_THAT(out, HasSubstr("4 matches found, 1 missing."));
  // The N turns prompting off, so GAMMA is moved without a further question.
  Command("*.*\rN\r", 120);
  out = Output();
  EXPECT_THAT(out, HasSubstr("File GAMMA.TXT not found on disk. Entry moved to dir #255"));
  EXPECT_THAT(out, HasSubstr("4 matches found, 1 missing, 1 deleted."));
  EXPECT_EQ(Record(c_).area, 255);
}

TEST_F(MaintenanceTest, RetiringOldEntriesListsThemAndAsksBeforeErasing) {
  // A cut-off, not the last digit of the year: 1989 and 1990 are both old.
  Command("*.ZIP\r010100\rN\rN\r", 133);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("File ALPHA.ZIP date: 061589"));
  EXPECT_THAT(out, HasSubstr("File BETA.ZIP date: 061590"));
  EXPECT_THAT(out, HasSubstr("Move these 2 entries to dir #255 and erase their files (Y/N) ? "));
  EXPECT_EQ(Record(a_).area, 2);
  EXPECT_TRUE(fs_.Exists("FILES\\GENERAL\\ALPHA.ZIP"));

  // The cut-off now lies between the two dates: ALPHA from 1989 goes and BETA from June 1990
  // stays. UPLOAD is the third match of the pattern.
  Command("*.ZIP\r010190\rN\rY\r", 133);
  out = Output();
  EXPECT_THAT(out, HasSubstr("File ALPHA.ZIP date: 061589. Entry moved to dir #255"));
  EXPECT_THAT(out, Not(HasSubstr("BETA.ZIP date: 061590. Entry")));
  EXPECT_THAT(out, HasSubstr("3 matches found, 1 old, 1 deleted."));
  EXPECT_EQ(Record(a_).area, 255);
  EXPECT_FALSE(fs_.Exists("FILES\\GENERAL\\ALPHA.ZIP"));
  EXPECT_TRUE(fs_.Exists("FILES\\GENERAL\\BETA.ZIP"));

  Command("*.ZIP\r0101\r", 133);
  EXPECT_THAT(Output(), HasSubstr("Invalid date. aborted."));
}

TEST_F(MaintenanceTest, KillErasesTheFileAfterTheWarning) {
  // Refusing the warning must keep the file; the second run confirms it.
  Command("BETA.ZIP\rN\r", 124);
  EXPECT_TRUE(fs_.Exists("FILES\\GENERAL\\BETA.ZIP"));
  Command("BETA.ZIP\rY\r", 124);
  EXPECT_THAT(Output(), HasSubstr("1 matches found and killed."));
  EXPECT_FALSE(fs_.Exists("FILES\\GENERAL\\BETA.ZIP"));
  EXPECT_EQ(Record(b_).area, 255);
}

TEST_F(MaintenanceTest, AddResizeRedescribeAndChangeUploader) {
  ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\NEW.TXT", "twelve bytes").ok());
  // The empty answer after the 3 is the uploader, which makes the command fill in Sysop.
  Command("new\rtxt\r3\r\rA new one\r2\r122526\rY\r", 101);
  EXPECT_THAT(Output(), HasSubstr("File size is 12 bytes."));
  // The count includes the placeholder, so the newest record is at count - 1.
  const uint32_t n = TheCatalog(*s_).Count().value() - 1;
  CatalogRecord r = Record(n);
  EXPECT_EQ(r.FileName(), "NEW.TXT");
  EXPECT_EQ(r.uploader, "Sysop");
  EXPECT_EQ(r.downloads, 3);
  // No final answer is typed, because the command ends before asking whether to add a file it
  // cannot find.
  Command("nothere\rtxt\r0\r\rx\r2\r122526\r", 101);
  EXPECT_THAT(Output(), HasSubstr("File not found!!!!"));
  // The name typed with its extension, or none at all, is refused at once.
  const uint32_t before = TheCatalog(*s_).Count().value();
  Command("new.txt\r", 101);
  const std::string dotted = Output();
  EXPECT_THAT(dotted, HasSubstr("Give the name without its extension"));
  EXPECT_THAT(dotted, Not(HasSubstr("Enter file extension")));
  Command("\r", 101);
  EXPECT_THAT(Output(), HasSubstr("No file name given; nothing added."));
  EXPECT_EQ(TheCatalog(*s_).Count().value(), before);

  // The file grows from 5 to 10 bytes behind the catalog's back, which the resize must pick up.
  ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\ALPHA.ZIP", "alpha grew").ok());
  Command("A*.*\r", 111);
  EXPECT_THAT(Output(), HasSubstr("File ALPHA.ZIP resized to 10 bytes"));
  EXPECT_EQ(Record(a_).size, 10);
  Command("ALPHA.ZIP\rBetter words\r", 125);
  EXPECT_EQ(Record(a_).description, "Better words");
  Command("ALPHA.ZIP\rjane doe\r", 131);
  EXPECT_EQ(Record(a_).uploader, "JANE DOE");
}

TEST_F(MaintenanceTest, BrowseEditsAndRewritesOnLeaving) {
  // N moves to BETA, 3 changes its description, 8 is refused and Q writes the edit. Checking ALPHA
  // too shows that the edit did not land on the record left behind.
  Command("N\r3\rChanged\r8\rQ\r", 103);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("1. File name......... ALPHA"));
  EXPECT_THAT(out, HasSubstr("1. File name......... BETA"));
  EXPECT_THAT(out, HasSubstr("Please use -Resize- option instead."));
  EXPECT_EQ(Record(b_).description, "Changed");
  EXPECT_EQ(Record(a_).description, "About ALPHA");
}

// Each pass clears the screen and shows the record again: what an answer got
// is said under it, where the sysop reads it; an empty name is not stored.
TEST_F(MaintenanceTest, BrowseSaysWhatAnAnswerGotBelowTheRedrawnRecord) {
  struct Case {
    const char* typed;
    const char* said;
  };
  const Case kCases[] = {
      {"8\rQ\r", "Please use -Resize- option instead."},
      {"K\rQ\r", "Answer a field number from 1 to 8, or Q, N, P or S."},
      {"1\r\rQ\r", "An entry must have a file name; name not changed."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    Command(c.typed, 103);
    const std::string out = Output();
    // The search for the message starts at the last redraw; one sent before the screen was cleared
    // would not be found.
    const size_t last_record = out.rfind("1. File name......... ALPHA");
    ASSERT_NE(last_record, std::string::npos);
    EXPECT_NE(out.find(c.said, last_record), std::string::npos) << out;
  }
  EXPECT_EQ(Record(a_).name, "ALPHA");
}

TEST_F(MaintenanceTest, PackDropsRetiredEntriesWithABackup) {
  // Retires BETA so that the pack has an entry to drop.
  Command("BETA.ZIP\r", 105);
  const std::string before = CatalogBytes();
  Command("N\r", 130);
  EXPECT_EQ(CatalogBytes(), before);
  Command("Y\r", 130);
  EXPECT_THAT(Output(), HasSubstr("Catalog packed: 3 files kept, 1 entries of dir #255 removed."));
  EXPECT_EQ(fs_.ReadFile("Filecat.bak").value(), before);
  // The placeholder, ALPHA, GAMMA and UPLOAD remain.
  EXPECT_EQ(CatalogBytes().size(), 4 * msgbase::kCatalogRecordSize);
  // GAMMA has moved up from record 3 to record 2, the place BETA had.
  EXPECT_EQ(CatalogBytes().substr(2 * msgbase::kCatalogRecordSize, msgbase::kCatalogRecordSize),
            Encoded(Record(2)));
  EXPECT_EQ(Record(2).FileName(), "GAMMA.TXT");
}

TEST_F(MaintenanceTest, PackRefusedWhileAnotherNodeHoldsTheCatalog) {
  // A second handle plays the other node. It must stay open with its shared lock on the guard byte
  // while the command runs, since that lock is what makes the pack refuse.
  auto holder = fs_.Open("Filecat.kt3", platform::Access::kReadWrite,
                         platform::Create::kOpenExisting);
  ASSERT_TRUE((*holder)
                  ->Lock(kCatalogPackGuard, 1, platform::LockMode::kShared, platform::Wait::kNoWait)
                  .ok());
  const std::string before = CatalogBytes();
  Command("Y\r", 130);
  EXPECT_THAT(Output(), HasSubstr("Another node is using the file catalog; it was not packed."));
  EXPECT_EQ(CatalogBytes(), before);
}

TEST_F(MaintenanceTest, ImportTakesLongLinesOfFilesOnDisk) {
  ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\IMPORT.ZIP", "imported!").ok());
  // The list's lines end at the area number (columns 74-75).
  const std::string good = ListLine("IMPORT.ZIP", "9", "12-01-26", "An imported file", "02", 75);
  const std::string gone = ListLine("NOFILE.ZIP", "9", "12-01-26", "Not on disk", "02", 75);
  // Of the three lines the first can be added; the second names no file on disk and the third is
  // too short.
  ASSERT_TRUE(fs_.WriteFile("LIST.FMS", good + "\r\n" + gone + "\r\nshort line\r\n").ok());
  Command("LIST.FMS\r", 135);
  EXPECT_THAT(Output(), HasSubstr("1 files added to the catalog."));
  const CatalogRecord r = Record(TheCatalog(*s_).Count().value() - 1);
  EXPECT_EQ(r.FileName(), "IMPORT.ZIP");
  EXPECT_EQ(r.date, "120126");
  EXPECT_EQ(r.area, 2);
  EXPECT_EQ(r.size, 9);
  EXPECT_EQ(r.description, "An imported file");
  Command("NONE.FMS\r", 135);
  EXPECT_THAT(Output(), HasSubstr("File does not exit."));
}

TEST_F(MaintenanceTest, FileCheckReportsFilesTheCatalogDoesNotKnow) {
  ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\STRAY.BIN", "?").ok());
  // Starts at a value that FileCheck does not return, so a call that did not happen would show.
  int code = -1;
  Run("", [&](Session& s) { code = FileCheck(s, {"1", "/FILECHECK", "FILES\\GENERAL"}); });
  EXPECT_EQ(code, 0);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Performing File-Check on Dir: FILES\\GENERAL"));
  // The name is padded to 14 characters, so the 9 of STRAY.BIN are followed by 5 blanks.
  EXPECT_THAT(out, HasSubstr("STRAY.BIN     BAD"));
  EXPECT_THAT(out, Not(HasSubstr("ALPHA.ZIP     BAD")));
  // NOWHERE is neither a folder nor a file, so it is tried as a plain name and nothing matches.
  Run("", [&](Session& s) { code = FileCheck(s, {"1", "/FILECHECK", "NOWHERE"}); });
  EXPECT_EQ(code, 1);
  EXPECT_THAT(Output(), HasSubstr("No files match NOWHERE."));
}

}  // namespace
}  // namespace kite::host
