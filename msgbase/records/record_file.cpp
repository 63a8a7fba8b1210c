#include "msgbase/records/record_file.h"

namespace kite::msgbase {

using platform::LockMode;
using platform::Wait;

Status RawRecordFile::Read(uint64_t n, std::span<uint8_t> out) {
  size_t got = 0;
  KITE_RETURN_IF_ERROR(file_->ReadAt(n * record_size_, out.first(record_size_), &got));
  if (got == 0) return Status::NotFound(name_ + " record " + std::to_string(n));
  if (got < record_size_) return Status::Corruption(name_, static_cast<long>(n));
  return Status::OK();
}

Status RawRecordFile::Write(uint64_t n, std::span<const uint8_t> in) {
  const uint64_t off = n * record_size_;
  KITE_RETURN_IF_ERROR(file_->Lock(off, record_size_, LockMode::kExclusive, Wait::kBlock));
  Status s = file_->WriteAt(off, in.first(record_size_));
  Status u = file_->Unlock(off, record_size_);
  return s.ok() ? u : s;
}

Result<uint64_t> RawRecordFile::Count() {
  uint64_t size = 0;
  Status s = file_->Size(&size);
  if (!s.ok()) return s;
  return size / record_size_;
}

Result<uint64_t> RawRecordFile::Append(std::span<const uint8_t> in) {
  Status s = file_->Lock(kAppendLockOffset, 1, LockMode::kExclusive, Wait::kBlock);
  if (!s.ok()) return s;
  // A torn tail left by a crashed writer is overwritten: it never held a
  // record.
  Result<uint64_t> n = Count();
  if (n.ok()) {
    s = Write(*n, in);
  } else {
    s = n.status();
  }
  Status u = file_->Unlock(kAppendLockOffset, 1);
  if (!s.ok()) return s;
  if (!u.ok()) return u;
  return n;
}

}  // namespace kite::msgbase
