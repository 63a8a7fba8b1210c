/*
 * Tests that the scoped guard holds what was asked, holds nothing after a refusal, and passes a
 * failed unlock on to its caller. A second handle on the same in-memory file plays the other
 * process, and forwarding wrappers let a test switch unlock failures on once its setup has
 * succeeded. The last two tests carry that failure up through the record file and both message
 * bases, where a layer that dropped the status would report success.
 */
#include "msgbase/records/file_locks.h"

#include <gtest/gtest.h>

#include <memory>

#include "msgbase/fido/fido_message.h"
#include "msgbase/records/node_record.h"
#include "msgbase/records/record_file.h"
#include "msgbase/vx/vx_base.h"
#include "platform/fake/forwarding_file_system.h"
#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

using platform::Access;
using platform::Create;
using platform::File;
using platform::LockMode;
using platform::MemFileSystem;
using platform::Wait;

// A file whose unlocks fail once armed (a lost NFS lock, a closed descriptor).
class UnlockFailingFile : public platform::ForwardingFile {
 public:
  // Watches a flag owned elsewhere, so one switch can govern several files; the flag must outlive
  // this file.
  UnlockFailingFile(std::unique_ptr<File> base, const bool* armed)
      : ForwardingFile(std::move(base)), armed_(armed) {}
  explicit UnlockFailingFile(std::unique_ptr<File> base)
      : ForwardingFile(std::move(base)), armed_(&fail_unlock) {}
  // Counts the call even when it fails. An armed failure never reaches the base file, so the range
  // stays locked there.
  Status Unlock(uint64_t off, uint64_t len) override {
    ++unlocks;
    if (*armed_) return Status::IOError("unlock", 37);
    return ForwardingFile::Unlock(off, len);
  }
  bool fail_unlock = false;
  int unlocks = 0;

 private:
  const bool* armed_;
};

// Every file it opens fails its unlocks while `fail_unlock` is set.
class UnlockFailingFileSystem : public platform::ForwardingFileSystem {
 public:
  UnlockFailingFileSystem() : ForwardingFileSystem(mem_) {}
  Result<std::unique_ptr<File>> Open(std::string_view path, Access access,
                                     Create create) override {
    auto f = base().Open(path, access, create);
    if (!f.ok()) return f.status();
    // Passes the address of the shared flag, not its value, so setting it later also affects files
    // that are already open.
    return std::unique_ptr<File>(std::make_unique<UnlockFailingFile>(std::move(*f), &fail_unlock));
  }
  bool fail_unlock = false;

 private:
  MemFileSystem mem_;
};

class RangeLockTest : public ::testing::Test {
 protected:
  std::unique_ptr<File> Open() {
    return std::move(fs_.Open("NODES.KT3", Access::kReadWrite, Create::kOpenOrCreate).value());
  }
  // Probes without waiting, from a handle that closes on return. The tests rely on a lock won here
  // going away with that handle: the first test probes the whole-file byte and later takes it
  // through another one.
  bool OtherCanTake(uint64_t off) {
    auto other = Open();
    return other->Lock(off, 1, LockMode::kExclusive, Wait::kNoWait).ok();
  }
  MemFileSystem fs_;
};

TEST_F(RangeLockTest, HoldsTheRangeUntilReleasedOrOutOfScope) {
  auto f = Open();
  {
    RangeLock lock(*f, kAppendLockByte, 1);
    ASSERT_TRUE(lock.status().ok());
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(OtherCanTake(kAppendLockByte));
    EXPECT_TRUE(OtherCanTake(kWholeFileLockByte)) << "the two fixed bytes are distinct";
    EXPECT_TRUE(lock.Release().ok());
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(OtherCanTake(kAppendLockByte));
    EXPECT_TRUE(lock.Release().ok()) << "a second release has nothing to give back";
  }
  {
    RangeLock lock(*f, kWholeFileLockByte, 1);
    ASSERT_TRUE(lock.status().ok());
  }
  EXPECT_TRUE(OtherCanTake(kWholeFileLockByte)) << "the destructor gave the byte back";
}

TEST_F(RangeLockTest, ARefusedLockHoldsNothing) {
  auto holder = Open();
  ASSERT_TRUE(holder->Lock(NodeClaimByte(3), 1, LockMode::kExclusive, Wait::kNoWait).ok());
  auto f = std::make_unique<UnlockFailingFile>(Open());
  {
    RangeLock lock(*f, NodeClaimByte(3), 1, Wait::kNoWait);
    EXPECT_TRUE(lock.status().IsBusy());
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lock.Release().ok());
  }
  // Read after the guard's scope has ended, so the count covers the refused constructor, the
  // explicit release and the destructor.
  EXPECT_EQ(f->unlocks, 0) << "nothing held, nothing unlocked";
}

TEST_F(RangeLockTest, AFailedUnlockIsReportedUnlessTheOperationFailedFirst) {
  struct Case {
    const char* name;
    Status result;
    bool fail_unlock;
    bool want_ok;
    int want_errno;
  };
  // In the last row both steps fail with different numbers, 28 for the write and 37 for the
  // unlock, so the expected 28 shows which error ReleaseWith prefers.
  const Case kCases[] = {
      {"both fine", Status::OK(), false, true, 0},
      {"unlock fails", Status::OK(), true, false, 37},
      {"operation fails", Status::IOError("write", 28), false, false, 28},
      {"both fail: the operation's error", Status::IOError("write", 28), true, false, 28},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own file, declared before the guard so that it outlives it. A range left
    // locked by a failed unlock must not block the next row.
    UnlockFailingFile f(Open());
    RangeLock lock(f, kAppendLockByte, 1);
    ASSERT_TRUE(lock.status().ok());
    f.fail_unlock = c.fail_unlock;
    Status s = lock.ReleaseWith(c.result);
    EXPECT_EQ(s.ok(), c.want_ok) << s.ToString();
    if (!c.want_ok) {
      EXPECT_EQ(s.err(), c.want_errno) << s.ToString();
    }
    EXPECT_EQ(f.unlocks, 1) << "released exactly once, destructor included";
  }
}

TEST_F(RangeLockTest, RecordWritesAndAppendsReportAFailedUnlock) {
  auto wrapped = std::make_unique<UnlockFailingFile>(Open());
  // Stays valid after the move below, because the record file then owns the same object for the
  // rest of the test.
  UnlockFailingFile* f = wrapped.get();
  RecordFile<NodeCodec> nodes(std::move(wrapped), "NODES.KT3");
  ASSERT_TRUE(nodes.Write(0, NodeRecord{}).ok());
  f->fail_unlock = true;
  EXPECT_FALSE(nodes.Write(0, NodeRecord{}).ok()) << "the record's unlock failed";
  // The file holds one record, so this writes record 1, clear of the range of record 0 that the
  // failed unlock above left locked.
  EXPECT_FALSE(nodes.Append(NodeRecord{}).ok()) << "the append lock's unlock failed";
}

TEST_F(RangeLockTest, MessageWritesReportAFailedUnlock) {
  UnlockFailingFileSystem fs;
  MessageHeader h;
  h.from = "SYSOP";
  h.to = "ALL";
  h.subject = "lock";
  h.lines = {"text"};
  h.line_count = 1;
  // Unlocks still work here, so both bases get a first message for the later rewrites and header
  // updates to act on.
  ASSERT_TRUE(WriteFidoMessage(fs, "1.MSG", h).ok());
  VxBase vx(fs);
  ASSERT_TRUE(vx.WriteNewMessage("LOCAL", h).ok());
  fs.fail_unlock = true;
  EXPECT_FALSE(WriteFidoMessage(fs, "1.MSG", h).ok()) << "header lock of the rewrite";
  EXPECT_FALSE(UpdateFidoHeader(fs, "1.MSG", h).ok()) << "header lock of the header rewrite";
  EXPECT_FALSE(vx.WriteNewMessage("LOCAL", h).ok()) << "area lock";
  EXPECT_FALSE(vx.UpdateMessageHeader("LOCAL", 1, h).ok()) << "record lock";
  fs.fail_unlock = false;
  // One message dates from before the failures and one from the call that reported an error. An
  // unlock fails after the data is written, so such an error does not mean that nothing was
  // stored, and repeating the call would add another message.
  EXPECT_EQ(*vx.HighestVxMessage("LOCAL"), 2) << "the message itself was stored";
}

}  // namespace
}  // namespace kite::msgbase
