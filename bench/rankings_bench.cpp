// Figures for the passes over the whole user file on the real file system:
// /CALCTOP, a top-ten list, the caller's own rankings and a vote tally on a
// large user file, and the merged write-back of a user record against a
// plain write.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/core/board_files.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/users/rankings.h"
#include "host/voting/voting.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/linux/linux_file_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on the steady clock, so a change of the wall time during a run cannot
// bend a figure.
double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  using namespace kite;
  const fs::path dir = fs::temp_directory_path() / "kite_rankings_bench";
  // Every early return below leaves the directory behind, and this clears it before the next run.
  // The name is fixed, so two runs at once would delete each other's files.
  fs::remove_all(dir);
  fs::create_directories(dir);
  platform::DriveMap drives;
  drives.board_dir = dir.string();
  platform::LinuxFileSystem files(drives);
  platform::FakeClock clock;
  platform::FakeInputWaiter waiter(&clock);
  platform::Platform p;
  p.fs = &files;
  p.clock = &clock;
  p.waiter = &waiter;

  constexpr uint32_t kUsers = 100000;
  host::HostRegistry registry;
  host::Session s(p, registry);
  s.control.config.top_upload_time = 10;
  s.control.config.top_caller_time = 10;
  s.control.config.top_post_time = 10;
  s.control.votes.push_back({1, "Colour", false, "", "Which colour?", {"", "Red", "Blue"}});
  host::IoSettings settings;
  settings.local = true;
  s.set_io(std::make_unique<host::SessionIo>(p, settings, &s));
  // Nobody is at the keys here, so a pause would have no one to answer it.
  s.io().SetPagePause(false);
  s.users = std::move(host::UserFile::Open(files, "USERS.KT3").value());
  host::UserRecord u;
  u.access_level = 100;
  // One record is reused, and only the fields set here differ between users. The remainders keep
  // values within their narrow fields and make ties: user 60000 gets 0 upload_kbytes and user
  // 100000 gets 40000, while each posts value falls to 100 users. total_minutes rises with the
  // number and has no ties.
  for (uint32_t i = 1; i <= kUsers; ++i) {
    u.name = "CALLER " + std::to_string(i);
    u.upload_kbytes = static_cast<uint16_t>(i % 60000);
    u.total_minutes = i * 7;
    u.posts = static_cast<uint16_t>(i % 1000);
    u.vote_answer[1] = static_cast<uint8_t>(i % 3);
    if (!s.users->Append(u).ok()) return 1;
  }
  s.user = s.users->Read(kUsers / 2).value();
  s.user_number = kUsers / 2;
  s.logged_on = true;

  auto start = Clock::now();
  if (host::CalcTopUsers(s) != 0) return 1;
  const double calc_ms = Ms(start);
  start = Clock::now();
  // Timed straight after the first pass, whose marks it finds already in the file.
  if (host::CalcTopUsers(s) != 0) return 1;
  const double calc_again_ms = Ms(start);
  start = Clock::now();
  host::TopCallers(s);
  const double top_ms = Ms(start);
  start = Clock::now();
  host::OwnRankings(s);
  const double own_ms = Ms(start);
  start = Clock::now();
  const host::VoteTally t = host::TallyVote(s, 1, [] {});
  const double tally_ms = Ms(start);

  constexpr int kWrites = 5000;
  start = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    if (!s.users->Write(s.user, s.user_number).ok()) return 1;
  }
  const double write_ms = Ms(start);
  // The plain writes have just put this same record on file, so the stored copy and the file agree
  // when the merged loop starts.
  s.SetStoredUser(s.user);
  start = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    // Changes one field a round, so that each save has a difference to write.
    ++s.user.messages_read;
    if (!s.SaveCurrentUser().ok()) return 1;
  }
  const double merged_ms = Ms(start);

  // The product is 32-bit unsigned: 79,300,000 fits, but beyond about 5.4 million users it would
  // wrap.
  std::printf("user file: %u users (%.1f MB)\n", kUsers, kUsers * 793 / 1e6);
  std::printf("  /CALCTOP, marks set: %.0f ms; again, nothing to write: %.0f ms\n", calc_ms,
              calc_again_ms);
  std::printf("  top ten callers: %.0f ms; own rankings: %.0f ms\n", top_ms, own_ms);
  std::printf("  vote tally: %.0f ms (%llu votes)\n", tally_ms,
              static_cast<unsigned long long>(t.voted));
  // Total milliseconds to microseconds a write: 250 ms over 5000 writes prints as 50.0.
  std::printf("  user record write: plain %.1f us, merged under lock %.1f us\n",
              write_ms * 1000 / kWrites, merged_ms * 1000 / kWrites);
  fs::remove_all(dir);
  return 0;
}
