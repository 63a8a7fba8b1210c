#include "msgbase/vx/vx_base.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "msgbase/text/body_text.h"

namespace kite::msgbase {

using platform::Access;
using platform::Create;

namespace {

constexpr uint64_t kRecordSize = kVxIndexRecordSize;

VxIndexRecord PastEndRecord() {
  VxIndexRecord r;
  r.from = std::string(kDeletedName);
  r.to = std::string(kDeletedName);
  return r;
}

std::string JoinedText(const MessageHeader& in) {
  size_t count = std::clamp<int>(in.line_count, 0, kMaxMessageLines);
  return JoinBodyLines(std::span<const std::string>(in.lines.data(), count));
}

}  // namespace

// Holds the area lock for a scope; nests with itself (the depth counts, and
// only the outermost guard's release unlocks the file).
class VxBase::AreaLock {
 public:
  explicit AreaLock(VxBase& base) : base_(base) {
    status_ = base_.LockArea();
    held_ = status_.ok();
  }
  ~AreaLock() {
    if (held_) (void)base_.UnlockArea();
  }
  AreaLock(const AreaLock&) = delete;
  AreaLock& operator=(const AreaLock&) = delete;
  const Status& status() const { return status_; }
  // Gives the lock back; `result` wins when it is an error, else a failed
  // unlock is the result.
  Status ReleaseWith(Status result) {
    Status u = Status::OK();
    if (held_) u = base_.UnlockArea();
    held_ = false;
    return result.ok() ? u : result;
  }

 private:
  VxBase& base_;
  Status status_;
  bool held_ = false;
};

namespace {
char StemChar(char c) { return c == '.' || c == '/' || c == ':' || c == '\\' ? '$' : c; }

// True when `tag` maps to `stem`, without building the stem (every operation asks).
bool SameStem(std::string_view tag, std::string_view stem) {
  if (tag.size() != stem.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    if (StemChar(tag[i]) != stem[i]) return false;
  }
  return true;
}
}  // namespace

std::string VxFileName(std::string_view tag) {
  std::string stem(tag);
  for (char& c : stem) c = StemChar(c);
  return stem;
}

std::string PackWorkName(std::string_view stem, PackFile f) {
  static constexpr const char* kExt[] = {".PKI", ".PKB", ".PKR", ".PKD"};
  return std::string(stem) + kExt[static_cast<int>(f)];
}

std::string PackTargetName(std::string_view stem, PackFile f) {
  static constexpr const char* kExt[] = {".IDX", ".BDY", ".RNM", ""};
  if (f == PackFile::kCommit) return "";
  return std::string(stem) + kExt[static_cast<int>(f)];
}

VxBase::VxBase(platform::FileSystem& fs) : fs_(fs) {}
VxBase::~VxBase() { CloseVxArea(); }

void VxBase::SetMessageBasePath(std::string_view path) {
  if (path == base_path_) return;
  // The open area's files belong to the old directory.
  ResetVxArea();
  base_path_ = std::string(path);
}

Status VxBase::OpenVxArea(std::string_view tag) {
  if (area_open() && SameStem(tag, stem_)) return Status::OK();
  KITE_RETURN_IF_ERROR(EndBatch());
  std::string stem = VxFileName(tag);
  CloseVxArea();
  cache_valid_ = false;
  stem_ = stem;
  std::string base = base_path_ + stem_;
  KITE_RETURN_IF_ERROR(CompletePendingPack(stem_));
  auto idx = fs_.Open(base + ".IDX", Access::kReadWrite, Create::kOpenOrCreate);
  if (!idx.ok()) return idx.status();
  auto bdy = fs_.Open(base + ".BDY", Access::kReadWrite, Create::kOpenOrCreate);
  if (!bdy.ok()) return bdy.status();
  idx_ = std::move(idx.value());
  bdy_ = std::move(bdy.value());
  Status s = EnsureBodyFile();
  if (!s.ok()) CloseVxArea();
  return s;
}

void VxBase::CloseVxArea() {
  // A batch not ended: what it stored goes to the files as far as it can (as if
  // the process had stopped here), unsynced; EndBatch is the way to end one.
  if (batch_) (void)FlushBatch();
  batch_.reset();
  hold_lock_.reset();
  area_lock_.reset();  // quietly: the lock goes with the file anyway
  area_lock_depth_ = 0;
  idx_.reset();
  bdy_.reset();
  cache_valid_ = false;
}

void VxBase::ResetVxArea() {
  CloseVxArea();
  stem_.clear();
}

// A new body file is one zero block. Done under the area lock, so that a second
// process opening the area at the same moment never zeroes a text already stored.
Status VxBase::EnsureBodyFile() {
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(bdy_->Size(&size));
  if (size != 0) return Status::OK();
  KITE_RETURN_IF_ERROR(LockAreaOnly());
  Status s = bdy_->Size(&size);
  if (s.ok() && size == 0) {
    std::array<uint8_t, kVxBlockSize> zero{};
    s = bdy_->WriteAt(0, zero);
  }
  Status u = UnlockArea();
  return s.ok() ? u : s;
}

void VxBase::SetIndexCache(bool enabled, int32_t block_records) {
  cache_enabled_ = enabled;
  cache_records_ = std::max<int32_t>(1, block_records);
  cache_valid_ = false;
}

// The area lock, and when it is first taken, a look whether the files were
// replaced by a pack while this process waited for it or had them open: then
// the area is reopened by name and locked there. A mark on the file the name
// leads to (with no commit pending) is left from a packer that died before
// replacing anything; that file is still the area, and the mark goes.
Status VxBase::LockArea() {
  if (area_lock_depth_ > 0) return LockAreaOnly();
  for (int attempt = 0;; ++attempt) {
    KITE_RETURN_IF_ERROR(LockAreaOnly());
    Result<bool> replaced = IndexReplaced();
    if (replaced.ok() && !*replaced) return Status::OK();
    if (replaced.ok() && attempt > 0) {
      VxIndexRecord zero;
      Status s = WriteIndexLocked(0, zero);
      if (s.ok()) return s;
      replaced = s;
    }
    Status u = UnlockArea();
    if (!replaced.ok()) return replaced.status();
    KITE_RETURN_IF_ERROR(u);
    KITE_RETURN_IF_ERROR(ReopenArea());
  }
}

Status VxBase::ReopenArea() {
  std::string stem = stem_;
  ResetVxArea();
  return OpenVxArea(stem);
}

Result<bool> VxBase::IndexReplaced() {
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  VxIndexRecord r;
  KITE_RETURN_IF_ERROR(ReadIndexUncached(0, &r));
  return r.from == kReplacedMark;
}

Status VxBase::RefuseIfReplaced() {
  Result<bool> replaced = IndexReplaced();
  if (!replaced.ok()) return replaced.status();
  if (*replaced) {
    return Status::Busy("area " + stem_ + " was packed meanwhile; its message numbers changed");
  }
  return Status::OK();
}

Status VxBase::HoldArea() {
  KITE_RETURN_IF_ERROR(LockArea());
  hold_lock_.emplace(*idx_, 0, kWholeFileLockByte);
  Status s = hold_lock_->status();
  if (!s.ok()) {
    hold_lock_.reset();
    Status u = UnlockArea();
    (void)u;
  }
  return s;
}

Status VxBase::ReleaseArea() {
  Status s = Status::OK();
  if (hold_lock_) s = hold_lock_->Release();
  hold_lock_.reset();
  Status u = UnlockArea();
  return s.ok() ? u : s;
}

Status VxBase::MarkIndexReplaced() {
  if (!hold_lock_) return Status::InvalidArgument("the area is not held");
  VxIndexRecord mark;
  mark.from = std::string(kReplacedMark);
  KITE_RETURN_IF_ERROR(WriteIndexLocked(0, mark));
  return idx_->Sync();
}

Status VxBase::CompletePendingPack(std::string_view stem) {
  const std::string base = base_path_;
  const std::string commit = base + PackWorkName(stem, PackFile::kCommit);
  if (!fs_.Exists(commit)) return Status::OK();
  auto file = fs_.Open(commit, Access::kReadWrite, Create::kOpenExisting);
  if (!file.ok()) return file.status().IsNotFound() ? Status::OK() : file.status();
  // A packer at work holds this lock until its renames are done.
  RangeLock lock(**file, 0, 1);
  KITE_RETURN_IF_ERROR(lock.status());
  if (!fs_.Exists(commit)) return lock.ReleaseWith(Status::OK());
  Status s = Status::OK();
  for (PackFile f : {PackFile::kIndex, PackFile::kBody, PackFile::kMap}) {
    const std::string work = base + PackWorkName(stem, f);
    if (s.ok() && fs_.Exists(work)) s = fs_.Rename(work, base + PackTargetName(stem, f));
  }
  if (s.ok()) s = fs_.Remove(commit);
  return lock.ReleaseWith(s);
}

Status VxBase::LockAreaOnly() {
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  if (area_lock_depth_ == 0) {
    area_lock_.emplace(*idx_, kWholeFileLockByte, 1, platform::Wait::kNoWait);
    if (area_lock_->status().IsBusy()) {
      // Tell a batch writer holding the area that somebody waits (see kVxTurnByte).
      RangeLock waiting(*idx_, kVxTurnByte, 1, platform::Wait::kBlock, platform::LockMode::kShared);
      area_lock_.emplace(*idx_, kWholeFileLockByte, 1);
      (void)waiting.Release();
    }
    Status s = area_lock_->status();
    if (!s.ok()) {
      area_lock_.reset();
      return s;
    }
  }
  ++area_lock_depth_;
  return Status::OK();
}

Status VxBase::UnlockArea() {
  if (area_lock_depth_ == 0 || --area_lock_depth_ > 0 || !area_lock_) return Status::OK();
  Status s = area_lock_->Release();
  area_lock_.reset();
  return s;
}

Status VxBase::RecordCount(int32_t* count) {
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  if (batch_) {
    *count = batch_->count;
    return Status::OK();
  }
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(idx_->Size(&size));
  uint64_t n = size / kRecordSize;
  *count = static_cast<int32_t>(std::min<uint64_t>(n, INT32_MAX));
  return Status::OK();
}

Result<int32_t> VxBase::HighestInCurrentArea() {
  int32_t count = 0;
  KITE_RETURN_IF_ERROR(RecordCount(&count));
  return count > 0 ? count - 1 : 0;
}

Result<int32_t> VxBase::HighestVxMessage(std::string_view tag) {
  KITE_RETURN_IF_ERROR(OpenVxArea(tag));
  // Files kept open across a pack are the old ones: look at the new.
  Result<bool> replaced = IndexReplaced();
  if (!replaced.ok()) return replaced.status();
  if (*replaced) KITE_RETURN_IF_ERROR(ReopenArea());
  return HighestInCurrentArea();
}

Status VxBase::ReadIndexUncached(int32_t n, VxIndexRecord* out) {
  if (batch_ && n >= batch_->flushed_count) KITE_RETURN_IF_ERROR(FlushBatch());
  std::array<uint8_t, kVxIndexRecordSize> buf{};
  size_t got = 0;
  KITE_RETURN_IF_ERROR(idx_->ReadAt(static_cast<uint64_t>(n) * kRecordSize, buf, &got));
  *out = got == buf.size() ? DecodeVxIndexRecord(buf) : PastEndRecord();
  return Status::OK();
}

// No size check first: a read that comes back short is past the end. One system
// call per record (or per cached block) keeps header scans cheap.
Status VxBase::IndexBytes(int32_t n, std::span<uint8_t, kVxIndexRecordSize> scratch,
                          const uint8_t** out) {
  *out = nullptr;
  if (batch_ && n >= batch_->flushed_count) KITE_RETURN_IF_ERROR(FlushBatch());
  if (!cache_enabled_) {
    size_t got = 0;
    KITE_RETURN_IF_ERROR(idx_->ReadAt(static_cast<uint64_t>(n) * kRecordSize, scratch, &got));
    if (got == scratch.size()) *out = scratch.data();
    return Status::OK();
  }
  const int32_t block = n / cache_records_;
  const size_t at = static_cast<size_t>(n % cache_records_) * kRecordSize;
  if (!cache_valid_ || block != cache_block_ || at + kRecordSize > cache_bytes_) {
    // A record the cached block did not reach yet (appended since) is re-read too.
    cache_valid_ = false;
    cache_.resize(static_cast<size_t>(cache_records_) * kRecordSize);
    size_t got = 0;
    KITE_RETURN_IF_ERROR(
        idx_->ReadAt(static_cast<uint64_t>(block) * cache_records_ * kRecordSize, cache_, &got));
    cache_valid_ = true;
    cache_block_ = block;
    cache_bytes_ = got;
    if (at + kRecordSize > cache_bytes_) return Status::OK();
  }
  *out = cache_.data() + at;
  return Status::OK();
}

Status VxBase::ReadVxIndex(int32_t n, VxIndexRecord* out) {
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  std::array<uint8_t, kVxIndexRecordSize> scratch;
  const uint8_t* bytes = nullptr;
  if (n >= 0) KITE_RETURN_IF_ERROR(IndexBytes(n, scratch, &bytes));
  *out = bytes ? DecodeVxIndexRecord(std::span<const uint8_t, kVxIndexRecordSize>(
                     bytes, kVxIndexRecordSize))
               : PastEndRecord();
  return Status::OK();
}

Status VxBase::ReadVxIndexBytes(int32_t n, std::span<uint8_t, kVxIndexRecordSize> out,
                                bool* present) {
  *present = false;
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  if (n < 0) return Status::OK();
  const uint8_t* bytes = nullptr;
  KITE_RETURN_IF_ERROR(IndexBytes(n, out, &bytes));
  if (bytes == nullptr) return Status::OK();
  if (bytes != out.data()) std::memcpy(out.data(), bytes, kVxIndexRecordSize);
  *present = true;
  return Status::OK();
}

Status VxBase::ReadVxIndexRun(int32_t first, std::span<uint8_t> out, size_t* got) {
  *got = 0;
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  if (first < 0) return Status::InvalidArgument("negative message number");
  // Records still in the batch's buffer are written out first.
  const uint64_t end = static_cast<uint64_t>(first) + (out.size() + kRecordSize - 1) / kRecordSize;
  if (batch_ && batch_->count > batch_->flushed_count &&
      end > static_cast<uint64_t>(batch_->flushed_count)) {
    KITE_RETURN_IF_ERROR(FlushBatch());
  }
  return idx_->ReadAt(static_cast<uint64_t>(first) * kRecordSize, out, got);
}

Status VxBase::WriteIndexLocked(int32_t n, const VxIndexRecord& record) {
  KITE_RETURN_IF_ERROR(FlushBatch());
  cache_valid_ = false;
  int32_t count = 0;
  KITE_RETURN_IF_ERROR(RecordCount(&count));
  std::vector<uint8_t> buf;
  uint64_t at = static_cast<uint64_t>(n) * kRecordSize;
  if (n >= count) {
    // Zero records for every skipped number, then the record, in one write.
    at = static_cast<uint64_t>(count) * kRecordSize;
    buf.assign(static_cast<size_t>(n - count + 1) * kRecordSize, 0);
  } else {
    buf.assign(kRecordSize, 0);
  }
  EncodeVxIndexRecord(record, std::span<uint8_t, kVxIndexRecordSize>(
                                  buf.data() + buf.size() - kRecordSize, kVxIndexRecordSize));
  KITE_RETURN_IF_ERROR(idx_->WriteAt(at, buf));
  if (batch_ && n >= count) batch_->count = batch_->flushed_count = n + 1;
  return Status::OK();
}

Status VxBase::WriteVxIndex(int32_t n, const VxIndexRecord& record) {
  if (n < 0) return Status::InvalidArgument("negative message number");
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  int32_t count = 0;
  KITE_RETURN_IF_ERROR(RecordCount(&count));
  const uint64_t at = static_cast<uint64_t>(n) * kRecordSize;
  if (n >= count) {
    // Growing the index allocates numbers: the area lock keeps new-message writers out.
    AreaLock lock(*this);
    KITE_RETURN_IF_ERROR(lock.status());
    return lock.ReleaseWith(WriteIndexLocked(n, record));
  }
  RangeLock lock(*idx_, at, kRecordSize);
  KITE_RETURN_IF_ERROR(lock.status());
  Status s = RefuseIfReplaced();
  if (s.ok()) s = WriteIndexLocked(n, record);
  return lock.ReleaseWith(s);
}

Status VxBase::RewriteVxIndex(int32_t n, const std::function<Status(VxIndexRecord&)>& edit) {
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  int32_t count = 0;
  KITE_RETURN_IF_ERROR(RecordCount(&count));
  if (n <= 0 || n >= count) return Status::NotFound("message " + std::to_string(n));
  const uint64_t at = static_cast<uint64_t>(n) * kRecordSize;
  RangeLock lock(*idx_, at, kRecordSize);
  KITE_RETURN_IF_ERROR(lock.status());
  VxIndexRecord record;
  Status s = RefuseIfReplaced();
  if (s.ok()) s = ReadIndexUncached(n, &record);
  if (s.ok()) s = edit(record);
  if (s.ok()) s = WriteIndexLocked(n, record);
  return lock.ReleaseWith(s);
}

Status VxBase::ReadVxBody(int64_t offset, size_t length, std::string* out) {
  out->clear();
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  if (offset < 0 || length == 0) return Status::OK();
  out->resize(length);
  size_t got = 0;
  KITE_RETURN_IF_ERROR(ReadVxBodyInto(
      offset, std::span<uint8_t>(reinterpret_cast<uint8_t*>(out->data()), length), &got));
  out->resize(got);
  return Status::OK();
}

Status VxBase::ReadVxBodyInto(int64_t offset, std::span<uint8_t> out, size_t* got) {
  *got = 0;
  if (!area_open()) return Status::InvalidArgument("no VX area open");
  if (offset < 0 || out.empty()) return Status::OK();
  if (batch_ && !batch_->body.empty() &&
      static_cast<uint64_t>(offset) + out.size() > batch_->body_start) {
    KITE_RETURN_IF_ERROR(FlushBatch());
  }
  // Whatever part of the range lies inside the file; a read past the end is short.
  return bdy_->ReadAt(static_cast<uint64_t>(offset), out, got);
}

Result<int32_t> VxBase::AppendVxBody(std::string_view text) {
  AreaLock lock(*this);
  KITE_RETURN_IF_ERROR(lock.status());
  Result<int32_t> block = AppendLocked(text);
  Status s = lock.ReleaseWith(block.status());
  if (!s.ok()) return s;
  return block;
}

// Whether `text` may be appended at `start`; the next text would overwrite a
// NUL at its end.
static Status CheckAppendable(std::string_view text, uint64_t start) {
  if (text.size() > UINT16_MAX) return Status::InvalidArgument("text over 65535 bytes");
  if (!text.empty() && text.back() == '\0') {
    return Status::InvalidArgument("text ends in a NUL byte");
  }
  if (start + text.size() > static_cast<uint64_t>(INT32_MAX)) {
    return Status::InvalidArgument("body file full");
  }
  return Status::OK();
}

Result<int32_t> VxBase::AppendLocked(std::string_view text) {
  KITE_RETURN_IF_ERROR(CheckAppendable(text, 0));
  KITE_RETURN_IF_ERROR(FlushBatch());
  Result<uint64_t> used_end = BodyUsedEnd();
  if (!used_end.ok()) return used_end.status();
  const uint64_t start = *used_end;
  KITE_RETURN_IF_ERROR(CheckAppendable(text, start));
  if (text.empty()) return static_cast<int32_t>(start);
  const uint64_t end = start + text.size();
  const uint64_t padded = (end + kVxBlockSize - 1) / kVxBlockSize * kVxBlockSize;
  std::vector<uint8_t> buf(padded - start, 0);
  std::memcpy(buf.data(), text.data(), text.size());
  KITE_RETURN_IF_ERROR(bdy_->WriteAt(start, buf));
  if (batch_) batch_->body_end = end;
  return static_cast<int32_t>(start);
}

// The used part of the last block ends after its last non-zero byte. A file cut
// short of a whole block reads as zeros beyond its end, and the next append pads
// it out again.
Result<uint64_t> VxBase::BodyUsedEnd() {
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(bdy_->Size(&size));
  if (size == 0) return uint64_t{0};
  const uint64_t last_block = (size - 1) / kVxBlockSize;
  std::array<uint8_t, kVxBlockSize> block{};
  size_t got = 0;
  KITE_RETURN_IF_ERROR(bdy_->ReadAt(last_block * kVxBlockSize, block, &got));
  size_t used = got;
  while (used > 0 && block[used - 1] == 0) --used;
  return last_block * kVxBlockSize + used;
}

// ---------------------------------------------------------------------------
// Batch mode

Status VxBase::LoadBatchSizes() {
  batch_.reset();
  int32_t count = 0;
  KITE_RETURN_IF_ERROR(RecordCount(&count));
  Result<uint64_t> body_end = BodyUsedEnd();
  if (!body_end.ok()) return body_end.status();
  batch_.emplace(Batch{});  // clang cannot default-construct a nested aggregate here
  batch_->count = batch_->flushed_count = count;
  batch_->body_end = *body_end;
  return Status::OK();
}

Status VxBase::BeginBatch() {
  if (batch_) return Status::OK();
  KITE_RETURN_IF_ERROR(LockArea());
  Status s = LoadBatchSizes();
  if (!s.ok()) (void)UnlockArea();
  return s;
}

// Texts before the records that point to them, so that whatever a crash leaves
// of a batch is at worst dead space in the body.
Status VxBase::FlushBatch() {
  if (!batch_) return Status::OK();
  Batch& b = *batch_;
  if (!b.body.empty()) {
    // The texts go out padded to a whole block, as an append leaves the file.
    const uint64_t padded = (b.body_end + kVxBlockSize - 1) / kVxBlockSize * kVxBlockSize;
    b.body.resize(padded - b.body_start, 0);
    KITE_RETURN_IF_ERROR(bdy_->WriteAt(b.body_start, b.body));
    b.body.clear();
    b.wrote = true;
  }
  if (!b.index.empty()) {
    cache_valid_ = false;
    KITE_RETURN_IF_ERROR(
        idx_->WriteAt(static_cast<uint64_t>(b.flushed_count) * kRecordSize, b.index));
    b.index.clear();
    b.flushed_count = b.count;
    b.wrote = true;
  }
  return Status::OK();
}

Status VxBase::EndBatch() {
  if (!batch_) return Status::OK();
  Status s = FlushBatch();
  if (s.ok() && batch_->wrote) s = bdy_->Sync();
  if (s.ok() && batch_->wrote) s = idx_->Sync();
  batch_.reset();
  Status u = UnlockArea();
  return s.ok() ? u : s;
}

// A waiting writer holds kVxTurnByte shared until it has the area lock; taking
// the byte exclusively after giving up the area lock waits exactly for them.
Status VxBase::GiveTurnIfWanted() {
  if (area_lock_depth_ != 1) return Status::OK();
  {
    RangeLock nobody(*idx_, kVxTurnByte, 1, platform::Wait::kNoWait);
    if (nobody.status().ok()) return nobody.Release();
    if (!nobody.status().IsBusy()) return nobody.status();
  }
  KITE_RETURN_IF_ERROR(FlushBatch());
  const bool wrote = batch_->wrote;
  batch_.reset();
  KITE_RETURN_IF_ERROR(UnlockArea());
  {
    RangeLock after_them(*idx_, kVxTurnByte, 1);
    KITE_RETURN_IF_ERROR(after_them.status());
    KITE_RETURN_IF_ERROR(after_them.Release());
  }
  KITE_RETURN_IF_ERROR(LockArea());
  Status s = LoadBatchSizes();
  if (!s.ok()) {
    (void)UnlockArea();
    return s;
  }
  batch_->wrote = wrote;
  return Status::OK();
}

Status VxBase::AreaFull() const {
  return Status::Full("area " + stem_ + " is full (" + std::to_string(kMaxMessageNumber) +
                      " messages)");
}

Result<int32_t> VxBase::WriteNewInBatch(const MessageHeader& in, const std::string* raw_text) {
  Batch& b = *batch_;
  const int32_t n = std::max<int32_t>(b.count, 1);
  if (n > kMaxMessageNumber) return AreaFull();
  std::string joined;
  if (raw_text == nullptr) joined = JoinedText(in);
  std::string_view text = raw_text ? std::string_view(*raw_text) : std::string_view(joined);
  KITE_RETURN_IF_ERROR(CheckAppendable(text, b.body_end));
  // Written out before they would pass kVxBatchBytes, so that the buffers never
  // grow past it (but for a single text that is larger).
  const size_t records = static_cast<size_t>(n - b.count + 1);
  const bool body_full =
      !b.body.empty() && (b.body_end - b.body_start) + text.size() + kVxBlockSize > kVxBatchBytes;
  const bool index_full =
      !b.index.empty() && b.index.size() + records * kRecordSize > kVxBatchBytes;
  if (body_full || index_full) KITE_RETURN_IF_ERROR(FlushBatch());
  if (b.body.capacity() < kVxBatchBytes) b.body.reserve(kVxBatchBytes);
  if (b.index.capacity() < kVxBatchBytes) b.index.reserve(kVxBatchBytes);
  VxIndexRecord r;
  CopyHeaderFields(in, &r);
  r.body_offset = static_cast<int32_t>(b.body_end);
  r.body_length = static_cast<uint16_t>(text.size());
  if (!text.empty()) {
    if (b.body.empty()) b.body_start = b.body_end;
    b.body.resize(b.body_end - b.body_start);  // over padding a failed write left
    b.body.insert(b.body.end(), text.begin(), text.end());
    b.body_end += text.size();
  }
  // Zero records for skipped numbers (record 0 of an empty index), then n's.
  const size_t at = b.index.size();
  b.index.resize(at + records * kRecordSize, 0);
  EncodeVxIndexRecord(r, std::span<uint8_t, kVxIndexRecordSize>(
                             b.index.data() + b.index.size() - kRecordSize, kVxIndexRecordSize));
  b.count = n + 1;
  if (++b.since_turn >= kVxBatchTurnCheck) {
    b.since_turn = 0;
    KITE_RETURN_IF_ERROR(GiveTurnIfWanted());
  }
  return n;
}

Status VxBase::ReadHeaderInto(std::string_view tag, int32_t n, VxIndexRecord* r,
                              MessageHeader* out) {
  KITE_RETURN_IF_ERROR(OpenVxArea(tag));
  KITE_RETURN_IF_ERROR(ReadVxIndex(n <= 0 ? -1 : n, r));
  const bool deleted = r->IsDeleted();
  // The strings are only needed in `out`; the body offset and length stay in *r.
  CopyHeaderFields(std::move(*r), out);
  if (deleted) out->from = std::string(kDeletedName);
  out->line_count = 0;
  return Status::OK();
}

Status VxBase::ReadMessageHeader(std::string_view tag, int32_t n, MessageHeader* out) {
  VxIndexRecord r;
  return ReadHeaderInto(tag, n, &r, out);
}

Status VxBase::ReadRawMessage(std::string_view tag, int32_t n, MessageHeader* out,
                              std::string* text) {
  text->clear();
  VxIndexRecord r;
  KITE_RETURN_IF_ERROR(ReadHeaderInto(tag, n, &r, out));
  if (out->IsDeleted()) return Status::OK();
  return ReadVxBody(r.body_offset, std::min<size_t>(r.body_length, kRawTextCapacity), text);
}

Status VxBase::ReadMessage(std::string_view tag, int32_t n, MessageHeader* out) {
  std::string text;
  KITE_RETURN_IF_ERROR(ReadRawMessage(tag, n, out, &text));
  if (out->IsDeleted()) return Status::OK();
  std::vector<std::string> lines = SplitBodyLines(text);
  if (lines.size() > kMaxMessageLines) lines.resize(kMaxMessageLines);
  int16_t count = 0;
  for (std::string& line : lines) {
    if (line == "\n") continue;
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    out->lines[count++] = std::move(line);
  }
  out->line_count = count;
  return Status::OK();
}

Status VxBase::StoreLocked(int32_t n, const MessageHeader& in, const std::string* raw_text) {
  VxIndexRecord r;
  CopyHeaderFields(in, &r);
  std::string joined;
  if (raw_text == nullptr) joined = JoinedText(in);
  std::string_view text = raw_text ? std::string_view(*raw_text) : std::string_view(joined);
  auto offset = AppendLocked(text);
  if (!offset.ok()) return offset.status();
  r.body_offset = *offset;
  r.body_length = static_cast<uint16_t>(text.size());
  return WriteIndexLocked(n, r);
}

Status VxBase::WriteMessage(std::string_view tag, int32_t n, const MessageHeader& in,
                            const std::string* raw_text) {
  if (n <= 0) return Status::InvalidArgument("message number " + std::to_string(n));
  KITE_RETURN_IF_ERROR(OpenVxArea(tag));
  AreaLock lock(*this);
  KITE_RETURN_IF_ERROR(lock.status());
  const uint64_t at = static_cast<uint64_t>(n) * kRecordSize;
  RangeLock record_lock(*idx_, at, kRecordSize);
  if (!record_lock.status().ok()) return lock.ReleaseWith(record_lock.status());
  return lock.ReleaseWith(record_lock.ReleaseWith(StoreLocked(n, in, raw_text)));
}

Result<int32_t> VxBase::WriteNewMessage(std::string_view tag, const MessageHeader& in,
                                        const std::string* raw_text) {
  KITE_RETURN_IF_ERROR(OpenVxArea(tag));
  if (batch_) return WriteNewInBatch(in, raw_text);
  AreaLock lock(*this);
  KITE_RETURN_IF_ERROR(lock.status());
  auto highest = HighestInCurrentArea();
  if (!highest.ok()) return highest.status();
  const int32_t n = *highest + 1;
  if (n > kMaxMessageNumber) return AreaFull();
  KITE_RETURN_IF_ERROR(lock.ReleaseWith(StoreLocked(n, in, raw_text)));
  return n;
}

Status VxBase::UpdateMessageHeader(std::string_view tag, int32_t n, const MessageHeader& in) {
  KITE_RETURN_IF_ERROR(OpenVxArea(tag));
  return RewriteVxIndex(n, [&in, n](VxIndexRecord& r) {
    if (r.IsDeleted() && !in.IsDeleted()) {
      return Status::NotFound("message " + std::to_string(n) + " was deleted");
    }
    const int16_t stored_next = r.next_reply;
    CopyHeaderFields(in, &r);
    if (in.next_reply == 0) r.next_reply = stored_next;
    return Status::OK();
  });
}

Status VxBase::DeleteMessage(std::string_view tag, int32_t n) {
  KITE_RETURN_IF_ERROR(OpenVxArea(tag));
  Status s = RewriteVxIndex(n, [](VxIndexRecord& r) {
    r = VxIndexRecord();
    r.from = std::string(kDeletedName);
    return Status::OK();
  });
  return s.IsNotFound() ? Status::OK() : s;
}

}  // namespace kite::msgbase
