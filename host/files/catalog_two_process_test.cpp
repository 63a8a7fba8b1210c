// A second board process appends to the real catalog while this one packs it
// again and again: every appended record is there once at the end, none lost
// to the pack and none written into the backup.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "host/files/catalog.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_process_runner.h"

namespace kite::host {
namespace {

namespace fs = std::filesystem;
constexpr char kBoardVar[] = "KITE_CATALOG_TEST_BOARD";
constexpr int kAppends = 150;

CatalogRecord Numbered(int i, int area) {
  CatalogRecord r;
  r.name = "F" + std::to_string(i);
  r.extension = "ZIP";
  r.area = static_cast<uint8_t>(area);
  r.date = "122526";
  return r;
}

TEST(CatalogTwoProcessTest, AppendsWhileAnotherNodePacksAreNeverLost) {
  platform::LinuxFileSystem lfs;
  if (const char* dir = std::getenv(kBoardVar)) {
    // The other node: appends one record after another.
    auto c = Catalog::Open(lfs, std::string(dir) + "/Filecat.kt3");
    ASSERT_TRUE(c.ok()) << c.status().ToString();
    for (int i = 1; i <= kAppends; ++i) {
      Result<uint32_t> n = (*c)->Append(Numbered(i, 1));
      ASSERT_TRUE(n.ok()) << n.status().ToString();
    }
    return;
  }
  const fs::path board =
      fs::temp_directory_path() / ("kite-catalog-" + std::to_string(std::random_device()()));
  fs::create_directories(board);
  const std::string path = (board / "Filecat.kt3").string();
  auto c = Catalog::Open(lfs, path);
  ASSERT_TRUE(c.ok());
  // Entries of area 255 for the packs to drop.
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE((*c)->Append(Numbered(1000 + i, 255)).ok());

  std::atomic<bool> done{false};
  std::atomic<int> packs{0};
  std::thread packer([&] {
    platform::LinuxFileSystem own;
    auto p = Catalog::Open(own, path);
    ASSERT_TRUE(p.ok());
    while (!done) {
      Result<Catalog::PackResult> r = (*p)->Pack();
      if (r.ok()) ++packs;
      ASSERT_TRUE(r.ok() || r.status().IsBusy()) << r.status().ToString();
    }
  });
  platform::LinuxProcessRunner runner;
  platform::RunOptions options;
  options.env = {{kBoardVar, board.string()}};
  const std::string filter = std::string("--gtest_filter=") +
                             ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  Result<int> rc = runner.RunArgv({fs::read_symlink("/proc/self/exe").string(), filter}, options);
  done = true;
  packer.join();
  ASSERT_TRUE(rc.ok()) << rc.status().ToString();
  EXPECT_EQ(*rc, 0);
  EXPECT_GT(packs.load(), 0);

  ASSERT_TRUE((*c)->Pack().ok());
  const uint32_t count = (*c)->Count().value();
  std::multiset<std::string> names;
  for (uint32_t n = 1; n < count; ++n) names.insert((*c)->Read(n).value().name);
  EXPECT_EQ(count, static_cast<uint32_t>(kAppends + 1));
  for (int i = 1; i <= kAppends; ++i) EXPECT_EQ(names.count("F" + std::to_string(i)), 1u) << i;
  fs::remove_all(board);
}

}  // namespace
}  // namespace kite::host
