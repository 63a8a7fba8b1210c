// The sample board's catalog names files that are there: a newcomer can list
// and download at once.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/files/catalog.h"
#include "msgbase/config/control_file.h"
#include "msgbase/util/files.h"
#include "platform/linux/linux_file_system.h"

namespace kite::host {
namespace {

// Follows the sample control file to its catalog and checks that every record after the first
// names a known file area and a file found, at the recorded size, under one of the control file's
// directories.
TEST(SampleCatalog, EveryEntryIsOnDiskInADirectoryOfTheTable) {
  platform::LinuxFileSystem disk;
  const std::string board = std::string(KITE_SOURCE_DIR) + "/sample/";
  Result<std::string> ctl = msgbase::ReadWholeFile(disk, board + "Kite-1.CTL");
  ASSERT_TRUE(ctl.ok());
  const ControlFile control = ParseControlFile(*ctl);
  Result<std::string> bytes = msgbase::ReadWholeFile(disk, board + control.config.catalog_file);
  ASSERT_TRUE(bytes.ok());
  // A partial record at the end would be dropped by the division below, so it fails here first.
  ASSERT_EQ(bytes->size() % msgbase::kCatalogRecordSize, 0u);
  const size_t count = bytes->size() / msgbase::kCatalogRecordSize;
  ASSERT_GE(count, 4u);
  std::set<int> areas;
  for (size_t n = 0; n < count; ++n) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes->data()) + n * msgbase::kCatalogRecordSize;
    const CatalogRecord r =
        msgbase::DecodeCatalogRecord(std::span<const uint8_t, msgbase::kCatalogRecordSize>(
            p, msgbase::kCatalogRecordSize));
    // Record 0 must equal the placeholder and is not looked up on disk, so a count of 4 means
    // three files to find.
    if (n == 0) {
      EXPECT_EQ(r, msgbase::CatalogPlaceholder());
      continue;
    }
    SCOPED_TRACE(r.FileName());
    ASSERT_NE(control.FindFileArea(r.area), nullptr);
    areas.insert(r.area);
    bool found = false;
    // No early exit: a file present in two directories has its size checked in both.
    for (const auto& d : control.dirs) {
      platform::DirEntry st;
      if (disk.Stat(board + d.path + "\\" + r.FileName(), &st).ok()) {
        found = true;
        EXPECT_EQ(st.size, static_cast<uint64_t>(r.size));
      }
    }
    EXPECT_TRUE(found);
  }
  EXPECT_GE(areas.size(), 2u);
}

}  // namespace
}  // namespace kite::host
