// Record locking in the manner of the DOS byte-range lock: a number back, 0
// for success, for callers that decide what a refusal means.
#pragma once

#include <cstdint>

#include "platform/file_system.h"

namespace kite::msgbase {

inline constexpr int kLockOk = 0;
inline constexpr int kLockInvalid = 1;       // bad range or no locking at all
inline constexpr int kLockAccessDenied = 5;  // any other failure
inline constexpr int kLockViolation = 33;    // held by someone else after the sharing retry

// Exclusive lock of [offset, offset + length) with the sharing retry. A
// length of 0 names no bytes and is refused with kLockInvalid (the File's own
// "0 reaches to the end" would lock far more than asked).
int LockRegion(platform::File& file, uint64_t offset, uint64_t length);
int UnlockRegion(platform::File& file, uint64_t offset, uint64_t length);

// Sets how long LockRegion keeps trying against a lock held elsewhere, for
// files opened from now on.
inline void SetShareRetry(platform::FileSystem& fs, int count, int delay_ms) {
  fs.SetShareRetry(count, delay_ms);
}

// The lock result of a Status.
int LockCode(const Status& s);

}  // namespace kite::msgbase
