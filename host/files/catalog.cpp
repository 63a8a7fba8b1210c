/*
 * Keeps the file catalog, a file of fixed-size records shared by several nodes, and a quick index
 * of its first records in memory. A record's number is its place in the file, and record 0 is a
 * placeholder. Writers hold a shared lock on a guard byte while packing takes it exclusively,
 * since packing changes the numbers. Each method takes the guard first and then its record or
 * append lock. The index may lag behind the disk, so a write compares the two before it overwrites
 * anything.
 */
#include "host/files/catalog.h"

#include <array>

namespace kite::host {

using platform::Access;
using platform::Create;
using platform::LockMode;
using platform::Wait;
constexpr size_t kRec = msgbase::kCatalogRecordSize;

namespace {

// Releases a range when it goes out of scope.
class ScopedUnlock {
 public:
  ScopedUnlock(platform::File& f, uint64_t off, uint64_t len) : f_(f), off_(off), len_(len) {}
  ~ScopedUnlock() { (void)f_.Unlock(off_, len_); }
  ScopedUnlock(const ScopedUnlock&) = delete;
  ScopedUnlock& operator=(const ScopedUnlock&) = delete;

 private:
  platform::File& f_;
  uint64_t off_, len_;
};

// Advances by the bytes actually read, so a short read is simply continued. 150000 bytes go in
// steps of 65536, 65536 and 18928 when each read is full.
Status CopyBytes(platform::File& from, platform::File& to, uint64_t size) {
  std::vector<uint8_t> buf(64 * 1024);
  for (uint64_t off = 0; off < size;) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - off));
    KITE_RETURN_IF_ERROR(from.ReadAt(off, std::span<uint8_t>(buf.data(), want), &got));
    // Nothing read before the expected size means the file is shorter than thought; without this
    // test the loop would not end.
    if (got == 0) return Status::Corruption("catalog copy ended early");
    KITE_RETURN_IF_ERROR(to.WriteAt(off, std::span<const uint8_t>(buf.data(), got)));
    off += got;
  }
  return Status::OK();
}

}  // namespace

Result<std::unique_ptr<Catalog>> Catalog::Open(platform::FileSystem& fs, std::string path) {
  auto f = fs.Open(path, Access::kReadWrite, Create::kOpenOrCreate);
  if (!f.ok()) return f.status();
  std::unique_ptr<Catalog> c(new Catalog(fs, path, std::move(f.value())));
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(c->file_->Size(&size));
  if (size < kRec) {
    // A new catalog: the placeholder, written under the append lock so that a
    // node starting at the same moment does not write it twice.
    KITE_RETURN_IF_ERROR(
        c->file_->Lock(0, kCatalogAppendLockLength, LockMode::kExclusive, Wait::kRetry));
    ScopedUnlock unlock(*c->file_, 0, kCatalogAppendLockLength);
    // Measured again under the lock, because another node may have written the placeholder between
    // the first look and the lock.
    KITE_RETURN_IF_ERROR(c->file_->Size(&size));
    if (size < kRec) KITE_RETURN_IF_ERROR(c->WriteRaw(0, msgbase::CatalogPlaceholder()));
  }
  KITE_RETURN_IF_ERROR(c->BuildIndexInBlocks());
  return c;
}

// Puts a name into the catalog's own folder. For "DATA\\X.DAT" the separator is at 4, so the first
// five characters are kept and the name follows them.
std::string Catalog::Beside(const std::string& name) const {
  const size_t cut = path_.find_last_of("\\/:");
  return cut == std::string::npos ? name : path_.substr(0, cut + 1) + name;
}

// Counts whole records including the placeholder, so valid file numbers run from 1 to the count
// minus one. An incomplete record at the end is dropped by the division.
Result<uint32_t> Catalog::Count() {
  uint64_t size = 0;
  Status s = file_->Size(&size);
  if (!s.ok()) return s;
  return static_cast<uint32_t>(std::min<uint64_t>(size / kRec, UINT32_MAX));
}

// Leaves the index alone. The two failures must stay distinct: NotFound means that the file ends
// before this record, which RefreshIndex takes as a normal end, while a partly read record is
// Corruption.
Status Catalog::ReadRaw(uint32_t n, CatalogRecord* out) {
  std::array<uint8_t, kRec> buf{};
  size_t got = 0;
  KITE_RETURN_IF_ERROR(file_->ReadAt(uint64_t{n} * kRec, buf, &got));
  if (got == 0) return Status::NotFound(path_ + " record " + std::to_string(n));
  if (got < kRec) return Status::Corruption(path_, static_cast<long>(n));
  *out = msgbase::DecodeCatalogRecord(buf);
  return Status::OK();
}

Status Catalog::WriteRaw(uint32_t n, const CatalogRecord& record) {
  std::array<uint8_t, kRec> buf{};
  msgbase::EncodeCatalogRecord(record, buf);
  return file_->WriteAt(uint64_t{n} * kRec, buf);
}

// Records beyond the index are ignored here, so callers need not test the number. indexed_ stays
// one past the highest slot filled.
void Catalog::FillSlot(uint32_t n, const CatalogRecord& r) {
  if (n >= kQuickIndexSlots) return;
  index_[n] = QuickIndexEntry{r.name, r.extension, r.date, r.area};
  if (n >= indexed_) indexed_ = n + 1;
}

Result<CatalogRecord> Catalog::Read(uint32_t n) {
  CatalogRecord r;
  Status s = ReadRaw(n, &r);
  if (!s.ok()) return s;
  // Renewing the slot lets a following Write recognise the record as the one the caller has just
  // seen.
  FillSlot(n, r);
  return r;
}

// Shared, so that writers do not shut each other out; only Pack, which takes the same byte
// exclusively, has to wait for them.
Status Catalog::LockGuardShared() {
  // A pack is short: writers wait for it rather than fail.
  Status s = file_->Lock(kCatalogPackGuard, 1, LockMode::kShared, Wait::kBlock);
  if (s.IsBusy()) return Status::Busy(kCatalogBusyText);
  return s;
}

void Catalog::UnlockGuard() { (void)file_->Unlock(kCatalogPackGuard, 1); }

Status Catalog::Write(uint32_t n, const CatalogRecord& record) {
  KITE_RETURN_IF_ERROR(LockGuardShared());
  ScopedUnlock guard(*file_, kCatalogPackGuard, 1);
  const uint64_t off = uint64_t{n} * kRec;
  KITE_RETURN_IF_ERROR(file_->Lock(off, kRec, LockMode::kExclusive, Wait::kBlock));
  ScopedUnlock unlock(*file_, off, kRec);
  // Guards against a pack by another node. If record 5 was dropped there, the old record 6 is now
  // number 5, its name differs from slot 5, and the write is refused after the index has been
  // rebuilt. Numbers outside the index have nothing to compare with and are written directly.
  if (n < indexed_ && n < kQuickIndexSlots) {
    CatalogRecord on_disk;
    KITE_RETURN_IF_ERROR(ReadRaw(n, &on_disk));
    const QuickIndexEntry& mine = index_[n];
    if (on_disk.name != mine.name || on_disk.extension != mine.extension) {
      // Record numbers changed under us: writing would overwrite another file.
      (void)RebuildIndex();
      return Status::Busy("The file catalog was changed by another node. Please try again.");
    }
  }
  KITE_RETURN_IF_ERROR(WriteRaw(n, record));
  FillSlot(n, record);
  return Status::OK();
}

Result<uint32_t> Catalog::Append(const CatalogRecord& record,
                                 const std::function<Status(Catalog&)>& check) {
  Status s = LockGuardShared();
  if (!s.ok()) return s;
  ScopedUnlock guard(*file_, kCatalogPackGuard, 1);
  s = file_->Lock(0, kCatalogAppendLockLength, LockMode::kExclusive, Wait::kBlock);
  if (s.IsBusy()) return Status::Busy(kCatalogBusyText);
  if (!s.ok()) return s;
  ScopedUnlock unlock(*file_, 0, kCatalogAppendLockLength);
  // Counted under the append lock, so two nodes cannot choose the same number.
  Result<uint32_t> count = Count();
  if (!count.ok()) return count.status();
  // The count includes the placeholder: with kCatalogMaxFiles files it is one higher than the
  // limit, and that is the first count refused.
  if (*count > kCatalogMaxFiles) return Status::AlreadyExists(kCatalogFullText);
  // Runs while the append lock is held, so no other node can append between the caller's check and
  // the write.
  if (check) {
    s = check(*this);
    if (!s.ok()) return s;
  }
  // Keeps place 0 for the placeholder even when the file holds no whole record.
  const uint32_t n = std::max<uint32_t>(*count, 1);
  s = WriteRaw(n, record);
  if (!s.ok()) {
    // A torn record must not count as one.
    (void)file_->Truncate(uint64_t{n} * kRec);
    return s;
  }
  FillSlot(n, record);
  return n;
}

Status Catalog::BuildIndexInBlocks() {
  std::vector<uint8_t> block(kRec * kIndexBlockRecords);
  uint32_t n = 0;
  for (;;) {
    size_t got = 0;
    KITE_RETURN_IF_ERROR(file_->ReadAt(uint64_t{n} * kRec, block, &got));
    // An incomplete record at the end is left out of the index.
    const uint32_t whole = static_cast<uint32_t>(got / kRec);
    for (uint32_t i = 0; i < whole && n < kQuickIndexSlots; ++i, ++n) {
      FillSlot(n, msgbase::DecodeCatalogRecord(
                      std::span<const uint8_t, kRec>(block.data() + size_t{i} * kRec, kRec)));
    }
    // A block that is not full is taken as the end of the file.
    if (whole < kIndexBlockRecords || n >= kQuickIndexSlots) break;
  }
  index_built_ = true;
  return Status::OK();
}

// Empties the slots before reading, because after a pack the file may be shorter and old names
// would otherwise remain in the slots past its end.
Status Catalog::RebuildIndex() {
  index_.assign(kQuickIndexSlots, QuickIndexEntry{});
  indexed_ = 0;
  index_built_ = false;
  return BuildIndexInBlocks();
}

// Reads only records beyond those already indexed; changes to earlier ones are not noticed here.
// Reaching the end before count is no error, since the file may have become shorter after the
// caller counted.
Status Catalog::RefreshIndex(uint32_t count) {
  for (uint32_t n = indexed_; n < count && n < kQuickIndexSlots; ++n) {
    CatalogRecord r;
    Status s = ReadRaw(n, &r);
    if (s.IsNotFound()) break;
    KITE_RETURN_IF_ERROR(s);
    FillSlot(n, r);
  }
  return Status::OK();
}

// Reads each record from disk, so it also finds records beyond the index and changes made by other
// nodes. When a name occurs twice the last one wins, and 0 means none.
Result<uint32_t> Catalog::FindOnDisk(const std::string& file_name) {
  Result<uint32_t> count = Count();
  if (!count.ok()) return count.status();
  uint32_t found = 0;
  for (uint32_t n = 1; n < *count; ++n) {
    CatalogRecord r;
    Status s = ReadRaw(n, &r);
    if (!s.ok()) return s;
    if (r.FileName() == file_name) found = n;
  }
  return found;
}

// Drops the records of the missing-files area and moves the rest together, so file numbers may
// change. Both locks are held to the end, which keeps the numbers still while the records are
// copied.
Result<Catalog::PackResult> Catalog::Pack() {
  Status s = file_->Lock(kCatalogPackGuard, 1, LockMode::kExclusive, Wait::kRetry);
  if (s.IsBusy()) return Status::Busy("Another node is using the file catalog; it was not packed.");
  if (!s.ok()) return s;
  ScopedUnlock guard(*file_, kCatalogPackGuard, 1);
  // Appends hold this too; taking it waits for one in progress to finish.
  s = file_->Lock(0, kCatalogAppendLockLength, LockMode::kExclusive, Wait::kRetry);
  if (s.IsBusy()) return Status::Busy("Another node is using the file catalog; it was not packed.");
  if (!s.ok()) return s;
  ScopedUnlock unlock(*file_, 0, kCatalogAppendLockLength);

  uint64_t old_size = 0;
  KITE_RETURN_IF_ERROR(file_->Size(&old_size));
  std::vector<uint8_t> packed;
  PackResult result;
  std::array<uint8_t, kRec> buf{};
  msgbase::EncodeCatalogRecord(msgbase::CatalogPlaceholder(), buf);
  packed.insert(packed.end(), buf.begin(), buf.end());
  const uint32_t count = static_cast<uint32_t>(old_size / kRec);
  for (uint32_t n = 1; n < count; ++n) {
    CatalogRecord r;
    KITE_RETURN_IF_ERROR(ReadRaw(n, &r));
    if (r.area == msgbase::kMissingFilesArea) {
      ++result.dropped;
      continue;
    }
    msgbase::EncodeCatalogRecord(r, buf);
    packed.insert(packed.end(), buf.begin(), buf.end());
    ++result.kept;
  }

  // The packed catalog and the backup are complete on disk before the live
  // file is touched: a failure up to then changes nothing.
  const std::string work = Beside("Packing.tmp");
  const std::string backup = Beside("Filecat.bak");
  {
    auto w = fs_.Open(work, Access::kReadWrite, Create::kTruncate);
    if (!w.ok()) return w.status();
    KITE_RETURN_IF_ERROR((*w)->WriteAt(0, packed));
    KITE_RETURN_IF_ERROR((*w)->Sync());
    auto b = fs_.Open(backup, Access::kReadWrite, Create::kTruncate);
    if (!b.ok()) return b.status();
    // Copies the whole old file, incomplete tail included, not just the records that were
    // understood.
    KITE_RETURN_IF_ERROR(CopyBytes(*file_, **b, old_size));
    KITE_RETURN_IF_ERROR((*b)->Sync());
  }
  KITE_RETURN_IF_ERROR(file_->WriteAt(0, packed));
  // Without the cut the old records behind the packed ones would still count. With 10 records, the
  // placeholder among them, and 3 dropped, 7 remain and the file is cut to 7 * kRec bytes.
  KITE_RETURN_IF_ERROR(file_->Truncate(packed.size()));
  KITE_RETURN_IF_ERROR(file_->Sync());
  (void)fs_.Remove(work);
  // This node's slots still follow the old numbering, so they are all read again.
  KITE_RETURN_IF_ERROR(RebuildIndex());
  return result;
}

}  // namespace kite::host
