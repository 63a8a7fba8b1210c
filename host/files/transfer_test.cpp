/*
 * Runs the download, upload, default-protocol and benchmark commands against a test file system,
 * with a runner that records the commands it is given. Command() takes the keys the caller types
 * and the number of the command, and Output() returns what the caller saw. Before that call a test
 * may set runner_->exits, the exit status of the protocol program, and runner_->effect, what
 * happens while it runs. The checks then look at the recorded shell line and arguments, the
 * catalog, the files left behind, and the counters of the user and of the day in s_.
 */
#include "host/files/transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/files/files_session_fixture.h"

namespace kite::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// "$@" hands each argument on as one word, so a path with a space in it stays whole; exec puts the
// batch file's shell in place of the outer one, whose exit status is then the batch file's own.
const char kShell[] = "exec sh ./FILETRAN.BAT \"$@\"";
const char kBatchShell[] = "exec sh ./BATCHTRA.BAT \"$@\"";

// The catalog shared by the tests: two files a caller may download, three refused for access, and
// one with a record but no folder.
class TransferTest : public FilesSessionTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, since AddFile works on the session and catalog it
    // prepares.
    FilesSessionTest::SetUp();
    // The size is chosen for round estimates: 24000 bytes * 1.25 / 2400 gives 12.5 minutes.
    doc_ = AddFile("KITEDOC", "ZIP", 2, "FILES\\GENERAL", std::string(24000, 'd'));
    AddFile("BYTES", "BIN", 2, "FILES\\GENERAL", std::string(3000, 'b'));
    AddFile("WAIT", "ZIP", 99, "FILES\\UPLOADS");
    AddFile("GONE", "ZIP", 255, "FILES\\GENERAL");
    AddFile("SECRET", "TXT", 3, "FILES\\GENERAL");
    AddFile("LOST", "ZIP", 2, "");
  }
  // Record number of KITEDOC.ZIP, for reading the record back after a transfer.
  uint32_t doc_ = 0;
};

TEST_F(TransferTest, SingleDownloadIsCountedWhenTheProtocolSaysSent) {
  // A small file sent within the minute is still charged: the program's exit
  // status says whether it went, not the clock.
  Command("X\rKITEDOC.ZIP\r", 113);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("   File: KITEDOC.ZIP   24000 bytes, 12.50 minutes"));
  EXPECT_THAT(out, HasSubstr("Total: 1 file, 24000 bytes, 12.50 minutes."));
  EXPECT_THAT(out, HasSubstr("Begin Xmodem transfer."));
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(runner_->commands[0].shell, kShell);
  // The order is what the batch file relies on: protocol letter first, then folder, name and
  // speed, with the direction last. S sends to the caller; an upload passes R in the same place.
  EXPECT_THAT(runner_->commands[0].argv,
              ElementsAre("X", fs_.RealPath("FILES\\GENERAL"), "KITEDOC.ZIP", "2400", "1", "S"));
  EXPECT_EQ(Record(doc_).downloads, 1);
  EXPECT_EQ(s_->user.downloads, 1);
  EXPECT_EQ(s_->user.download_kbytes, 24);
  EXPECT_EQ(s_->today.downloads, 1);
  EXPECT_EQ(s_->today.download_kbytes, 24);
  // Indexed by the file's area, so KITEDOC.ZIP from area 2 counts in element 2.
  EXPECT_EQ(s_->today.downloads_by_dir[2], 1);
}

TEST_F(TransferTest, FailedDownloadIsNotCharged) {
  runner_->exits = {1};
  // Half an hour passes, far more than the 12.5 minutes estimated, so a charge based on elapsed
  // time would show up here. Only the exit status of 1 may decide.
  runner_->effect = [&](Session&, const ExternalCommand&) { clock_.AdvanceMinutes(30); };
  const std::string before = CatalogBytes();
  Command("X\rKITEDOC.ZIP\r", 113);
  EXPECT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(CatalogBytes(), before);
  EXPECT_EQ(s_->user.downloads, 0);
  EXPECT_EQ(s_->today.downloads, 0);
}

// The count goes from 255 to 0, as in a single byte: 255 + 1 = 256, which leaves 0. A change that
// widens the field or stops it at 255 fails here.
TEST_F(TransferTest, DownloadCountWrapsFrom255) {
  CatalogRecord r = Record(doc_);
  r.downloads = 255;
  ASSERT_TRUE(TheCatalog(*s_).Write(doc_, r).ok());
  Command("X\rKITEDOC.ZIP\r", 113);
  EXPECT_EQ(Record(doc_).downloads, 0);
}

TEST_F(TransferTest, FilesCallersMayNotTakeAreRefused) {
  // The last two cases differ in where the search fails: LOST.ZIP has a catalog record but no file
  // to go with it, while NONE.ZIP has no record at all.
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"WAIT.ZIP", "Sorry, but you do not have access to that file!"},
      {"GONE.ZIP", "Sorry, but you do not have access to that file!"},
      {"SECRET.TXT", "Sorry, but you do not have access to that file!"},
      {"LOST.ZIP", "   File LOST.ZIP not found on disk."},
      {"NONE.ZIP", "   File NONE.ZIP not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second return is an empty line after the refused name; the command then ends with the
    // Aborted line instead of starting a transfer.
    Command(std::string("X\r") + c.name + "\r\r", 113);
    const std::string out = Output();
    EXPECT_THAT(out, HasSubstr(c.says));
    EXPECT_THAT(out, HasSubstr("   Aborted"));
  }
  EXPECT_TRUE(runner_->commands.empty());
}

TEST_F(TransferTest, BatchDownloadSendsTheChosenFilesInOneRun) {
  // The empty line after BYTES.BIN closes the list and starts the transfer.
  Command("Z\rKITEDOC.ZIP\rBYTES.BIN\r\r", 113);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Batch-protocol download. Max 5 files."));
  EXPECT_THAT(out, HasSubstr("Enter filename #2 or enter when finished : "));
  // The estimate covers the sum, 24000 + 3000 = 27000 bytes, and is lower than the 12.50 minutes
  // Xmodem needs for KITEDOC.ZIP alone, because the time factor goes with the protocol: 27000 *
  // 1.05 / 2400 = 11.8125.
  EXPECT_THAT(out, HasSubstr("Total: 2 files, 27000 bytes, 11.81 minutes."));
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(runner_->commands[0].shell, kBatchShell);
  // Unlike the single form, the direction comes second and the number of files stands before the
  // names, each given as a full path because the files may lie in different folders.
  EXPECT_THAT(runner_->commands[0].argv,
              ElementsAre("Z", "S", "1", "2400", "2", fs_.RealPath("FILES\\GENERAL\\KITEDOC.ZIP"),
                          fs_.RealPath("FILES\\GENERAL\\BYTES.BIN")));
  EXPECT_EQ(s_->user.downloads, 2);
  EXPECT_EQ(s_->user.download_kbytes, 27);
  EXPECT_EQ(s_->today.downloads_by_dir[2], 2);
}

TEST_F(TransferTest, BatchStopsAskingAfterFiveFiles) {
  // No empty line follows the fifth name: reaching the limit starts the transfer by itself. The
  // same name given five times counts as five files.
  Command("Z\rBYTES.BIN\rBYTES.BIN\rBYTES.BIN\rBYTES.BIN\rBYTES.BIN\r", 113);
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(runner_->commands[0].argv[4], "5");
  EXPECT_THAT(Output(), Not(HasSubstr("Enter filename #6")));
}

TEST_F(TransferTest, ThePlaypenIsTheNodesOwnAndIsEmptiedAfter) {
  // With a playpen set, the files are gathered in a folder of the node's own and the program gets
  // one wildcard for them. The limit rises from 5 to 30, since the names no longer have to fit on
  // the command line one by one.
  s_->control.config.playpen = "PLAYPEN";
  std::vector<std::string> seen;
  // The folder has to be listed while the program runs, because it is empty again once Command()
  // returns. A failing ASSERT in here leaves only the lambda, not the test.
  runner_->effect = [&](Session&, const ExternalCommand&) {
    std::vector<platform::DirEntry> files;
    ASSERT_TRUE(fs_.List("PLAYPEN\\NODE1", "*.*", &files).ok());
    for (const auto& f : files) seen.push_back(f.name);
  };
  Command("Z\rBYTES.BIN\r\r", 113);
  EXPECT_THAT(Output(), HasSubstr("Batch-protocol download. Max 30 files."));
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(runner_->commands[0].argv.back(), fs_.RealPath("PLAYPEN\\NODE1") + "/*.*");
  EXPECT_THAT(seen, ElementsAre("BYTES.BIN"));
  std::vector<platform::DirEntry> after;
  ASSERT_TRUE(fs_.List("PLAYPEN\\NODE1", "*.*", &after).ok());
  EXPECT_TRUE(after.empty());
}

TEST_F(TransferTest, TimeLeftMustExceedTheRoundedEstimate) {
  // 24000 bytes at 2400 with 1.25: 12.5 minutes, rounded 13.
  const int left = s_->io().MinutesLeft();
  // Brings the time left to exactly 13 minutes. That is more than the exact 12.5 but not more than
  // the rounded 13, so the transfer is refused.
  s_->io().SetTimeAdjust(13 - left);
  Command("X\rKITEDOC.ZIP\r", 113);
  EXPECT_THAT(Output(), HasSubstr("You do not have enough time!"));
  EXPECT_TRUE(runner_->commands.empty());
}

TEST_F(TransferTest, NoConnectSpeedMeansNoEstimate) {
  // A speed of 0 cannot be divided by, so the estimate becomes 0.00 and the transfer goes ahead.
  s_->connect_speed = 0;
  Command("X\rKITEDOC.ZIP\r", 113);
  EXPECT_THAT(Output(), HasSubstr("Total: 1 file, 24000 bytes, 0.00 minutes."));
  EXPECT_EQ(runner_->commands.size(), 1u);
}

TEST_F(TransferTest, DefaultProtocolIsOfferedAndChosen) {
  Command("j\rx\r", 115);  // no protocol J: said, and asked again
  EXPECT_THAT(Output(), HasSubstr("There is no protocol J: ? lists them."));
  EXPECT_EQ(s_->user.default_protocol, 'X');
  // The leading return is an empty answer to the protocol question and takes the X stored by the
  // command before.
  Command("\rKITEDOC.ZIP\r", 113);
  EXPECT_THAT(Output(), HasSubstr("or [enter] for [X] > "));
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(runner_->commands[0].argv[0], "X");
  Command("", 116);
  EXPECT_THAT(Output(), HasSubstr("Z Zmodem"));
}

// Inherits the catalog and the runner. The tests of TransferTest do not run again here, because
// TEST_F ties each test to the one fixture it names.
class UploadTest : public TransferTest {
 protected:
  // The protocol program "receives" `name` with `contents` into its folder.
  void Receive(const std::string& name, const std::string& contents) {
    // The name and contents are captured by copy because the runner calls this later, during
    // Command(), when the parameters of Receive are gone.
    runner_->effect = [=, this](Session&, const ExternalCommand& c) {
      ASSERT_EQ(c.argv.size(), 6u);
      ASSERT_TRUE(fs_.WriteFile("KITEUP1.TMP\\" + name, contents).ok());
    };
  }
  // Joins the names into one string, so comparing the value before and after a command shows both
  // added and removed files.
  std::string UploadDirListing() {
    std::vector<platform::DirEntry> files;
    EXPECT_TRUE(fs_.List("FILES\\UPLOADS", "*.*", &files).ok());
    std::string names;
    for (const auto& f : files) names += f.name + " ";
    return names;
  }
};

TEST_F(UploadTest, AnUploadLandsInArea99WithTheUploadersNameAndEarnsCredit) {
  Receive("NEWFILE.ZIP", std::string(5000, 'n'));
  Command("X\rnewfile.zip\rA new file\r", 114);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Begin Xmodem upload of NEWFILE.ZIP."));
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_EQ(runner_->commands[0].shell, kShell);
  EXPECT_THAT(runner_->commands[0].argv,
              ElementsAre("X", fs_.RealPath("KITEUP1.TMP"), "NEWFILE.ZIP", "2400", "1", "R"));
  // A new record is appended, and records count from 0, so the upload is at Count() - 1.
  const uint32_t n = TheCatalog(*s_).Count().value() - 1;
  const CatalogRecord r = Record(n);
  EXPECT_EQ(r.FileName(), "NEWFILE.ZIP");
  // The same area as WAIT.ZIP, which callers are refused: a new upload cannot be downloaded by
  // them yet.
  EXPECT_EQ(r.area, 99);
  EXPECT_EQ(r.uploader, "JOHN SMITH");
  EXPECT_EQ(r.size, 5000);
  EXPECT_EQ(r.description, "A new file");
  EXPECT_EQ(r.date, "010126");
  EXPECT_EQ(fs_.ReadFile("FILES\\UPLOADS\\NEWFILE.ZIP").value(), std::string(5000, 'n'));
  EXPECT_EQ(s_->user.uploads, 1);
  EXPECT_EQ(s_->user.upload_kbytes, 5);
  EXPECT_EQ(s_->today.uploads, 1);
  std::vector<platform::DirEntry> left;
  ASSERT_TRUE(fs_.List("KITEUP1.TMP", "*.*", &left).ok());
  EXPECT_TRUE(left.empty());
}

TEST_F(UploadTest, RefusedNamesChangeNothing) {
  const std::string catalog = CatalogBytes();
  const std::string uploads = UploadDirListing();
  // Each name breaks the pattern of up to 8 characters, a dot and up to 3 more, or holds something
  // a path or program would read differently: a parent folder, a leading dash, a space, a wildcard
  // or a drive letter.
  for (const char* name : {"../USERS.KT3", "-rf", "A B.ZIP", "TOOLONGNAME.ZIP", "A.ZIPX",
                           "A.B.C", "*.ZIP", "C:X.ZIP", "..\\X.ZIP", "."}) {
    SCOPED_TRACE(name);
    Command(std::string("X\r") + name + "\r", 114);
    EXPECT_THAT(Output(), HasSubstr("Sorry, but that filename is invalid. Please try again."));
  }
  EXPECT_TRUE(runner_->commands.empty());
  EXPECT_EQ(CatalogBytes(), catalog);
  EXPECT_EQ(UploadDirListing(), uploads);
  EXPECT_FALSE(fs_.Exists("USERS.KT3.bak"));
}

TEST_F(UploadTest, NamesAlreadyTakenAreRefusedBeforeTheTransfer) {
  // Put on disk without a catalog record, so that only a look at the folders can find it.
  ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\STRAY.ZIP", "x").ok());
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"KITEDOC.ZIP", "Sorry, but that file already exists."},
      {"KITEDOC.ARC", "Sorry, but that file already exists with a different extension."},
      {"STRAY.ZIP", "The file you are trying to upload exists on disk, but not in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Command(std::string("X\r") + c.name + "\r", 114);
    EXPECT_THAT(Output(), HasSubstr(c.says));
  }
  EXPECT_TRUE(runner_->commands.empty());
}

TEST_F(UploadTest, APartialUploadIsNeitherCataloguedNorCredited) {
  Receive("NEWFILE.ZIP", "half of it");
  // A file did arrive, but the exit status of 1 outweighs that: it is deleted from the receiving
  // folder as well.
  runner_->exits = {1};
  const std::string catalog = CatalogBytes();
  Command("X\rNEWFILE.ZIP\rdesc\r", 114);
  EXPECT_THAT(Output(), HasSubstr("Aborted Transfer."));
  EXPECT_EQ(CatalogBytes(), catalog);
  EXPECT_FALSE(fs_.Exists("FILES\\UPLOADS\\NEWFILE.ZIP"));
  EXPECT_FALSE(fs_.Exists("KITEUP1.TMP\\NEWFILE.ZIP"));
  EXPECT_EQ(s_->user.uploads, 0);
}

TEST_F(UploadTest, ANameTakenMeanwhileByAnotherNodeIsRefusedUnderTheLock) {
  // The name was still free when the caller typed it, and is taken only while the program runs. A
  // single check before the transfer would miss this and leave two records named RACE.ZIP.
  runner_->effect = [&](Session&, const ExternalCommand&) {
    ASSERT_TRUE(fs_.WriteFile("KITEUP1.TMP\\RACE.ZIP", "mine").ok());
    // Node 2 catalogues the same name while this transfer runs.
    auto other = Catalog::Open(fs_, "Filecat.kt3");
    CatalogRecord r;
    r.name = "RACE";
    r.extension = "ZIP";
    r.area = 2;
    ASSERT_TRUE((*other)->Append(r).ok());
    ASSERT_TRUE(fs_.WriteFile("FILES\\GENERAL\\RACE.ZIP", "theirs").ok());
  };
  Command("X\rRACE.ZIP\rmine\r", 114);
  EXPECT_THAT(Output(), HasSubstr("Sorry, but that file already exists."));
  EXPECT_FALSE(fs_.Exists("FILES\\UPLOADS\\RACE.ZIP"));
  EXPECT_EQ(fs_.ReadFile("FILES\\GENERAL\\RACE.ZIP").value(), "theirs");
  EXPECT_EQ(s_->user.uploads, 0);
}

TEST_F(UploadTest, AFullDiskLeavesTheCatalogAndCountersAsTheyWere) {
  runner_->effect = [&](Session&, const ExternalCommand&) {
    ASSERT_TRUE(fs_.WriteFile("KITEUP1.TMP\\FULL.ZIP", "contents").ok());
    // Set after the received file is written, so the failure hits the storing of the upload and
    // not its arrival.
    fs_.FailAfter(1, platform::MemFileSystem::Fault::kDiskFull, platform::MemFileSystem::Mode::kAlways);
  };
  const std::string catalog = CatalogBytes();
  Command("X\rFULL.ZIP\rdesc\r", 114);
  fs_.ClearFault();
  EXPECT_THAT(Output(), HasSubstr("Your upload could not be stored. Please inform the sysop."));
  EXPECT_EQ(CatalogBytes(), catalog);
  EXPECT_FALSE(fs_.Exists("FILES\\UPLOADS\\FULL.ZIP"));
  EXPECT_EQ(s_->user.uploads, 0);
  EXPECT_EQ(s_->user.upload_kbytes, 0);
  EXPECT_EQ(s_->today.uploads, 0);
}

TEST_F(UploadTest, AnUploadInASubBoardWithItsOwnAreaGoesThere) {
  // This sub-board has area 2 of its own, which replaces the usual 99 in the record; the file
  // itself still goes to the common upload folder.
  SelectConference(*s_, 2);
  Receive("own.zip", "x");  // the sender's name in lower case is the same file
  Command("X\rOWN.ZIP\rd\r", 114);
  const CatalogRecord r = Record(TheCatalog(*s_).Count().value() - 1);
  EXPECT_EQ(r.FileName(), "OWN.ZIP");
  EXPECT_EQ(r.area, 2);
  EXPECT_TRUE(fs_.Exists("FILES\\UPLOADS\\OWN.ZIP"));
}

TEST_F(TransferTest, BenchmarkUsesTheNodesOwnFileAndRemovesIt) {
  bool existed = false;
  runner_->effect = [&](Session&, const ExternalCommand&) {
    // Read during the run, since the file is removed afterwards.
    existed = fs_.ReadFile("PROTBENC1.TMP").value() == std::string(32768, '\0');
    clock_.AdvanceMinutes(2);
  };
  Command("X\r", 117);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(fs_.Exists("PROTBENC1.TMP"));
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_THAT(runner_->commands[0].argv, ElementsAre("X", ".", "PROTBENC1.TMP", "2400", "1", "S"));
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Transfer time...... 2 minutes"));
  // The constant is the factor of the estimate worked backwards: 2 minutes * 2400 / 32768 bytes =
  // 0.146, shown as 0.15.
  EXPECT_THAT(out, HasSubstr("Time constant...... 0.15"));
}

TEST_F(TransferTest, SendFileByPathSendsWithoutCounting) {
  ASSERT_TRUE(fs_.WriteFile("PACK1.KT3", std::string(2400, 'p')).ok());
  FileSender* sender = s_->Service<FileSender>();
  ASSERT_NE(sender, nullptr);
  bool sent = false;
  // The only key input is the protocol choice, as the path comes from the calling code. The result
  // is true only if the program reports success.
  Run("X\r", [&](Session& s) { sent = sender->SendFileByPath(s, "PACK1.KT3"); });
  EXPECT_TRUE(sent);
  ASSERT_EQ(runner_->commands.size(), 1u);
  EXPECT_THAT(runner_->commands[0].argv,
              ElementsAre("X", fs_.RealPath("."), "PACK1.KT3", "2400", "1", "S"));
  EXPECT_EQ(s_->user.downloads, 0);
  runner_->exits = {2};
  Run("X\r", [&](Session& s) { sent = sender->SendFileByPath(s, "PACK1.KT3"); });
  EXPECT_FALSE(sent);
  // A missing file gives the same false as a failed transfer.
  Run("Z\r", [&](Session& s) { sent = sender->SendFileByPath(s, "MISSING.KT3"); });
  EXPECT_FALSE(sent);
  EXPECT_THAT(Output(), HasSubstr("   Aborted"));
}

TEST_F(TransferTest, WithoutARunnerOrBatchFileTheCallerIsTold) {
  ASSERT_TRUE(fs_.Remove("FILETRAN.BAT").ok());
  Command("X\rKITEDOC.ZIP\r", 113);
  EXPECT_THAT(Output(), HasSubstr("The transfer program FILETRAN.BAT is missing."));
  EXPECT_EQ(s_->user.downloads, 0);
}

}  // namespace
}  // namespace kite::host
