/*
 * Drives the archive commands with typed keys and checks the screen text, the arguments given to
 * the tool, the catalog and the files on disk. No real archive tool runs: a test sets an effect on
 * the fixture's runner, which writes the files the batch file would have written, and may set the
 * exit codes. Each effect has to be in place before the command that triggers it. The runner's
 * list of commands also shows when nothing was started.
 */
#include "host/files/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/files/files_session_fixture.h"

namespace kite::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const char kArcShell[] = "exec sh ./KITEARC.BAT \"$@\"";

// Sets up one file for each situation: a ZIP and an ARC to look into, a ZOO that can be converted
// but not viewed, a ZIP in an area closed to the caller, and a text file that is no archive.
class ArchiveTest : public FilesSessionTest {
 protected:
  void SetUp() override {
    FilesSessionTest::SetUp();
    // The order of these calls matters: OLD.ARC is added right after DOCS.ZIP, and a later test
    // finds its record as zip_ + 1.
    zip_ = AddFile("DOCS", "ZIP", 2, "FILES\\GENERAL", "PK zip bytes");
    AddFile("OLD", "ARC", 2, "FILES\\GENERAL", "arc bytes");
    AddFile("PICS", "ZOO", 2, "FILES\\GENERAL", "zoo bytes");
    AddFile("SECRET", "ZIP", 3, "FILES\\GENERAL", "staff");
    AddFile("NOTES", "TXT", 2, "FILES\\GENERAL", "plain text notes");
  }
  // The batch file writes `listing` as its listing file.
  void Lists(const std::string& listing) {
    // The effect runs after this function has returned, so the listing is captured by copy. The
    // listing file is the last argument of the view, test and read verbs, which is why argv.back()
    // names it; conversions have no such argument.
    runner_->effect = [=, this](Session&, const ExternalCommand& c) {
      ASSERT_TRUE(fs_.WriteFile(c.argv.back(), listing).ok());
    };
  }
  uint32_t zip_ = 0;
};

TEST_F(ArchiveTest, ViewAndTestRunTheVerbOfTheKindAndShowTheListing) {
  Lists("  Length  Name\r\n      12  HELLO.TXT\r\n");
  Command("DOCS.ZIP\r", 106);
  EXPECT_THAT(Output(), HasSubstr("HELLO.TXT"));
  Command("OLD.ARC\r", 107);
  ASSERT_EQ(runner_->commands.size(), 2u);
  EXPECT_EQ(runner_->commands[0].shell, kArcShell);
  EXPECT_THAT(runner_->commands[0].argv,
              ElementsAre("VZ", fs_.RealPath("FILES\\GENERAL\\DOCS.ZIP"), "*.*", "KITEARC1.TMP"));
  EXPECT_THAT(runner_->commands[1].argv,
              ElementsAre("TA", fs_.RealPath("FILES\\GENERAL\\OLD.ARC"), "*.*", "KITEARC1.TMP"));
}

// The effect is left unset, so this run writes no listing. The old text could appear only if it
// had survived the clearing before the run.
TEST_F(ArchiveTest, AStaleListingIsNeverShownForANewRun) {
  ASSERT_TRUE(fs_.WriteFile("KITEARC1.TMP", "LEFT OVER FROM BEFORE\r\n").ok());
  runner_->exits = {1};
  Command("DOCS.ZIP\r", 106);
  const std::string out = Output();
  EXPECT_THAT(out, Not(HasSubstr("LEFT OVER")));
  EXPECT_THAT(out, HasSubstr("The archive tool reported an error."));
}

// The member cases cover a path, an option and a wildcard. The last case needs a member name in
// its keys because command 108 asks for it before it looks at the kind of archive.
TEST_F(ArchiveTest, RefusalsBeforeAnythingRuns) {
  struct Case {
    int command;
    const char* keys;
    const char* says;
  } cases[] = {
      {106, "PICS.ZOO\r", "PICS.ZOO is not a know archive type!"},
      {107, "PICS.ZOO\r", "PICS.ZOO is not a known archive type!"},
      {106, "SECRET.ZIP\r", "Sorry, but you do not have access to that file!"},
      {106, "NONE.ZIP\r", "Sorry, but that file cannot be found."},
      {108, "DOCS.ZIP\r../../USERS.KT3\r", "Sorry, but you entered an invalid arc-member filename"},
      {108, "DOCS.ZIP\r-d\r", "Sorry, but you entered an invalid arc-member filename"},
      {108, "DOCS.ZIP\rA*\r", "Sorry, but you entered an invalid arc-member filename"},
      {108, "PICS.ZOO\rX.TXT\r", "PICS.ZOO is not a know archive!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Command(c.keys, c.command);
    EXPECT_THAT(Output(), HasSubstr(c.says));
  }
  // Checked once after the loop, since a command started by any of the cases would still be in the
  // list.
  EXPECT_TRUE(runner_->commands.empty());
}

TEST_F(ArchiveTest, AMemberIsReadToTheListingOnly) {
  Lists("Hello from inside.\r\n");
  // The member is typed in small letters and must reach the tool in capitals.
  Command("DOCS.ZIP\rhello.txt\r", 108);
  EXPECT_THAT(Output(), HasSubstr("Hello from inside."));
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_THAT(runner_->commands[0].argv,
              ElementsAre("RZ", fs_.RealPath("FILES\\GENERAL\\DOCS.ZIP"), "HELLO.TXT",
                          "KITEARC1.TMP"));
}

TEST_F(ArchiveTest, ConversionToZipRewritesTheRecordAndErasesTheOriginal) {
  runner_->effect = [&](Session&, const ExternalCommand& c) {
    ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\OLD.ZIP", "new zip").ok());
    EXPECT_THAT(c.argv, ElementsAre("ZA", fs_.RealPath("FILES\\GENERAL\\OLD.ZIP"),
                                    fs_.RealPath("FILES\\GENERAL\\OLD.ARC")));
  };
  Command("OLD.ARC\r", 132);
  const std::string out = Output();
  // The sizes are the lengths of the test contents: "arc bytes" has 9 characters and "new zip" has
  // 7.
  EXPECT_THAT(out, HasSubstr("Zipping OLD.ARC: Original size - 9 New size - 7"));
  EXPECT_THAT(out, HasSubstr("1 matches found, 1 zipped."));
  EXPECT_FALSE(fs_.Exists("FILES\\GENERAL\\OLD.ARC"));
  // The record keeps its number; only its extension and size change.
  EXPECT_EQ(Record(zip_ + 1).FileName(), "OLD.ZIP");
  EXPECT_EQ(Record(zip_ + 1).size, 7);
}

TEST_F(ArchiveTest, AConversionThatFailsLeavesTheOriginalAndTheRecord) {
  // Comparing the raw bytes catches a change in any record, not just in the one being converted.
  const std::string before = CatalogBytes();
  struct Case {
    const char* name;
    int exit;
    bool writes;
  } cases[] = {
      {"no new file", 0, false},
      // The tool says it failed: whatever it left is not trusted.
      {"tool failed", 2, true},
  };
  // The ZIP is removed at the end of each round, because a leftover one would make a later round
  // stop at "ZIP already exists" before the tool runs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the second case a file with content does appear, so the exit code alone has to cause the
    // refusal.
    runner_->exits = {c.exit};
    runner_->effect = [&](Session&, const ExternalCommand&) {
      if (c.writes) ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\OLD.ZIP", "half").ok());
    };
    Command("OLD.ARC\r", 132);
    EXPECT_THAT(Output(), HasSubstr(" Error - new arc file not found - aborting"));
    EXPECT_TRUE(fs_.Exists("FILES\\GENERAL\\OLD.ARC"));
    EXPECT_EQ(CatalogBytes(), before);
    (void)fs_.Remove("FILES\\GENERAL\\OLD.ZIP");
  }
}

// The first half repacks a ZIP onto its own name, where the usual removal of the original would
// destroy the result. The new size, 7, is the length of "smaller".
TEST_F(ArchiveTest, ZipToZipKeepsTheNameAndAnExistingZipRefusesOthers) {
  runner_->effect = [&](Session&, const ExternalCommand& c) {
    ASSERT_EQ(c.argv[0], "ZZ");
    ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\DOCS.ZIP", "smaller").ok());
  };
  Command("DOCS.ZIP\r", 132);
  EXPECT_THAT(Output(), HasSubstr("1 matches found, 1 zipped."));
  EXPECT_TRUE(fs_.Exists("FILES\\GENERAL\\DOCS.ZIP"));
  EXPECT_EQ(Record(zip_).size, 7);

  // This file has no catalog record, so the refusal must come from the disk. The effect above is
  // still set and would fail on the verb ZF if the tool were started.
  ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\NOTES.ZIP", "already").ok());
  Command("NOTES.TXT\r", 132);
  EXPECT_THAT(Output(), HasSubstr("Error when zipping NOTES.TXT - ZIP already exists."));
}

TEST_F(ArchiveTest, PackingAnArcIsRefusedAsItsOwnTarget) {
  // OLD.ARC is its own target and is already there, so the refusal comes before any run. The
  // second command shows that another file still converts.
  Command("OLD.ARC\r", 112);
  EXPECT_THAT(Output(), HasSubstr("Error when archiving OLD.ARC - Archive already exists."));
  runner_->effect = [&](Session&, const ExternalCommand& c) {
    ASSERT_EQ(c.argv[0], "AA");
    ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\NOTES.ARC", "arc'd").ok());
  };
  Command("NOTES.TXT\r", 112);
  EXPECT_THAT(Output(), HasSubstr("1 matches found, 1 archived."));
  EXPECT_FALSE(fs_.Exists("FILES\\GENERAL\\NOTES.TXT"));
}

TEST_F(ArchiveTest, AnUploadWithAnExtensionOfZipextsEndsAsAZip) {
  // One upload starts two outside programs, first the transfer and then the archive tool, so the
  // effect tells them apart by the shell text.
  runner_->effect = [&](Session&, const ExternalCommand& c) {
    if (c.shell.find("FILETRAN") != std::string::npos) {
      ASSERT_TRUE(fs_.WriteFile("KITEUP1.TMP\\UP.TXT", "uploaded text").ok());
    } else {
      ASSERT_EQ(c.argv[0], "ZF");
      ASSERT_TRUE(fs_.WriteFile("FILES\\UPLOADS\\UP.ZIP", "zipped").ok());
    }
  };
  Command("X\rUP.TXT\rsome text\r", 114);
  EXPECT_THAT(Output(), HasSubstr("1 matches found, 1 zipped."));
  // The count includes the placeholder at 0, so the newest record is at count minus one.
  const CatalogRecord r = Record(TheCatalog(*s_).Count().value() - 1);
  EXPECT_EQ(r.FileName(), "UP.ZIP");
  // Conversion must leave the upload's area as it was.
  EXPECT_EQ(r.area, 99);
  EXPECT_FALSE(fs_.Exists("FILES\\UPLOADS\\UP.TXT"));
}

}  // namespace
}  // namespace kite::host
