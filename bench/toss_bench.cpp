// Tossing and exporting figures: one packet of 50,000 echomail messages (about
// 480 bytes each, 10 areas) tossed by `vxutil IMPORT` into VX areas and by
// crashmail into JAM, each twice (the second toss is all duplicates), then an
// EXPORT of 50,000 new messages to 3 links. Each toss is done `rounds` times on
// fresh areas, alternating between the two tossers, and the best time of each
// counts (a busy machine makes single runs noisy). Prints messages per second,
// the ratios, the load average and our peak memory (VmHWM). Then the area size:
// 10,000 new messages tossed into one area that holds 0, 10,000 and 22,000
// already (the largest that leaves room for them below the last number, 32,767).
// Usage: toss_bench [messages [rounds]]; the work goes under $TMPDIR (a quiet
// directory gives steadier figures: the board's paths are matched
// letter-case-blind, and a parent directory that changes all the time is
// listed again for every file opened).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_process_runner.h"
#include "platform/platform.h"
#include "util/packet.h"
#include "util/vxutil.h"

namespace fs = std::filesystem;
using kite::util::PackedMessage;
using kite::util::PacketHeader;
using kite::util::PacketWriter;

namespace {

constexpr int kAreas = 10;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long VmHwmKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && fs::exists(fs::path(dir) / program)) return true;
  return false;
}

// Writes the packet through the codec, block by block: messages first ..
// first + count - 1 (their subjects and MSGIDs), spread over `areas` areas.
void MakePacket(const fs::path& path, int count, int first = 0, int areas = kAreas) {
  kite::platform::LinuxFileSystem lfs;
  auto f = lfs.Open(path.string(), kite::platform::Access::kReadWrite,
                    kite::platform::Create::kTruncate);
  if (!f.ok()) {
    std::cerr << f.status().ToString() << "\n";
    std::exit(1);
  }
  PacketWriter w(f->get());
  PacketHeader h;
  h.orig_net = 100;
  h.orig_node = 5;
  h.dest_net = 100;
  h.dest_node = 9;
  h.year = 2026;
  h.month = 11;
  h.day = 22;
  h.orig_zone = h.dest_zone = 2;
  (void)w.WriteHeader(h);
  std::mt19937 rng(42);
  static const char* kWords[] = {"echo",  "mail",   "board",   "modem", "packet", "node",  "net",
                                 "sysop", "caller", "message", "reply", "origin", "tosser"};
  for (int i = first; i < first + count; ++i) {
    PackedMessage m;
    m.orig_net = 100;
    m.orig_node = 5;
    m.dest_net = 100;
    m.dest_node = 9;
    char date[32];
    std::snprintf(date, sizeof date, "%02d Dec 26  %02d:%02d:%02d", 1 + i % 28, (i / 3600) % 24,
                  (i / 60) % 60, i % 60);
    m.date = date;
    m.to = "All";
    m.from = "Writer " + std::to_string(i % 97);
    m.subject = "Subject number " + std::to_string(i);
    std::string body = "AREA:BENCH" + std::to_string(i % areas) + "\r\x01MSGID: 2:100/5 " +
                       std::to_string(100000 + i) + "\r";
    std::string line;
    while (body.size() < 310) {
      const char* w = kWords[rng() % 13];
      if (line.size() + 1 + std::string_view(w).size() > 70) {
        body += line + "\r";
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += w;
    }
    body += line + "\r--- bench\r * Origin: Bench (2:100/5)\rSEEN-BY: 100/5 7\r\x01PATH: 100/5\r";
    m.text = body;
    (void)w.WriteMessage(m);
  }
  (void)w.Finish();
}

struct Board {
  fs::path dir;
  kite::platform::DriveMap drives;
};

int Vxutil(const fs::path& board, std::vector<std::string> args) {
  kite::platform::DriveMap drives;
  drives.board_dir = board.string();
  kite::platform::LinuxFileSystem lfs(drives);
  kite::platform::LinuxClock clock;
  kite::platform::LinuxProcessRunner runner;
  kite::platform::Platform p;
  p.fs = &lfs;
  p.clock = &clock;
  p.runner = &runner;
  std::ostream sink(nullptr);  // the per-message lines would only measure the terminal
  int rc = kite::util::RunVxutil(p, args, sink);
  if (rc != 0) std::cerr << "vxutil " << args[0] << " exited with " << rc << "\n";
  return rc;
}

int Run(const std::vector<std::string>& argv) {
  kite::platform::LinuxProcessRunner runner;
  kite::platform::RunOptions o;
  auto rc = runner.RunArgv(argv, o);
  return rc.ok() ? *rc : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (count < 1 || rounds < 1 || argc > 3) {
    std::fprintf(stderr, "usage: toss_bench [messages [rounds]]  (defaults 50000 and 3)\n");
    return 2;
  }
  fs::path root =
      fs::temp_directory_path() / ("kite_toss_bench_" + std::to_string(std::random_device{}()));
  fs::create_directories(root);
  const fs::path packet = root / "bench.pkt";
  MakePacket(packet, count);
  std::printf("packet: %d messages, %.1f MB, %.0f bytes per message\n", count,
              fs::file_size(packet) / 1e6, static_cast<double>(fs::file_size(packet)) / count);

  // Our board: 10 areas, each exported to 3 links.
  fs::path board = root / "vx";
  for (const char* d : {"in", "arc", "tmp", "out", "net", "msg"}) fs::create_directories(board / d);
  {
    std::ofstream cfg(board / "AREAS.BBS");
    cfg << "Bench board\n-INPACKETPATH " << (board / "in").string() << "\n-INARCMAILPATH "
        << (board / "arc").string() << "\n-TEMPPATH " << (board / "tmp").string()
        << "\n-OUTPACKETPATH " << (board / "out").string() << "\n-NETMAIL "
        << (board / "net").string() << "\n-MESSAGEPATH " << (board / "msg").string()
        << "\n-NODE 100/9\n";
    for (int a = 0; a < kAreas; ++a)
      cfg << "/fido/b" << a << " BENCH" << a << " 100/5 100/11 100/12 100/13\n";
  }

  double ours[2] = {1e9, 1e9};
  double theirs[2] = {1e9, 1e9};
  long hwm_toss = 0;
  const bool have_crashmail = Installed("crashmail");
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(board / "msg");
    fs::create_directories(board / "msg");
    for (int pass = 0; pass < 2; ++pass) {
      fs::copy_file(packet, board / "in" / "BENCH.PKT", fs::copy_options::overwrite_existing);
      auto t0 = std::chrono::steady_clock::now();
      if (Vxutil(board, {"IMPORT"}) != 0) return 1;
      ours[pass] = std::min(ours[pass], Seconds(t0));
    }
    hwm_toss = VmHwmKb();

    if (have_crashmail) {
      fs::path c = root / "crash";
      fs::remove_all(c);
      for (const char* d : {"inb", "outb", "tmp", "pkt", "jam"}) fs::create_directories(c / d);
      std::ofstream cfg(c / "crashmail.prefs");
      cfg << "SYSOP \"Bench\"\nLOGFILE \"" << (c / "log").string() << "\"\nLOGLEVEL 1\n"
          << "DUPEFILE \"" << (c / "dupes").string() << "\" " << count + 1000 << "\n"
          << "DUPEMODE KILL\nDEFAULTZONE 2\n"
          << "INBOUND \"" << (c / "inb").string() << "\"\nOUTBOUND \"" << (c / "outb").string()
          << "\"\nTEMPDIR \"" << (c / "tmp").string() << "\"\nCREATEPKTDIR \""
          << (c / "tmp").string() << "\"\nPACKETDIR \"" << (c / "pkt").string()
          << "\"\nSTATSFILE \"" << (c / "stats").string() << "\"\n"
          << "AKA 2:100/9\nDOMAIN \"FidoNet\"\nJAM_MAXOPEN 10\n"
          << "AREA \"BAD\" 2:100/9 JAM \"" << (c / "jam" / "BAD").string() << "\"\n";
      for (int a = 0; a < kAreas; ++a)
        cfg << "AREA \"BENCH" << a << "\" 2:100/9 JAM \""
            << (c / "jam" / ("BENCH" + std::to_string(a))).string() << "\"\n";
      cfg.close();
      for (int pass = 0; pass < 2; ++pass) {
        fs::path in = c / "inb" / "b0000001.pkt";  // crashmail wants a hex packet name
        fs::copy_file(packet, in, fs::copy_options::overwrite_existing);
        auto t0 = std::chrono::steady_clock::now();
        int rc = Run({"sh", "-c",
                      "crashmail SETTINGS '" + (c / "crashmail.prefs").string() + "' TOSSFILE '" +
                          in.string() + "' NOSECURITY </dev/null >/dev/null 2>&1"});
        theirs[pass] = std::min(theirs[pass], Seconds(t0));
        if (rc != 0) std::printf("crashmail exited with %d\n", rc);
      }
    }
  }
  double load = -1;
  if (std::ifstream la("/proc/loadavg"); la) la >> load;
  std::printf("best of %d round(s); load average (1 min) %.2f\n", rounds, load);

  std::printf("vxutil IMPORT, new messages:      %9.0f msgs/s (%.2f s)\n", count / ours[0],
              ours[0]);
  std::printf("vxutil IMPORT, all duplicates:    %9.0f msgs/s (%.2f s)\n", count / ours[1],
              ours[1]);
  if (have_crashmail) {
    std::printf("crashmail into JAM, new messages: %9.0f msgs/s (%.2f s)\n", count / theirs[0],
                theirs[0]);
    std::printf("crashmail into JAM, duplicates:   %9.0f msgs/s (%.2f s)\n", count / theirs[1],
                theirs[1]);
    std::printf("ratio new (vxutil/crashmail):        %.2fx (goal >= 5x)\n", theirs[0] / ours[0]);
    std::printf("ratio duplicates (vxutil/crashmail): %.2fx (goal >= 5x)\n", theirs[1] / ours[1]);
  } else {
    std::printf("crashmail is not installed: no comparison\n");
  }
  std::printf("peak RSS after both tosses (VmHWM): %ld kB (goal <= 8192 kB)\n", hwm_toss);

  // EXPORT: every tossed message is new for the links 100/11, 100/12, 100/13.
  auto t0 = std::chrono::steady_clock::now();
  if (Vxutil(board, {"EXPORT"}) != 0) return 1;
  double ex = Seconds(t0);
  std::printf("vxutil EXPORT to 3 links:         %9.0f msgs/s (%.2f s for %d messages)\n",
              count / ex, ex, count);
  std::printf("peak RSS after EXPORT (VmHWM): %ld kB\n", VmHwmKb());

  // The area size: one area filled (not timed), then 10,000 new messages.
  constexpr int kSizeToss = 10000;
  constexpr int kHolding[] = {0, 10000, 22000};
  static_assert(22000 + kSizeToss <= 32767, "the largest case must leave room for the toss");
  const fs::path size_packet = root / "size.pkt";
  MakePacket(size_packet, kSizeToss, 0, 1);
  double empty_rate = 0;
  for (int holding : kHolding) {
    const fs::path fill = root / ("fill" + std::to_string(holding) + ".pkt");
    if (holding > 0) MakePacket(fill, holding, 200000, 1);
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
      fs::remove_all(board / "msg");
      fs::create_directories(board / "msg");
      if (holding > 0) {
        fs::copy_file(fill, board / "in" / "FILL.PKT", fs::copy_options::overwrite_existing);
        if (Vxutil(board, {"IMPORT"}) != 0) return 1;
      }
      fs::copy_file(size_packet, board / "in" / "SIZE.PKT", fs::copy_options::overwrite_existing);
      auto t = std::chrono::steady_clock::now();
      if (Vxutil(board, {"IMPORT"}) != 0) return 1;
      best = std::min(best, Seconds(t));
    }
    fs::remove(fill);
    const double rate = kSizeToss / best;
    if (holding == 0) empty_rate = rate;
    std::printf("IMPORT of %d new into an area holding %5d: %9.0f msgs/s (%.2f s), %.0f%% of the "
                "empty area's rate\n",
                kSizeToss, holding, rate, best, 100 * rate / empty_rate);
  }
  std::error_code ec;
  if (!std::getenv("KITE_BENCH_KEEP")) fs::remove_all(root, ec);
  return 0;
}
