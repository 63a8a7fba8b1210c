/*
 * Runs the disk implementation on a real folder, a fresh one for each test. Door files are laid
 * down as raw bytes, and node records go in and out through the record codec, so the results are
 * checked independently of the class under test. Claims are tried with two instances on the same
 * folder, standing for two front ends.
 */
#include "frontend/board_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "msgbase/records/node_record.h"
#include "msgbase/records/record_file.h"
#include "platform/linux/linux_file_system.h"

namespace kite::frontend {
namespace {

namespace fs = std::filesystem;

class BoardFilesTest : public ::testing::Test {
 protected:
  BoardFilesTest() {
    // Named after the running test, so tests run side by side do not share a folder; the removal
    // clears what an aborted run left.
    dir_ = fs::path(::testing::TempDir()) /
           ("board_files_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    files_ = NewDiskBoardFiles(dir_.string(), &lfs_);
  }
  // Runs before the members are destroyed, so a claim file may still be open here; Linux allows
  // removing it.
  ~BoardFilesTest() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void WriteNodes(const std::vector<msgbase::NodeRecord>& records) {
    auto f = msgbase::RecordFile<msgbase::NodeCodec>::Open(lfs_, (dir_ / "NODES.KT3").string(),
                                                           platform::Create::kTruncate);
    ASSERT_TRUE(f.ok()) << f.status().ToString();
    // The position in the vector becomes the node number, so entry 0 is there only to fill the
    // place before node 1.
    for (size_t i = 0; i < records.size(); ++i) ASSERT_TRUE((*f)->Write(i, records[i]).ok());
  }
  msgbase::NodeRecord ReadNode(int n) {
    auto f = msgbase::RecordFile<msgbase::NodeCodec>::Open(lfs_, (dir_ / "NODES.KT3").string(),
                                                           platform::Create::kOpenExisting);
    EXPECT_TRUE(f.ok());
    auto r = (*f)->Read(n);
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : msgbase::NodeRecord{};
  }

  fs::path dir_;
  // Must be declared before files_, which keeps a pointer to it and so has to be destroyed first.
  platform::LinuxFileSystem lfs_;
  std::unique_ptr<BoardFiles> files_;
};

TEST_F(BoardFilesTest, TakesTheDoorFileAsShellTextAndRemovesIt) {
  // In the second case the text from the end-of-file mark on must vanish, so 16 bytes shrink to
  // the 9 of "DOOR.EXE\n". The third case has no carriage return and must pass unchanged.
  const struct {
    const char* name;
    const char* file_name;
    std::string bytes;
    std::string script;
  } kCases[] = {
      {"dos line ends", "KITEDOR2.BAT", "GAME.EXE 28800 45 0 JOHN SMITH 1\r\n",
       "GAME.EXE 28800 45 0 JOHN SMITH 1\n"},
      {"end-of-file mark", "KITEDOR2.BAT", std::string("DOOR.EXE\r\n\x1a junk", 16), "DOOR.EXE\n"},
      {"lower-case name", "kitedor2.bat", "DOOR.EXE\n", "DOOR.EXE\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Write(c.file_name, c.bytes);
    auto got = files_->TakeDoorFile(2);
    ASSERT_TRUE(got.ok()) << got.status().ToString();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(**got, c.script);
    // The cases share node 2, so a file left behind here could be picked up by the next one.
    EXPECT_FALSE(fs::exists(dir_ / c.file_name));
  }
}

TEST_F(BoardFilesTest, NoDoorFileOfThisNode) {
  Write("KITEDOR1.BAT", "OTHER.EXE\r\n");
  auto got = files_->TakeDoorFile(2);
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->has_value());
  // Looking for node 2 must leave another node's door file alone.
  EXPECT_TRUE(fs::exists(dir_ / "KITEDOR1.BAT"));
}

TEST_F(BoardFilesTest, RefusesWhatIsNotAPlainDoorFile) {
  Write("target.sh", "echo owned\n");
  fs::create_symlink(dir_ / "target.sh", dir_ / "KITEDOR3.BAT");
  auto got = files_->TakeDoorFile(3);
  EXPECT_TRUE(got.status().IsCorruption());
  // symlink_status looks at the link itself, so even a dangling link would count as still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "KITEDOR3.BAT")));
  EXPECT_TRUE(fs::exists(dir_ / "target.sh")) << "the link is removed, not what it points at";

  // 200 KiB is over the 64 KiB limit, so the size in the listing is enough to refuse it unread.
  Write("KITEDOR4.BAT", std::string(200 * 1024, 'x'));
  EXPECT_TRUE(files_->TakeDoorFile(4).status().IsCorruption());
  EXPECT_FALSE(fs::exists(dir_ / "KITEDOR4.BAT"));
}

TEST_F(BoardFilesTest, DiscardRemovesEveryCaseOfTheName) {
  Write("KITEDOR5.BAT", "A\n");
  Write("kitedor5.bat", "B\n");
  // Begins with the same characters as node 5's name, so a match on the prefix alone would delete
  // it.
  Write("KITEDOR50.BAT", "C\n");
  files_->DiscardDoorFile(5);
  EXPECT_FALSE(fs::exists(dir_ / "KITEDOR5.BAT"));
  EXPECT_FALSE(fs::exists(dir_ / "kitedor5.bat"));
  EXPECT_TRUE(fs::exists(dir_ / "KITEDOR50.BAT"));
}

TEST_F(BoardFilesTest, NodeInUseReadsTheNodeFile) {
  auto missing = files_->NodeInUse(1);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(*missing) << "no node file yet: every node is free";

  std::vector<msgbase::NodeRecord> recs(3);
  recs[2].in_use = true;
  WriteNodes(recs);
  EXPECT_FALSE(*files_->NodeInUse(1));
  EXPECT_TRUE(*files_->NodeInUse(2));
  // The file holds records 0 to 2, so this read falls past its end and must count as free, not as
  // an error.
  auto past_end = files_->NodeInUse(40);
  ASSERT_TRUE(past_end.ok());
  EXPECT_FALSE(*past_end);
}

TEST_F(BoardFilesTest, TruncatedNodeRecordIsReported) {
  // One whole record of 417 bytes, followed by the first 100 bytes of record 1. Record 0 must stay
  // readable in spite of the torn one after it.
  Write("NODES.KT3", std::string(417 + 100, '\1'));
  EXPECT_TRUE(files_->NodeInUse(0).ok());
  auto torn = files_->NodeInUse(1);
  EXPECT_FALSE(torn.ok() && *torn) << "a torn record never reads as in use";
}

TEST_F(BoardFilesTest, ClearNodeInUseFreesOnlyThatNodeAndKeepsTheRest) {
  std::vector<msgbase::NodeRecord> recs(4);
  recs[2].in_use = true;
  recs[2].in_chat = true;
  recs[2].user_name = "JOHN SMITH";
  recs[2].activity = 512;
  recs[3].in_use = true;
  // The neighbour is in use too, so a write to the wrong record or a clearing of the whole file
  // would show.
  WriteNodes(recs);
  ASSERT_TRUE(files_->ClearNodeInUse(2).ok());
  msgbase::NodeRecord two = ReadNode(2);
  EXPECT_FALSE(two.in_use);
  EXPECT_FALSE(two.in_chat);
  EXPECT_EQ(two.user_name, "JOHN SMITH");
  EXPECT_EQ(two.activity, 512);
  EXPECT_TRUE(ReadNode(3).in_use);
  EXPECT_TRUE(files_->ClearNodeInUse(9).ok()) << "past the end: nothing to free";
  // Still four records: writing a cleared record 9 would have made the file longer.
  EXPECT_EQ(fs::file_size(dir_ / "NODES.KT3"), 4u * msgbase::kNodeRecordSize);
}

TEST_F(BoardFilesTest, AClaimedNodeIsRefusedToAnotherFrontEndUntilReleased) {
  // Two front ends on one board, each with its own open of the claim file.
  std::unique_ptr<BoardFiles> other = NewDiskBoardFiles(dir_.string(), &lfs_);
  ASSERT_TRUE(*files_->ClaimNode(1));
  // Both instances live in one process, so this needs locks that belong to the open file. Classic
  // POSIX record locks belong to the process and would let the second claim through.
  EXPECT_FALSE(*other->ClaimNode(1));
  EXPECT_TRUE(*other->ClaimNode(2)) << "claims are per node";
  EXPECT_FALSE(*files_->ClaimNode(2));
  files_->ReleaseNode(1);
  // Succeeds only if ReleaseNode really unlocked the byte, not just dropped the node from its own
  // map.
  EXPECT_TRUE(*other->ClaimNode(1));
  // The other instance holds nodes 1 and 2 at this point and releases neither by hand; destroying
  // it has to free the locks.
  other.reset();  // a front end that ends gives up its claims
  EXPECT_TRUE(*files_->ClaimNode(2));
  EXPECT_FALSE(fs::exists(dir_ / "NODES.KT3")) << "the node file is kite3's to create";
}

}  // namespace
}  // namespace kite::frontend
