// The shared file catalog of one node: the open CATALOGFILE and its QuickIndex
// (name, extension, date and area of every record, in memory). Reads are
// positioned, so there is no file pointer to keep in step.
//
// Locks, all exclusive unless said otherwise, on the catalog file itself:
//   record n         bytes n * 103 .. n * 103 + 102, for the rewrite of record n
//   append           bytes 0 .. 1,999,999,999: the whole file, so that two nodes
//                    never take the same record number and a check made under
//                    it (no such name yet) still holds when the record lands
//   pack guard       one byte at kCatalogPackGuard: every write and append
//                    holds it shared; a pack holds it exclusive, so no node
//                    writes while the records are being renumbered
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/records/catalog_record.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::host {

using msgbase::CatalogRecord;

inline constexpr uint64_t kCatalogAppendLockLength = 2'000'000'000;
inline constexpr uint64_t kCatalogPackGuard = 2'000'000'001;
// The QuickIndex has this many slots (slot 0 mirrors the placeholder), so the
// catalog holds at most kCatalogMaxFiles files.
inline constexpr uint32_t kQuickIndexSlots = 1501;
inline constexpr uint32_t kCatalogMaxFiles = kQuickIndexSlots - 1;
// Records read at a time when the index is built at start-up.
inline constexpr uint32_t kIndexBlockRecords = 32;

struct QuickIndexEntry {
  std::string name;
  std::string extension;
  std::string date;
  uint8_t area = 0;

  std::string FileName() const { return name + "." + extension; }
};

class Catalog {
 public:
  // Opens `path` read/write, creating it with the placeholder record when
  // missing, and builds the index from it.
  static Result<std::unique_ptr<Catalog>> Open(platform::FileSystem& fs, std::string path);

  // Records in the file now, the placeholder included (read live, so records
  // appended by other nodes count).
  Result<uint32_t> Count();

  // Reads record n and refreshes its slot. NotFound past the end.
  Result<CatalogRecord> Read(uint32_t n);
  // Rewrites record n under its record lock. Busy while a pack runs, or when
  // record n on disk no longer names the file this node's index has for it
  // (another node packed meanwhile): the index is then rebuilt and nothing is
  // written.
  Status Write(uint32_t n, const CatalogRecord& record);
  // Appends under the append lock and returns the new number. `check`, when
  // given, runs while the lock is held and may refuse the append with its own
  // Status; it sees the catalog as it is on disk then. AlreadyExists with
  // "full" when the catalog holds kCatalogMaxFiles files.
  Result<uint32_t> Append(const CatalogRecord& record,
                          const std::function<Status(Catalog&)>& check = {});

  // Reads every record into the index again (the regenerate command).
  Status RebuildIndex();
  // Makes the slots of records other nodes appended since the index was built
  // current, so scans over 1 .. count - 1 see them.
  Status RefreshIndex(uint32_t count);
  bool index_built() const { return index_built_; }
  // REQUIRES n < kQuickIndexSlots.
  const QuickIndexEntry& Slot(uint32_t n) const { return index_[n]; }
  // Highest record number the index covers + 1.
  uint32_t indexed() const { return indexed_; }

  // The number of the last record (from the disk, under the append lock when
  // called from an Append check) whose NAME.EXT is `file_name`; 0 when none.
  Result<uint32_t> FindOnDisk(const std::string& file_name);

  struct PackResult {
    uint32_t kept = 0;     // files in the packed catalog
    uint32_t dropped = 0;  // entries of area 255 left out
  };
  // Drops the entries of the missing-files area. The packed catalog is first
  // written to Packing.tmp beside the catalog and the old one copied to
  // Filecat.bak there; then the packed records replace the catalog's contents
  // in place, so every node's open handle stays on the live file. Busy when
  // another node holds the catalog (the pack guard cannot be had).
  Result<PackResult> Pack();

  const std::string& path() const { return path_; }
  // Beside the catalog: the folder part of the catalog's path + `name`.
  std::string Beside(const std::string& name) const;

 private:
  Catalog(platform::FileSystem& fs, std::string path, std::unique_ptr<platform::File> file)
      : fs_(fs), path_(std::move(path)), file_(std::move(file)), index_(kQuickIndexSlots) {}

  Status ReadRaw(uint32_t n, CatalogRecord* out);
  Status WriteRaw(uint32_t n, const CatalogRecord& record);
  void FillSlot(uint32_t n, const CatalogRecord& r);
  Status BuildIndexInBlocks();
  Status LockGuardShared();
  void UnlockGuard();

  platform::FileSystem& fs_;
  std::string path_;
  std::unique_ptr<platform::File> file_;
  std::vector<QuickIndexEntry> index_;
  uint32_t indexed_ = 0;
  bool index_built_ = false;
};

// "Standby" messages of the catalog's refusals, for the caller.
inline constexpr char kCatalogBusyText[] =
    "The file catalog is being packed. Please try again in a moment.";
inline constexpr char kCatalogFullText[] = "The file catalog is full. Please inform the sysop.";

}  // namespace kite::host
