/*
 * Maps record numbers to byte offsets and wraps each write in a range lock, whose release status
 * becomes part of the result.
 */
#include "msgbase/records/record_file.h"

#include <vector>

namespace kite::msgbase {

// `out` must hold at least one record, since first() does not check its length.
Status RawRecordFile::Read(uint64_t n, std::span<uint8_t> out) {
  size_t got = 0;
  KITE_RETURN_IF_ERROR(file_->ReadAt(n * record_size_, out.first(record_size_), &got));
  if (got == 0) return Status::NotFound(name_ + " record " + std::to_string(n));
  if (got < record_size_) return Status::Corruption(name_, static_cast<long>(n));
  return Status::OK();
}

Status RawRecordFile::Write(uint64_t n, std::span<const uint8_t> in) {
  const uint64_t off = n * record_size_;
  RangeLock lock(*file_, off, record_size_);
  KITE_RETURN_IF_ERROR(lock.status());
  return lock.ReleaseWith(file_->WriteAt(off, in.first(record_size_)));
}

Status RawRecordFile::Update(
    uint64_t n, const std::function<bool(std::span<uint8_t> record, bool present)> &change) {
  const uint64_t off = n * record_size_;
  RangeLock lock(*file_, off, record_size_);
  KITE_RETURN_IF_ERROR(lock.status());
  std::vector<uint8_t> buf(record_size_, 0);
  Status s = Read(n, buf);
  const bool present = s.ok();
  // Past the end is not an error here: the buffer stays zeroed for the callback. Corruption still
  // skips both callback and write.
  if (s.IsNotFound()) s = Status::OK();
  if (s.ok() && change(buf, present)) s = file_->WriteAt(off, buf);
  return lock.ReleaseWith(s);
}

Result<uint64_t> RawRecordFile::Count() {
  uint64_t size = 0;
  Status s = file_->Size(&size);
  if (!s.ok()) return s;
  return size / record_size_;
}

Result<uint64_t> RawRecordFile::Append(std::span<const uint8_t> in) {
  RangeLock lock(*file_, kAppendLockByte, 1);
  KITE_RETURN_IF_ERROR(lock.status());
  // A torn tail left by a crashed writer is overwritten: it never held a
  // record.
  Result<uint64_t> n = Count();
  // The count and the write share one hold of the append lock, or two appenders could pick the
  // same number. The record's own lock is taken inside it.
  Status s = lock.ReleaseWith(n.ok() ? Write(*n, in) : n.status());
  if (!s.ok()) return s;
  return n;
}

}  // namespace kite::msgbase
