// Replacing an area's files: a commit cut short, and a mark left by a packer
// that died before it replaced anything.
#include <gtest/gtest.h>

#include "msgbase/vx/vx_base.h"
#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

class VxPackTest : public ::testing::Test {
 protected:
  VxPackTest() { EXPECT_TRUE(fs_.MakeDir("C:\\MSG").ok()); }
  int32_t Post(VxBase& vx, const std::string& tag, const std::string& subject) {
    MessageHeader h;
    h.from = "Ann";
    h.subject = subject;
    const std::string text = subject + "\r";
    auto n = vx.WriteNewMessage(tag, h, &text);
    EXPECT_TRUE(n.ok()) << n.status().ToString();
    return n.ok() ? *n : -1;
  }
  std::string Subject(const std::string& tag, int32_t n) {
    VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    MessageHeader h;
    EXPECT_TRUE(vx.ReadMessageHeader(tag, n, &h).ok());
    return h.subject;
  }
  platform::MemFileSystem fs_;
};

TEST_F(VxPackTest, ACommitCutShortIsCompletedByTheNextOpen) {
  VxBase vx(fs_);
  vx.SetMessageBasePath("C:\\MSG\\");
  Post(vx, "AREA", "old 1");
  Post(vx, "AREA", "old 2");
  Post(vx, "NEW", "new 1");
  vx.ResetVxArea();
  // The packer died after its commit file, having renamed the index only.
  for (const char* ext : {".IDX", ".BDY"}) {
    auto bytes = fs_.ReadFile(std::string("C:\\MSG\\NEW") + ext);
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(fs_.WriteFile(std::string("C:\\MSG\\AREA.PK") + (ext[1] == 'I' ? "I" : "B"), *bytes)
                    .ok());
  }
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\AREA.PKR", std::string(2000, '\0')).ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\AREA.PKD", "").ok());
  ASSERT_TRUE(fs_.Rename("C:\\MSG\\AREA.PKI", "C:\\MSG\\AREA.IDX").ok());

  EXPECT_EQ(*vx.HighestVxMessage("AREA"), 1);
  EXPECT_EQ(Subject("AREA", 1), "new 1");
  for (const char* gone : {"C:\\MSG\\AREA.PKD", "C:\\MSG\\AREA.PKB", "C:\\MSG\\AREA.PKR"})
    EXPECT_FALSE(fs_.Exists(gone)) << gone;
  EXPECT_TRUE(fs_.Exists("C:\\MSG\\AREA.RNM"));
}

TEST_F(VxPackTest, AMarkLeftByAPackerThatDiedIsClearedAndNothingIsLost) {
  VxBase board(fs_);
  board.SetMessageBasePath("C:\\MSG\\");
  Post(board, "AREA", "one");
  {
    VxBase packer(fs_);
    packer.SetMessageBasePath("C:\\MSG\\");
    ASSERT_TRUE(packer.OpenVxArea("AREA").ok());
    ASSERT_TRUE(packer.HoldArea().ok());
    // While the area is held, nobody else stores (the fake refuses where Linux waits).
    MessageHeader h;
    EXPECT_TRUE(board.WriteNewMessage("AREA", h).status().IsBusy());
    ASSERT_TRUE(packer.MarkIndexReplaced().ok());
  }  // the packer is gone, its locks with it
  EXPECT_EQ(Post(board, "AREA", "two"), 2);
  EXPECT_EQ(Subject("AREA", 2), "two");
  VxBase fresh(fs_);
  fresh.SetMessageBasePath("C:\\MSG\\");
  ASSERT_TRUE(fresh.OpenVxArea("AREA").ok());
  EXPECT_FALSE(*fresh.IndexReplaced());
  EXPECT_EQ(Post(fresh, "AREA", "three"), 3);
}

}  // namespace
}  // namespace kite::msgbase
