/*
 * Exercises record numbering, locking and damaged tails of the record file, using node records as
 * the payload. Two handles on one in-memory file stand for two processes; the fake answers Busy
 * where a real lock would wait, so contention can be checked in a single thread.
 */
#include "msgbase/records/record_file.h"

#include <gtest/gtest.h>

#include "msgbase/records/node_record.h"
#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

using platform::Create;
using platform::LockMode;
using platform::MemFileSystem;
using platform::Wait;

class RecordFileTest : public ::testing::Test {
 protected:
  // Each call opens a separate handle. The first one creates the file and later ones see its
  // contents.
  std::unique_ptr<RecordFile<NodeCodec>> OpenNodes() {
    return std::move(RecordFile<NodeCodec>::Open(fs_, "NODES.KT3", Create::kOpenOrCreate).value());
  }
  MemFileSystem fs_;
};

TEST_F(RecordFileTest, AppendsNumberInOrderAcrossHandles) {
  auto a = OpenNodes();
  auto b = OpenNodes();
  NodeRecord r;
  r.user_name = "first";
  EXPECT_EQ(*a->Append(r), 0u);
  r.user_name = "second";
  // The number comes from the file's current size, so this handle sees the record appended through
  // the other one.
  EXPECT_EQ(*b->Append(r), 1u);
  EXPECT_EQ(*a->Count(), 2u);
  EXPECT_EQ(b->Read(0)->user_name, "first");
  EXPECT_TRUE(a->Read(2).status().IsNotFound());
}

TEST_F(RecordFileTest, WritesWaitForTheRecordLockOnly) {
  auto a = OpenNodes();
  auto b = OpenNodes();
  // Writing record 2 of an empty file grows it to three records, which is why the append below
  // gets number 3.
  ASSERT_TRUE(a->Write(2, NodeRecord{}).ok());
  // Another node holds record 1 while writing it.
  ASSERT_TRUE(b->raw()
                  .file()
                  ->Lock(kNodeRecordSize, kNodeRecordSize, LockMode::kExclusive, Wait::kNoWait)
                  .ok());
  EXPECT_TRUE(a->Write(1, NodeRecord{}).IsBusy());  // the fake never waits: Busy
  // Records 0 and 2 border the locked one, so these two writes show that a lock reaches neither
  // neighbour.
  EXPECT_TRUE(a->Write(0, NodeRecord{}).ok());
  EXPECT_TRUE(a->Write(2, NodeRecord{}).ok());
  // The append lock is a byte of its own: record locks do not stop appends.
  EXPECT_EQ(*a->Append(NodeRecord{}), 3u);
  ASSERT_TRUE(
      b->raw().file()->Lock(kAppendLockByte, 1, LockMode::kExclusive, Wait::kNoWait).ok());
  EXPECT_TRUE(a->Append(NodeRecord{}).status().IsBusy());
  // Three records and one successful append; the refused append added nothing.
  EXPECT_EQ(*a->Count(), 4u);
}

TEST_F(RecordFileTest, UpdateReadsAndWritesUnderTheRecordLock) {
  auto a = OpenNodes();
  auto b = OpenNodes();
  NodeRecord r;
  r.activity = 7;
  ASSERT_TRUE(a->Write(1, r).ok());
  bool was_present = false;
  ASSERT_TRUE(a->Update(1, [&](NodeRecord* rec, bool present) {
                 was_present = present;
                 // Held for the whole read-modify-write.
                 EXPECT_TRUE(b->Write(1, NodeRecord{}).IsBusy());
                 rec->activity = static_cast<uint16_t>(rec->activity + 1);
                 return true;
               }).ok());
  EXPECT_TRUE(was_present);
  EXPECT_EQ(b->Read(1)->activity, 8);
  EXPECT_TRUE(b->Write(1, NodeRecord{}).ok());  // released

  // Nothing to write: nothing written. Past the end: a default record.
  const int64_t writes = fs_.write_count();
  ASSERT_TRUE(a->Update(1, [](NodeRecord*, bool) { return false; }).ok());
  EXPECT_EQ(fs_.write_count(), writes);
  // The file holds two records here, so writing back record 4 also brings records 2 and 3 into
  // being and the count becomes 5.
  ASSERT_TRUE(a->Update(4, [&](NodeRecord* rec, bool present) {
                 was_present = present;
                 EXPECT_EQ(*rec, NodeRecord{});
                 return true;
               }).ok());
  EXPECT_FALSE(was_present);
  EXPECT_EQ(*a->Count(), 5u);

  // A record cut short is reported and left alone.
  ASSERT_TRUE(fs_.TruncateTo("NODES.KT3", 4 * kNodeRecordSize + 10).ok());
  // Only 10 bytes of record 4 remain. The callback would agree to a write, but Update stops at the
  // Corruption before calling it.
  EXPECT_TRUE(a->Update(4, [](NodeRecord*, bool) { return true; }).IsCorruption());
  EXPECT_EQ(fs_.ReadFile("NODES.KT3")->size(), 4 * kNodeRecordSize + 10);
}

TEST_F(RecordFileTest, TornTailIsCorruptionAndTheNextAppendReplacesIt) {
  auto f = OpenNodes();
  NodeRecord r;
  r.activity = 501;
  f->Append(r);
  f->Append(r);
  // Leaves 517 bytes: one whole record and 100 bytes of the second. Count divides by 417 and gets
  // 1, so the append writes at offset 417, over the torn bytes, and the file ends at 834.
  ASSERT_TRUE(fs_.TruncateTo("NODES.KT3", kNodeRecordSize + 100).ok());
  EXPECT_TRUE(f->Read(1).status().IsCorruption());
  EXPECT_EQ(*f->Count(), 1u);
  EXPECT_EQ(*f->Append(r), 1u);
  EXPECT_EQ(f->Read(1)->activity, 501);
  EXPECT_EQ(fs_.ReadFile("NODES.KT3")->size(), 2 * kNodeRecordSize);
}

TEST_F(RecordFileTest, FailedWriteReportsAndLeavesTheLockFree) {
  auto f = OpenNodes();
  f->Write(0, NodeRecord{});
  fs_.FailAfter(1, MemFileSystem::Fault::kDiskFull);
  // The guard has already unlocked when the disk error comes back, since ReleaseWith unlocks first
  // and then returns the write's own status.
  EXPECT_TRUE(f->Write(0, NodeRecord{}).IsIOError());
  EXPECT_TRUE(f->Append(NodeRecord{}).ok());  // neither lock was left behind
  EXPECT_TRUE(f->Write(0, NodeRecord{}).ok());
}

}  // namespace
}  // namespace kite::msgbase
