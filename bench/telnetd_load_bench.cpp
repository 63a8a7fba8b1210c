// Load on kite-telnetd: N callers connect at once to a board of N nodes; each waits for the name
// prompt, logs on and logs off. Prints how many were served, the time from connect to the first
// prompt (median, worst) and the peak memory of the front end and of the node processes (VmHWM from
// /proc).
//
//   telnetd_load_bench [--callers 50] [--kite3 PATH --board DIR] [--telnetd PATH]
//
// Without --kite3 a stand-in board (a shell script with the logon's prompts) is served, which
// measures the front end and process start-up, not kite3's own logon. With --kite3 the board folder
// is copied to a scratch folder first (the original is never touched); there the sysop and one user
// per caller are registered through the front end, one call after the other, before the measured
// calls begin.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/telnet_callers.h"

namespace {

namespace fs = std::filesystem;
using namespace kite::bench;

constexpr char kStandIn[] = R"sh(#!/bin/sh
printf 'Kite-3 stand-in, Node %s\r\n\r\nPlease enter your FULL name below:\r\n> ' "$1"
read name
printf 'Password accepted.\r\nMain menu [60] G -> '
read key
printf 'Logoff, Are you sure (Y/N) ? '
read key
printf 'Thanks for calling.\r\n'
exit 0
)sh";

}  // namespace

int main(int argc, char** argv) {
  int callers_wanted = 50;
  std::string kite3;
  std::string board_src;
  std::string telnetd;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    std::string v = argv[i + 1];
    if (a == "--callers") {
      callers_wanted = std::max(1, std::min(255, std::atoi(v.c_str())));
    } else if (a == "--kite3") {
      kite3 = fs::absolute(v).string();
    } else if (a == "--board") {
      board_src = v;
    } else if (a == "--telnetd") {
      telnetd = v;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::error_code ec;
  fs::path self_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (telnetd.empty()) telnetd = (self_dir / ".." / "frontend" / "kite-telnetd").string();
  fs::path work = fs::temp_directory_path() / ("telnetd_load_" + std::to_string(NowUs()));
  fs::path board = work / "board";
  bool stand_in = kite3.empty();
  if (stand_in) {
    fs::create_directories(board);
    kite3 = (work / "stand-in-kite3").string();
    std::ofstream(kite3) << kStandIn;
    fs::permissions(kite3, fs::perms::owner_all);
  } else {
    if (board_src.empty()) {
      std::fprintf(stderr, "--kite3 needs --board\n");
      return 2;
    }
    fs::create_directories(work);
    fs::copy(board_src, board, fs::copy_options::recursive, ec);
    if (ec) {
      std::fprintf(stderr, "cannot copy %s: %s\n", board_src.c_str(), ec.message().c_str());
      return 2;
    }
  }

  auto started = StartTelnetd(telnetd, board, kite3, callers_wanted, callers_wanted);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.status().ToString().c_str());
    return 1;
  }
  Telnetd& t = *started;
  const int port = t.port;
  auto& log = t.log;

  int registered = 0;
  if (!stand_in) {
    // One call after the other, one user per caller.
    std::vector<std::string> names;
    if (SeedSysop(board, SysopName(board))) ++registered;
    for (int i = 1; i <= callers_wanted; ++i) names.push_back("BENCH CALLER" + std::to_string(i));
    for (const auto& name : names) {
      std::vector<Caller> one = Dial(1, port, name);
      Converse(one, kPassword, false, t.pid, nullptr);
      if (one[0].logoff) ++registered;
      // The node is busy until kite3 has run its exit procedures.
      (void)log->ReadUntil(" call ended", 30'000);
    }
  }

  Memory memory;
  std::vector<Caller> callers = Dial(callers_wanted, port, "BENCH CALLER");
  if (stand_in) {
    for (auto& c : callers) c.add_lf = true;
  }
  Converse(callers, kPassword, true, t.pid, &memory);

  std::vector<double> ms;
  int served = 0;
  for (const auto& c : callers) {
    if (c.prompt_us >= 0) ms.push_back((c.prompt_us - c.start_us) / 1000.0);
    if (c.logoff && c.closed && !c.gave_up) ++served;
  }
  std::sort(ms.begin(), ms.end());
  long front_peak = kite::platform::PeakMemoryKb(t.pid);
  long nodes_max = 0;
  long nodes_sum = 0;
  for (const auto& [pid, kb] : memory.peak_by_pid) {
    nodes_max = std::max(nodes_max, kb);
    nodes_sum += kb;
  }
  kill(t.pid, SIGTERM);
  auto exit = kite::platform::WaitChild(t.pid, 30'000);
  log->ReadAvailable();
  fs::remove_all(work, ec);

  std::printf("kite-telnetd load: %d callers at once, %d nodes, %s\n", callers_wanted,
              callers_wanted, stand_in ? "stand-in kite3 (shell script)" : kite3.c_str());
  if (!stand_in) {
    std::printf("set-up: %d of %d registrations (sysop and one user per caller)\n", registered,
                callers_wanted + 1);
  }
  std::printf("served (logged on and off): %d of %d\n", served, callers_wanted);
  if (!ms.empty()) {
    std::printf("first prompt: median %.1f ms, worst %.1f ms (%zu callers saw it)\n",
                ms[ms.size() / 2], ms.back(), ms.size());
  } else {
    std::printf("first prompt: no caller saw it\n");
  }
  std::printf(
      "peak memory: front end %ld KiB; node processes %ld KiB the largest, %ld KiB together "
      "(%zu processes)\n",
      front_peak, nodes_max, nodes_sum, memory.peak_by_pid.size());
  std::printf("front end stopped: %s\n",
              exit.ok() && !exit->signaled && exit->code == 0 ? "cleanly" : "NOT cleanly");
  if (served != callers_wanted) {
    std::printf("--- front end log\n%s", log->pending().c_str());
  }
  return served == callers_wanted ? 0 : 1;
}
