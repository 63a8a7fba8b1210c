// kill -9 at random points of vxutil IMPORT, then a normal run, then a count: every message of
// every packet delivered must be stored once, none lost and none twice, and every index record's
// body must read back whole. Prints the kills, the figures and how long a run took.
//
//   crash_loop_bench [--vxutil PATH] [--kills 100] [--packets 4] [--messages 8] [--minutes 10]
//
// Each round delivers fresh packets (loose ones, and one ZIP bundle when zip is installed) into a
// scratch board, starts vxutil IMPORT, kills it after a random delay between 0 and the time a whole
// import takes (most of a run is the program starting), and starts it again to the end. The
// rounds stay well below the 32767 messages an area can hold.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/vx/vx_base.h"
#include "platform/linux/daemon_process.h"
#include "platform/linux/linux_file_system.h"
#include "bench/telnet_callers.h"
#include "platform/linux/net_socket.h"
#include "util/packet.h"
#include "util/testing/string_file.h"

namespace {

namespace fs = std::filesystem;
using kite::bench::RunVxutil;
using kite::bench::VxutilRun;
using kite::platform::NetClient;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Installed(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (fs::exists(fs::path(dir) / program)) return true;
  }
  return false;
}

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// A packet from 100/5 with `count` echomail messages for GENERAL, each with a subject of its own.
std::string Packet(const std::string& prefix, int count) {
  kite::util::testing::StringFile f;
  kite::util::PacketWriter w(&f);
  kite::util::PacketHeader h;
  h.orig_net = 100;
  h.orig_node = 5;
  h.dest_net = 100;
  h.dest_node = 9;
  (void)w.WriteHeader(h);
  for (int i = 0; i < count; ++i) {
    kite::util::PackedMessage m;
    m.orig_net = 100;
    m.orig_node = 5;
    m.dest_net = 100;
    m.dest_node = 9;
    m.date = "01 Jan 26  10:00:00";
    m.to = "All";
    m.from = "Crash Loop";
    m.subject = prefix + "-" + std::to_string(i);
    m.text = "AREA:GENERAL\r\x01MSGID: 100/5 " + m.subject + "\rBody of " + m.subject + "\r" +
             std::string(200, 'x') + "\rSEEN-BY: 100/5\r\x01PATH: 100/5\r";
    (void)w.WriteMessage(m);
  }
  (void)w.Finish();
  return f.data();
}


struct Count {
  int stored = 0, lost = 0, doubled = 0, unreadable = 0;
};

Count CountMessages(const fs::path& board, const std::vector<std::string>& expected) {
  Count c;
  kite::platform::LinuxFileSystem lfs;
  kite::msgbase::VxBase vx(lfs);
  vx.SetMessageBasePath((board / "msg").string() + "/");
  std::map<std::string, int> seen;
  auto highest = vx.HighestVxMessage("GENERAL");
  if (highest.ok() && vx.OpenVxArea("GENERAL").ok()) {
    for (int n = 1; n <= *highest; ++n) {
      kite::msgbase::VxIndexRecord r;
      std::string text;
      if (!vx.ReadVxIndex(n, &r).ok()) {
        ++c.unreadable;
        continue;
      }
      if (r == kite::msgbase::VxIndexRecord()) continue;  // deleted
      if (!vx.ReadVxBody(r.body_offset, r.body_length, &text).ok() ||
          text.find("Body of " + r.subject + "\r") == std::string::npos) {
        ++c.unreadable;
      }
      ++seen[r.subject];
    }
  }
  for (const auto& s : expected) {
    auto it = seen.find(s);
    if (it == seen.end()) {
      ++c.lost;
    } else {
      ++c.stored;
      if (it->second > 1) c.doubled += it->second - 1;
    }
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // A line at a time, so that a run cut short still shows the cases it finished.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string vxutil;
  int kills = 100, packets = 4, messages = 8, minutes = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--vxutil") {
      vxutil = fs::absolute(v).string();
    } else if (a == "--kills") {
      kills = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--packets") {
      packets = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--messages") {
      messages = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--minutes") {
      minutes = std::max(1, std::atoi(v.c_str()));
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::error_code ec;
  const fs::path self_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (vxutil.empty()) vxutil = (self_dir / ".." / "util" / "vxutil").string();
  const fs::path board = fs::temp_directory_path() / ("crash_loop_" + std::to_string(NowMs()));
  for (const char* d : {"in", "arc", "tmp", "out", "net", "msg", "fido/general"}) {
    fs::create_directories(board / d);
  }
  WriteFile(board / "AREAS.BBS",
            "Crash loop board\n-INPACKETPATH " + (board / "in").string() + "\n-INARCMAILPATH " +
                (board / "arc").string() + "\n-TEMPPATH " + (board / "tmp").string() +
                "\n-OUTPACKETPATH " + (board / "out").string() + "\n-NETMAIL " +
                (board / "net").string() + "\n-MESSAGEPATH " + (board / "msg").string() +
                "\n-NODE 100/9\n" + (board / "fido/general").string() + " GENERAL 100/5\n");
  const bool zip = Installed("zip") && Installed("unzip");
  std::vector<std::string> expected;
  auto deliver = [&](int round) {
    for (int p = 0; p < packets; ++p) {
      const std::string prefix = "r" + std::to_string(round) + "p" + std::to_string(p);
      char name[16];
      std::snprintf(name, sizeof name, "%08X.PKT", round * 64 + p);
      const bool bundled = zip && p == 0;
      const fs::path at = bundled ? board / "tmp" / name : board / "in" / name;
      WriteFile(at, Packet(prefix, messages));
      for (int m = 0; m < messages; ++m) expected.push_back(prefix + "-" + std::to_string(m));
      if (bundled) {
        char bundle[16];
        std::snprintf(bundle, sizeof bundle, "%08X.MO%d", round, round % 10);
        const std::string cmd = "zip -j -q -m " + (board / "arc" / bundle).string() + " " +
                                at.string() + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
      }
    }
  };

  // One whole import first: how long the kills may wait.
  deliver(0);
  const VxutilRun whole = RunVxutil(vxutil, board, -1);
  const int64_t span = std::max<int64_t>(whole.ms, 20);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int64_t> when(0, span * 3 / 4);
  int killed = 0, finished_first = 0, recover_failures = 0, rounds = 0;
  int64_t recover_ms_max = 0;
  const int64_t stop_at = NowMs() + int64_t{minutes} * 60'000;
  for (int round = 1; killed < kills && NowMs() < stop_at; ++round) {
    ++rounds;
    deliver(round);
    const VxutilRun cut = RunVxutil(vxutil, board, when(rng));
    if (cut.killed) {
      ++killed;
    } else {
      ++finished_first;
    }
    const VxutilRun again = RunVxutil(vxutil, board, -1);
    recover_ms_max = std::max(recover_ms_max, again.ms);
    if (again.killed || again.code != 0) ++recover_failures;
  }
  const Count c = CountMessages(board, expected);
  int left_folders = 0;
  for (const auto& e : fs::directory_iterator(board / "tmp", ec)) {
    if (e.is_directory()) ++left_folders;
  }
  int left_inbound = 0;
  for (const char* d : {"in", "arc"}) {
    for (const auto& e : fs::directory_iterator(board / d, ec)) {
      if (e.is_regular_file()) ++left_inbound;
    }
  }
  std::printf("vxutil IMPORT under kill -9: %d rounds of %d packets x %d messages%s\n", rounds,
              packets, messages, zip ? " (one a ZIP bundle)" : "");
  std::printf("a whole import: %lld ms; kills at random 0..%lld ms\n",
              static_cast<long long>(whole.ms), static_cast<long long>(span * 3 / 4));
  std::printf(
      "killed: %d; finished before the kill: %d; normal runs after a kill failed: %d "
      "(longest %lld ms)\n",
      killed, finished_first, recover_failures, static_cast<long long>(recover_ms_max));
  std::printf(
      "messages: %zu delivered, %d stored, %d lost, %d stored twice, %d unreadable "
      "index or body records\n",
      expected.size(), c.stored, c.lost, c.doubled, c.unreadable);
  std::printf("left behind: %d temporary folders, %d files in the inbound\n", left_folders,
              left_inbound);
  const bool ok = killed >= std::min(kills, rounds) && c.lost == 0 && c.doubled == 0 &&
                  c.unreadable == 0 && recover_failures == 0 && left_folders == 0 &&
                  left_inbound == 0;
  if (ok) fs::remove_all(board, ec);
  if (!ok) std::printf("board kept at %s\n", board.string().c_str());
  return ok ? 0 : 1;
}
