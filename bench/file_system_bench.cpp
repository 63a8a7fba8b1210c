// Figures for the Linux file layer: opening every message of a large Fido-style
// directory whose names differ in letter case from the names asked for, and
// taking/releasing record locks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/linux_file_system.h"

namespace {

using kite::platform::Access;
using kite::platform::Create;
using kite::platform::LinuxFileSystem;
using kite::platform::LockMode;
using kite::platform::Wait;

// Steady clock, so a change of the system time during a run can't distort the figure.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "kite-fsbench-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so `dir` holds the real folder name from here on.
  if (mkdtemp(dir.data()) == nullptr) return 1;
  constexpr int kMessages = 5000;
  fs::create_directories(dir + "/netmail");
  for (int i = 1; i <= kMessages; ++i) {
    std::ofstream(dir + "/netmail/" + std::to_string(i) + ".msg") << "x";
  }
  kite::platform::DriveMap map;
  map.board_dir = dir;
  LinuxFileSystem lfs(map);

  // One pass over all the messages: the extension to ask for, and whether the folder's timestamp
  // is moved back first.
  struct Run {
    const char* ext;
    bool settled;  // the directory last changed long ago
  };
  // The files on disk end in lower-case .msg, so only the first run asks for the name as stored.
  // The settled run has to come last: its backdated timestamp stays on the folder and would carry
  // over into later runs.
  for (const Run& run : {Run{".msg", false}, Run{".MSG", false}, Run{".MSG", true}}) {
    const char* ext = run.ext;
    if (run.settled) {
      // Creating the files has just changed the folder's modification time; setting it an hour
      // back makes the folder look long unchanged.
      fs::last_write_time(dir + "/netmail",
                          fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    auto start = std::chrono::steady_clock::now();
    int opened = 0;
    for (int i = 1; i <= kMessages; ++i) {
      auto f =
          lfs.Open("K:\\NETMAIL\\" + std::to_string(i) + ext, Access::kRead, Create::kOpenExisting);
      // The count is printed with the timing, so a fast figure made of failed opens shows up as
      // fewer than 5000 found.
      if (f.ok()) ++opened;
    }
    double s = Seconds(start);
    std::printf(
        "open %d messages as N%s in a %d-file %s directory: %.3f s (%.1f us each, %d found)\n",
        kMessages, ext, kMessages, run.settled ? "settled" : "just written", s, s * 1e6 / kMessages,
        opened);
  }

  auto f = lfs.Open("USERS.KT3", Access::kReadWrite, Create::kOpenOrCreate);
  if (!f.ok()) return 1;
  constexpr int kLocks = 100000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLocks; ++i) {
    // Walks 1000 records of 793 bytes, 100 times over: i = 999 gives offset 792207, i = 1000
    // starts again at 0. Nothing is ever written to the file, so the ranges lie past its end.
    uint64_t off = static_cast<uint64_t>(i % 1000) * 793;
    if (!(*f)->Lock(off, 793, LockMode::kExclusive, Wait::kNoWait).ok()) return 1;
    if (!(*f)->Unlock(off, 793).ok()) return 1;
  }
  double s = Seconds(start);
  std::printf("lock+unlock one record: %.2f us each over %d pairs\n", s * 1e6 / kLocks, kLocks);
  fs::remove_all(dir);
  return 0;
}
