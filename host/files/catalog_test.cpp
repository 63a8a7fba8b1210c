/*
 * Checks the catalog through the exact bytes it leaves on disk and through the in-memory index of
 * each node. A node here is one Catalog object. The nodes of a test share a single in-memory file
 * system, so they meet only through the file's bytes and locks, while each keeps an index that can
 * fall behind. Most tests append records, act from one node or two, then compare the whole file
 * with an image put together from separately encoded records.
 */
#include "host/files/catalog.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/fake/mem_file_system.h"

namespace kite::host {
namespace {

using platform::LockMode;
using platform::MemFileSystem;
using platform::Wait;

// The same arguments give an equal record, so a test can build the expected record again instead
// of keeping the one it appended.
CatalogRecord File(const std::string& name, const std::string& ext, int area, int size = 100) {
  CatalogRecord r;
  r.name = name;
  r.extension = ext;
  r.area = static_cast<uint8_t>(area);
  r.size = size;
  r.date = "122526";
  r.uploader = "BOARD SYSOP";
  r.description = name + " file";
  return r;
}

// Encodes one record at its fixed size, so joining the results in record order, placeholder first,
// gives the expected image of the whole file.
std::string Encoded(const CatalogRecord& r) {
  std::array<uint8_t, msgbase::kCatalogRecordSize> b{};
  msgbase::EncodeCatalogRecord(r, b);
  return std::string(b.begin(), b.end());
}

class CatalogTest : public ::testing::Test {
 protected:
  // Every call opens the same path again, giving a node with its own handle and its own index.
  std::unique_ptr<Catalog> OpenNode() {
    auto c = Catalog::Open(fs_, "Filecat.kt3");
    EXPECT_TRUE(c.ok()) << c.status().ToString();
    return std::move(c).value();
  }
  std::string Bytes() { return fs_.ReadFile("Filecat.kt3").value(); }

  // Catalogs keep a reference to this; those a test opens are locals of its body and are gone
  // before the fixture is.
  MemFileSystem fs_;
};

TEST_F(CatalogTest, NewCatalogHoldsThePlaceholderOnly) {
  auto c = OpenNode();
  EXPECT_EQ(Bytes(), Encoded(msgbase::CatalogPlaceholder()));
  EXPECT_EQ(c->Count().value(), 1u);
  EXPECT_TRUE(c->index_built());
  // A second node opening it does not add another placeholder.
  auto other = OpenNode();
  EXPECT_EQ(other->Count().value(), 1u);
}

TEST_F(CatalogTest, AppendsAndRewritesLandAtTheirRecordsAndInTheIndex) {
  auto c = OpenNode();
  EXPECT_EQ(c->Append(File("A", "ZIP", 1)).value(), 1u);
  EXPECT_EQ(c->Append(File("B", "TXT", 2)).value(), 2u);
  CatalogRecord b = c->Read(2).value();
  b.downloads = 7;
  ASSERT_TRUE(c->Write(2, b).ok());
  // The placeholder is record 0, so A is at byte 103 and the rewritten B at byte 206; the rewrite
  // must not lengthen the file.
  EXPECT_EQ(Bytes(), Encoded(msgbase::CatalogPlaceholder()) + Encoded(File("A", "ZIP", 1)) +
                         Encoded(b));
  EXPECT_EQ(c->Slot(2).FileName(), "B.TXT");
  EXPECT_EQ(c->Slot(2).area, 2);

  // Another node's index learns of the appends when it refreshes.
  auto other = OpenNode();
  // The other node was opened before this append, so its index covers records 0 to 2 and indexed()
  // stays 3 until the refresh to a count of 4 fills slot 3.
  ASSERT_TRUE(c->Append(File("C", "", 1)).ok());
  EXPECT_EQ(other->indexed(), 3u);
  ASSERT_TRUE(other->RefreshIndex(other->Count().value()).ok());
  EXPECT_EQ(other->Slot(3).FileName(), "C.");
}

TEST_F(CatalogTest, AppendCheckRunsUnderTheLockAndCanRefuse) {
  auto node1 = OpenNode();
  auto node2 = OpenNode();
  ASSERT_TRUE(node1->Append(File("SAME", "ZIP", 1)).ok());
  // Node 2 has not seen node 1's record in its index; the check reads the disk.
  Result<uint32_t> r = node2->Append(File("SAME", "ZIP", 1), [](Catalog& c) -> Status {
    return c.FindOnDisk("SAME.ZIP").value() != 0 ? Status::AlreadyExists("dup") : Status::OK();
  });
  EXPECT_TRUE(r.status().IsAlreadyExists());
  // The placeholder and node 1's record: the refused append wrote nothing.
  EXPECT_EQ(node1->Count().value(), 2u);
  // While one node holds the append lock, the other's append waits (here:
  // the fake file system refuses at once).
  Status inner;
  // Node 2's append starts inside node 1's check, the one moment when node 1 surely holds the
  // append lock.
  Result<uint32_t> outer = node1->Append(File("X", "ZIP", 1), [&](Catalog&) {
    inner = node2->Append(File("Y", "ZIP", 1)).status();
    return Status::OK();
  });
  EXPECT_TRUE(outer.ok());
  EXPECT_TRUE(inner.IsBusy());
}

TEST_F(CatalogTest, FailedAppendLeavesTheCatalogAsItWas) {
  auto c = OpenNode();
  ASSERT_TRUE(c->Append(File("A", "ZIP", 1)).ok());
  const std::string before = Bytes();
  for (auto fault : {MemFileSystem::Fault::kDiskFull, MemFileSystem::Fault::kShortWrite}) {
    fs_.FailAfter(1, fault);
    EXPECT_FALSE(c->Append(File("B", "ZIP", 1)).ok());
    // Cleared before the file is read back, so the fault cannot touch the comparison itself.
    fs_.ClearFault();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(c->Count().value(), 2u);
  }
}

TEST_F(CatalogTest, PackDropsArea255KeepsABackupAndOtherNodesNoticeTheNewNumbers) {
  auto node1 = OpenNode();
  auto node2 = OpenNode();
  ASSERT_TRUE(node1->Append(File("GONE", "ZIP", 255)).ok());
  ASSERT_TRUE(node1->Append(File("KEEP", "ZIP", 1)).ok());
  ASSERT_TRUE(node1->Append(File("LOST", "TXT", 255)).ok());
  ASSERT_TRUE(node1->Append(File("ALSO", "TXT", 2)).ok());
  const std::string before = Bytes();
  // Five is the placeholder and four files. The refresh puts GONE.ZIP in node 2's slot 1, the
  // outdated entry that the refused write at the end depends on.
  ASSERT_TRUE(node2->RefreshIndex(5).ok());

  // A pack waits for nobody: while node 2 holds the pack guard it refuses.
  {
    // The guard is held through a separate handle that lives only in this block; the next Pack
    // succeeds because the lock goes with it.
    auto holder = fs_.Open("Filecat.kt3", platform::Access::kReadWrite,
                           platform::Create::kOpenExisting);
    ASSERT_TRUE((*holder)->Lock(kCatalogPackGuard, 1, LockMode::kShared, Wait::kNoWait).ok());
    EXPECT_TRUE(node1->Pack().status().IsBusy());
    EXPECT_EQ(Bytes(), before);
  }

  Result<Catalog::PackResult> r = node1->Pack();
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  EXPECT_EQ(r->kept, 2u);
  EXPECT_EQ(r->dropped, 2u);
  // KEEP moves from record 2 to 1 and ALSO from 4 to 2: the order stays, the numbers close up.
  EXPECT_EQ(Bytes(), Encoded(msgbase::CatalogPlaceholder()) + Encoded(File("KEEP", "ZIP", 1)) +
                         Encoded(File("ALSO", "TXT", 2)));
  EXPECT_EQ(fs_.ReadFile("Filecat.bak").value(), before);
  EXPECT_FALSE(fs_.Exists("Packing.tmp"));
  EXPECT_EQ(node1->Slot(1).FileName(), "KEEP.ZIP");

  // Node 2 still thinks record 1 is GONE.ZIP: its rewrite is refused rather
  // than landing on KEEP.ZIP, and its index is rebuilt.
  CatalogRecord stale = File("GONE", "ZIP", 255);
  stale.area = 3;
  EXPECT_TRUE(node2->Write(1, stale).IsBusy());
  EXPECT_EQ(node2->Slot(1).FileName(), "KEEP.ZIP");
  // Record 1 on disk is still KEEP.ZIP, so the refused write changed nothing.
  EXPECT_EQ(node2->Read(1).value(), File("KEEP", "ZIP", 1));
}

TEST_F(CatalogTest, PackOfOnlyMissingEntriesLeavesThePlaceholder) {
  auto c = OpenNode();
  ASSERT_TRUE(c->Append(File("A", "ZIP", 255)).ok());
  ASSERT_TRUE(c->Pack().ok());
  EXPECT_EQ(Bytes(), Encoded(msgbase::CatalogPlaceholder()));
}

TEST_F(CatalogTest, WorkFilesLiveBesideTheCatalog) {
  ASSERT_TRUE(fs_.MakeDir("DATA").ok());
  auto c = std::move(Catalog::Open(fs_, "DATA\\Filecat.kt3")).value();
  ASSERT_TRUE(c->Append(File("A", "ZIP", 255)).ok());
  ASSERT_TRUE(c->Pack().ok());
  EXPECT_TRUE(fs_.Exists("DATA\\Filecat.bak"));
  EXPECT_FALSE(fs_.Exists("Filecat.bak"));
}

TEST_F(CatalogTest, TheIndexNeverGrowsPastItsSlots) {
  auto c = OpenNode();
  std::string bytes = Bytes();
  // Writes the 1500 files straight into the file image rather than through Append; the first node
  // was opened only to create the placeholder.
  for (uint32_t i = 1; i <= kCatalogMaxFiles; ++i) bytes += Encoded(File("F", "ZIP", 1));
  ASSERT_TRUE(fs_.WriteFile("Filecat.kt3", bytes).ok());
  auto full = OpenNode();
  // 1500 files and the placeholder fill all 1501 slots, so the next append must be refused and the
  // count stay as it is.
  EXPECT_EQ(full->indexed(), kQuickIndexSlots);
  Result<uint32_t> r = full->Append(File("ONEMORE", "ZIP", 1));
  EXPECT_TRUE(r.status().IsAlreadyExists());
  EXPECT_EQ(full->Count().value(), kQuickIndexSlots);
}

}  // namespace
}  // namespace kite::host
