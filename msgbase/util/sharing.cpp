/*
 * Locks and unlocks byte ranges of a File, passing each Status through LockCode to get a number.
 */
#include "msgbase/util/sharing.h"

namespace kite::msgbase {

int LockCode(const Status& s) {
  if (s.ok()) return kLockOk;
  if (s.IsBusy()) return kLockViolation;
  if (s.IsInvalidArgument() || s.IsNotSupported()) return kLockInvalid;
  // The remaining failures, an I/O error for example, share this code.
  return kLockAccessDenied;
}

int LockRegion(platform::File& file, uint64_t offset, uint64_t length) {
  if (length == 0) return kLockInvalid;
  return LockCode(
      file.Lock(offset, length, platform::LockMode::kExclusive, platform::Wait::kRetry));
}

int UnlockRegion(platform::File& file, uint64_t offset, uint64_t length) {
  // Refused like a zero-length lock, before the File is asked.
  if (length == 0) return kLockInvalid;
  return LockCode(file.Unlock(offset, length));
}

}  // namespace kite::msgbase
