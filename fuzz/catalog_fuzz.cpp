// A damaged or foreign file catalog: opening it, reading its records and
// packing it never crash; records read as they decode, the index agrees with
// them, a record encodes back to one that decodes the same, and a pack keeps
// every file not in the missing-files area, in order, with the old catalog
// whole in the backup.
//
// Input: the catalog's bytes. (A catalog fuller than the index's slots is
// catalog_test's: here every run would decode 1,500 records and the search
// would crawl.)
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/files/catalog.h"
#include "platform/fake/mem_file_system.h"

using kite::host::Catalog;
using kite::msgbase::CatalogRecord;
using kite::msgbase::kCatalogRecordSize;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

CatalogRecord At(const std::string& file, size_t n) {
  return kite::msgbase::DecodeCatalogRecord(std::span<const uint8_t, kCatalogRecordSize>(
      reinterpret_cast<const uint8_t*>(file.data()) + n * kCatalogRecordSize, kCatalogRecordSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At most 100 records.
  if (size > 100 * kCatalogRecordSize) return 0;
  const std::string file(reinterpret_cast<const char*>(data), size);
  kite::platform::MemFileSystem fs;
  Check(fs.WriteFile("FILES/Filecat.kt3", file).ok());
  auto opened = Catalog::Open(fs, "FILES/Filecat.kt3");
  Check(opened.ok());
  Catalog& catalog = **opened;
  const std::string before = *fs.ReadFile("FILES/Filecat.kt3");
  // A file shorter than one record gets the placeholder; nothing else changes.
  if (file.size() >= kCatalogRecordSize) Check(before == file);
  const size_t count = before.size() / kCatalogRecordSize;
  Check(count >= 1 && *catalog.Count() == count);

  for (size_t n = 0; n < count; ++n) {
    const CatalogRecord want = At(before, n);
    auto got = catalog.Read(static_cast<uint32_t>(n));
    Check(got.ok() && *got == want);
    const auto& slot = catalog.Slot(static_cast<uint32_t>(n));
    Check(slot.name == want.name && slot.extension == want.extension && slot.date == want.date &&
          slot.area == want.area);
    std::array<uint8_t, kCatalogRecordSize> raw{};
    kite::msgbase::EncodeCatalogRecord(want, raw);
    Check(kite::msgbase::DecodeCatalogRecord(raw) == want);
    Check(want.name.size() <= 8 && want.extension.size() <= 3 && want.description.size() <= 50);
    Check(kite::msgbase::MatchFileName(want.FileName(), want.FileName()));
    Check(kite::msgbase::CatalogDateOnOrAfter(want.date, want.date));
    const CatalogRecord other = At(before, (n * 7 + 1) % count);
    Check(kite::msgbase::CatalogDateOnOrAfter(want.date, other.date) ||
          kite::msgbase::CatalogDateOnOrAfter(other.date, want.date));
  }
  Check(!catalog.Read(static_cast<uint32_t>(count)).ok());

  auto packed = catalog.Pack();
  Check(packed.ok());
  Check(packed->kept + packed->dropped + 1 == count);
  Check(*fs.ReadFile("FILES/Filecat.bak") == before);
  const std::string after = *fs.ReadFile("FILES/Filecat.kt3");
  Check(after.size() == (packed->kept + 1) * kCatalogRecordSize);
  Check(At(after, 0) == kite::msgbase::CatalogPlaceholder());
  size_t k = 1;
  for (size_t n = 1; n < count; ++n) {
    const CatalogRecord r = At(before, n);
    if (r.area == kite::msgbase::kMissingFilesArea) continue;
    Check(At(after, k++) == r);
  }
  Check(k == packed->kept + 1);
  Check(!fs.Exists("FILES/Packing.tmp"));
  return 0;
}
