/*
 * Keeps one signed 16-bit mark per tag in a file of fixed-size records. GetHighMark and
 * SetHighMark each build a LockedMarks, which opens and locks the file, loads it whole into
 * memory, looks the key up in that copy and writes single records back to the file. Open must
 * succeed before a lookup or write, and the lock spans both, so two callers cannot each miss a key
 * and append it twice. Both shape the tag with HighMarkKey and so meet at the same record.
 */
#include "util/himark.h"

#include <memory>
#include <optional>
#include <vector>

#include "msgbase/records/file_locks.h"
#include "msgbase/util/bytes.h"
#include "msgbase/util/strings.h"
#include "msgbase/vx/vx_base.h"

namespace kite::util {
namespace {

class LockedMarks {
 public:
  Status Open(platform::FileSystem& fs, std::string_view message_path) {
    std::string path = std::string(message_path) + "HIMARK.DAT";
    auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
    if (!f.ok()) return f.status();
    file_ = std::move(*f);
    // Holders of the byte own the whole file.
    lock_.emplace(*file_, msgbase::kWholeFileLockByte, 1, platform::Wait::kRetry);
    KITE_RETURN_IF_ERROR(lock_->status());
    uint64_t size = 0;
    KITE_RETURN_IF_ERROR(file_->Size(&size));
    bytes_.resize(size);
    size_t got = 0;
    KITE_RETURN_IF_ERROR(file_->ReadAt(0, bytes_, &got));
    // A read may return fewer bytes than Size reported; cutting to what arrived keeps resize's
    // zero filler from being searched as records.
    bytes_.resize(got);
    return Status::OK();
  }
  // Gives the file back; a failed unlock is reported (an error path lets the
  // destructor give it back quietly).
  Status Release() { return lock_ ? lock_->Release() : Status::OK(); }

  // Index of the first record with `key`, or -1.
  long Find(const std::string& key) const {
    // The bound lets only whole records through: with 50 bytes it visits offsets 0 and 23 and
    // leaves the 4-byte tail alone.
    for (size_t i = 0; i + kHighMarkRecordSize <= bytes_.size(); i += kHighMarkRecordSize) {
      auto rec =
          std::span<const uint8_t, kHighMarkRecordSize>(bytes_.data() + i, kHighMarkRecordSize);
      if (msgbase::GetPascal(rec, himark_layout::kKey, 20) == key)
        return static_cast<long>(i / kHighMarkRecordSize);
    }
    return -1;
  }
  int16_t MarkAt(long index) const {
    return msgbase::GetI16LE(bytes_, index * kHighMarkRecordSize + himark_layout::kMark);
  }
  // Writes at record `index`; -1 appends after the last whole record.
  Status Write(long index, const HighMarkRecord& r) {
    std::array<uint8_t, kHighMarkRecordSize> b;
    EncodeHighMarkRecord(r, b);
    // The division drops a partial tail, so 50 bytes append at 2 * 23 = 46, over the stray bytes,
    // and records stay aligned. bytes_ is not updated: Find and MarkAt go on seeing what Open
    // loaded.
    uint64_t off = index >= 0 ? index * kHighMarkRecordSize
                              : (bytes_.size() / kHighMarkRecordSize) * kHighMarkRecordSize;
    KITE_RETURN_IF_ERROR(file_->WriteAt(off, b));
    return file_->Sync();
  }

 private:
  std::unique_ptr<platform::File> file_;
  std::vector<uint8_t> bytes_;
  std::optional<msgbase::RangeLock> lock_;  // after file_: released before it closes
};

}  // namespace

void EncodeHighMarkRecord(const HighMarkRecord& r, std::span<uint8_t, kHighMarkRecordSize> out) {
  msgbase::PutPascal(out, himark_layout::kKey, 20, r.key);
  msgbase::PutI16LE(out, himark_layout::kMark, r.mark);
}

HighMarkRecord DecodeHighMarkRecord(std::span<const uint8_t, kHighMarkRecordSize> in) {
  HighMarkRecord r;
  r.key = msgbase::GetPascal(in, himark_layout::kKey, 20);
  r.mark = msgbase::GetI16LE(in, himark_layout::kMark);
  return r;
}

std::string HighMarkKey(std::string_view tag) {
  std::string key = msgbase::VxFileName(msgbase::UpperCase(tag));
  // Matches the 20 characters a record can hold; a longer key would never equal what Find reads
  // back.
  if (key.size() > 20) key.resize(20);
  return key;
}

Result<int32_t> GetHighMark(platform::FileSystem& fs, std::string_view message_path,
                            std::string_view tag) {
  LockedMarks marks;
  KITE_RETURN_IF_ERROR(marks.Open(fs, message_path));
  std::string key = HighMarkKey(tag);
  long i = marks.Find(key);
  int32_t mark = 0;
  if (i >= 0) {
    mark = marks.MarkAt(i);
  } else {
    KITE_RETURN_IF_ERROR(marks.Write(-1, HighMarkRecord{key, 0}));
  }
  KITE_RETURN_IF_ERROR(marks.Release());
  return mark;
}

Status SetHighMark(platform::FileSystem& fs, std::string_view message_path, std::string_view tag,
                   int32_t mark) {
  LockedMarks marks;
  KITE_RETURN_IF_ERROR(marks.Open(fs, message_path));
  std::string key = HighMarkKey(tag);
  // Find's -1 for an unknown key passes straight through as Write's order to append.
  KITE_RETURN_IF_ERROR(marks.Write(marks.Find(key), HighMarkRecord{key, static_cast<int16_t>(mark)}));
  return marks.Release();
}

}  // namespace kite::util
