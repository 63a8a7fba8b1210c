// The byte-range locks the board, the reader and the utility take on shared
// files, and the scoped guard that takes them.
//
// Every process that touches a shared file must lock the same bytes for the
// same purpose, so the offsets live here and nowhere else. Both fixed bytes lie
// past the last record any of the files can reach, so holding them never holds
// up a record writer.
#pragma once

#include <cstdint>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

// Held while a file's length changes: a record or a line is appended, a new
// record number is allocated, a record file is completed to its size.
inline constexpr uint64_t kAppendLockByte = 2'000'000'000;
// Held by whoever owns the whole file for a while: a VX area while a new
// message is stored (byte of the ".IDX"), the utility's HIMARK.DAT and ARCmail
// lists, and every outbound flow or request file while a line is added (the
// board and the utility both add to them).
inline constexpr uint64_t kWholeFileLockByte = 0x40000000;
// The byte of kNodeClaimFile a front end holds while node `node` serves a call.
inline constexpr uint64_t NodeClaimByte(int node) { return static_cast<uint64_t>(node); }
// The byte of VXUTIL.RUN a vxutil holds for its whole run (one at a time).
inline constexpr uint64_t kRunLockByte = 0;
// The byte of the user file a node holds while user record `user` is on line
// there, so that the same user never logs on at two nodes at once. It lies
// between kWholeFileLockByte and kAppendLockByte, past every record.
inline constexpr uint64_t kUserOnLineLockBase = 0x50000000;
inline constexpr uint64_t UserOnLineByte(uint32_t user) { return kUserOnLineLockBase + user; }

// Holds a byte range of an open file for a scope. The lock is taken by the
// constructor; status() tells whether it was (Busy for Wait::kNoWait or after
// the retries of Wait::kRetry). Release() gives it back and reports a failed
// unlock; a guard not released gives the range back quietly when it goes out
// of scope (an error path, whose own Status is the one worth reporting).
//
// REQUIRES: `file` outlives the guard.
class RangeLock {
 public:
  RangeLock(platform::File& file, uint64_t offset, uint64_t length,
            platform::Wait wait = platform::Wait::kBlock,
            platform::LockMode mode = platform::LockMode::kExclusive)
      : file_(&file), offset_(offset), length_(length) {
    status_ = file.Lock(offset, length, mode, wait);
    held_ = status_.ok();
  }
  ~RangeLock() {
    if (held_) (void)file_->Unlock(offset_, length_);
  }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

  // The result of taking the lock: nothing is held unless it is OK.
  const Status& status() const { return status_; }
  bool held() const { return held_; }

  // Unlocks now; OK when nothing was held.
  Status Release() {
    if (!held_) return Status::OK();
    held_ = false;
    return file_->Unlock(offset_, length_);
  }
  // Unlocks now and returns `result` when it is an error, else the unlock's
  // status: the end of a locked operation, whose failure matters most.
  Status ReleaseWith(Status result) {
    Status u = Release();
    return result.ok() ? u : result;
  }

 private:
  platform::File* file_;
  uint64_t offset_;
  uint64_t length_;
  Status status_;
  bool held_ = false;
};

}  // namespace kite::msgbase
