/*
 * Checks that hashes depend on the password, on the user name without regard to case, and on the
 * board's secret file, using real Argon2id in a folder made anew for each test. Opening the hasher
 * twice on one file shows that the secret is kept; deleting the file or writing a bad one shows
 * the other outcomes. The last test holds the fake hasher to the same basic rules.
 */
#include "platform/linux/sodium_password_hasher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fake/fake_password_hasher.h"

namespace kite::platform {
namespace {

class SodiumHasherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kite-hash-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left this folder, and its secret would be loaded instead of a
    // new one being made.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Secret() const { return (dir_ / kBoardSecretFile).string(); }
  std::filesystem::path dir_;
};

TEST_F(SodiumHasherTest, SecretIsCreatedPrivateAndReused) {
  auto a = SodiumPasswordHasher::Open(Secret());
  ASSERT_TRUE(a.ok()) << a.status().ToString();
  auto perms = std::filesystem::status(Secret()).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  EXPECT_EQ(std::filesystem::file_size(Secret()), 32u);
  std::string h1 = (*a)->Hash("SECRET", "John Smith", 10);
  auto b = SodiumPasswordHasher::Open(Secret());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ((*b)->Hash("SECRET", "JOHN SMITH", 10), h1);  // name case does not matter
  EXPECT_TRUE((*b)->Verify("SECRET", "john smith", h1));
  EXPECT_FALSE((*b)->Verify("SECRET2", "john smith", h1));
  EXPECT_FALSE((*b)->Verify("SECRET", "john smyth", h1));
  // An empty stored hash must match no password, though Hash() itself gives an empty string for
  // width 0.
  EXPECT_FALSE((*b)->Verify("SECRET", "john smith", ""));
}

TEST_F(SodiumHasherTest, HashDependsOnBoardSecretAndNeverHoldsThePassword) {
  auto a = SodiumPasswordHasher::Open(Secret());
  ASSERT_TRUE(a.ok());
  std::string h = (*a)->Hash("PASSWORD", "Sysop", 10);
  EXPECT_EQ(h.size(), 10u);
  EXPECT_EQ(h.find("PASSWORD"), std::string::npos);
  for (char c : h) EXPECT_NE(kHashAlphabet.find(c), std::string_view::npos);
  // With the file gone, the next Open() makes fresh random bytes, so the same password and name
  // hash differently.
  std::filesystem::remove(Secret());
  auto other = SodiumPasswordHasher::Open(Secret());
  ASSERT_TRUE(other.ok());
  EXPECT_NE((*other)->Hash("PASSWORD", "Sysop", 10), h);
}

TEST_F(SodiumHasherTest, DamagedSecretIsRefused) {
  // Reading stops at the end of the file with 5 of the 32 bytes.
  std::ofstream(Secret()) << "short";
  auto a = SodiumPasswordHasher::Open(Secret());
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(a.status().IsCorruption());
}

TEST(FakeHasherTest, DeterministicAndDistinct) {
  FakePasswordHasher f;
  EXPECT_EQ(f.Hash("A", "x", 10), f.Hash("A", "X", 10));
  EXPECT_NE(f.Hash("A", "x", 10), f.Hash("B", "x", 10));
  EXPECT_TRUE(f.Verify("A", "x", f.Hash("A", "x", 10)));
}

}  // namespace
}  // namespace kite::platform
