// Figures for the user and node files on the real file system: appending
// users, finding a name at the end of a large user file (what a logon waits
// for), record writes under their locks, and the activity marks a command
// makes on NODES.KT3.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/core/board_files.h"
#include "platform/linux/linux_file_system.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kite_user_file_bench";
  // The directory name is the same on every run, so whatever an earlier run left behind by
  // returning early is cleared first; the record number checked below counts on an empty start.
  fs::remove_all(dir);
  fs::create_directories(dir);
  kite::platform::DriveMap drives;
  drives.board_dir = dir.string();
  kite::platform::LinuxFileSystem files(drives);

  constexpr int kUsers = 20000;
  auto users = std::move(kite::host::UserFile::Open(files, "USERS.KT3").value());
  auto start = Clock::now();
  kite::host::UserRecord u;
  u.access_level = 50;
  for (int i = 1; i <= kUsers; ++i) {
    u.name = "Caller Number " + std::to_string(i);
    if (!users->Append(u).ok()) return 1;
  }
  const double append_ms = Ms(start);

  start = Clock::now();
  kite::host::UserRecord found;
  int dots = 0;
  // The name sought is the last one appended, so the search has the whole file to pass. Records
  // count from 1, hence the check that the answer equals kUsers.
  auto n = users->FindUser(
      "Caller Number " + std::to_string(kUsers), [&] { ++dots; }, &found);
  const double find_ms = Ms(start);
  if (!n.ok() || *n != static_cast<uint32_t>(kUsers)) return 1;

  start = Clock::now();
  constexpr int kWrites = 5000;
  // 7919 shares no factor with 20,000, so the 5,000 writes hit 5,000 different, scattered records:
  // 1, 7920, 15839, 3758 and so on. They all store the last user's record, name included, so this
  // step has to come after the FindUser timing.
  for (int i = 0; i < kWrites; ++i) {
    if (!users->Write(found, 1 + (i * 7919) % kUsers).ok()) return 1;
  }
  const double write_ms = Ms(start);

  auto nodes = std::move(kite::host::NodeFile::Open(files).value());
  start = Clock::now();
  constexpr int kMarks = 5000;
  for (int i = 0; i < kMarks; ++i) {
    // Goes round nodes 1 to 50. A node's next turn comes 50 steps later, which moves i % 20 by 10,
    // so its mark changes on every return (node 1 gets 500, then 510).
    auto r = nodes->Read(1 + i % 50);
    if (!r.ok()) return 1;
    r->activity = static_cast<uint16_t>(500 + i % 20);
    if (!nodes->Write(*r, 1 + i % 50).ok()) return 1;
  }
  const double mark_ms = Ms(start);

  std::printf("user file: %d users of 793 bytes (%.1f MB)\n", kUsers, kUsers * 793 / 1e6);
  std::printf("  append (locked): %.1f us per user\n", append_ms * 1000 / kUsers);
  std::printf("  FindUser, last record: %.1f ms (%d progress dots)\n", find_ms, dots);
  std::printf("  WriteUser (record lock): %.1f us per write\n", write_ms * 1000 / kWrites);
  std::printf("node file: activity mark (read + locked write): %.1f us\n", mark_ms * 1000 / kMarks);
  fs::remove_all(dir);
  return 0;
}
