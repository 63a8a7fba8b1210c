// Load on kite-telnetd: N callers connect at once to a board of N nodes; each waits
// for the name prompt, logs on and logs off. Prints how many were served, the time
// from connect to the first prompt (median, worst) and the peak memory of the front
// end and of the node processes (VmHWM from /proc).
//
//   telnetd_load_bench [--callers 50] [--kite3 PATH --board DIR] [--name "FIRST LAST"
//                      --password PW] [--telnetd PATH]
//
// Without --kite3 a stand-in board (a shell script with the logon's prompts) is used,
// which measures the front end and process start-up, not kite3's own logon. With a
// real kite3 and no --name, each caller hangs up at the name prompt.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/daemon_process.h"
#include "platform/linux/net_socket.h"

namespace {

namespace fs = std::filesystem;
using kite::platform::NetClient;

constexpr char kNamePrompt[] = "Please enter your FULL name below:";

constexpr char kStandIn[] = R"sh(#!/bin/sh
printf 'Kite-3 stand-in, Node %s\r\n\r\nPlease enter your FULL name below:\r\n> ' "$1"
read name
printf 'Password accepted.\r\nMain menu: (G)oodbye ? '
read key
printf 'Goodbye, Call again soon!\r\n'
exit 0
)sh";

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Caller {
  std::unique_ptr<NetClient> conn;
  int64_t start_us = 0;
  int64_t prompt_us = -1;
  int step = 0;  // 0 wait name prompt, 1 wait menu, 2 wait goodbye/close, 3 done
  bool served = false;
};

struct Options {
  int callers = 50;
  std::string kite3;
  std::string board;
  std::string name;
  std::string password;
  std::string telnetd;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    std::string v = argv[i + 1];
    if (a == "--callers")
      o.callers = std::max(1, std::min(255, std::atoi(v.c_str())));
    else if (a == "--kite3")
      o.kite3 = v;
    else if (a == "--board")
      o.board = v;
    else if (a == "--name")
      o.name = v;
    else if (a == "--password")
      o.password = v;
    else if (a == "--telnetd")
      o.telnetd = v;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::error_code ec;
  fs::path self_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (o.telnetd.empty()) o.telnetd = (self_dir / ".." / "frontend" / "kite-telnetd").string();
  fs::path work = fs::temp_directory_path() / ("telnetd_load_" + std::to_string(NowUs()));
  bool stand_in = o.kite3.empty();
  if (stand_in) {
    fs::create_directories(work / "board");
    o.kite3 = (work / "stand-in-kite3").string();
    std::ofstream(o.kite3) << kStandIn;
    fs::permissions(o.kite3, fs::perms::owner_all);
    o.board = (work / "board").string();
  } else if (o.board.empty()) {
    std::fprintf(stderr, "--kite3 needs --board\n");
    return 2;
  }

  kite::platform::SpawnRequest r;
  std::string n = std::to_string(o.callers);
  r.argv = {o.telnetd, "--board", o.board,   "--listen", "127.0.0.1:0",
            "--kite3", o.kite3,   "--nodes", "1-" + n,   "--max-per-address",
            n,         "--rate",  n + "/60", "--grace",  "5"};
  auto pipe = kite::platform::MakePipe();
  if (!pipe.ok()) return 1;
  r.stderr_fd = pipe->second;
  auto daemon = kite::platform::SpawnChild(r);
  kite::platform::CloseDescriptor(pipe->second);
  if (!daemon.ok()) {
    std::fprintf(stderr, "%s\n", daemon.status().ToString().c_str());
    return 1;
  }
  auto log = NetClient::Adopt(pipe->first);
  auto up = log->ReadUntil("listening on 127.0.0.1:", 10'000);
  if (!up.ok()) {
    std::fprintf(stderr, "kite-telnetd did not start: %s\n", log->pending().c_str());
    return 1;
  }
  int port = std::atoi(log->pending().c_str());

  std::vector<Caller> callers(o.callers);
  for (auto& c : callers) {
    c.start_us = NowUs();
    auto conn = NetClient::Connect("127.0.0.1", port, 10'000);
    if (conn.ok()) c.conn = std::move(conn.value());
  }
  long nodes_peak_max = 0;
  long nodes_peak_sum = 0;
  int nodes_seen = 0;
  bool sampled = false;
  int64_t deadline = NowUs() + 60'000'000;
  for (;;) {
    std::vector<int> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < callers.size(); ++i) {
      if (callers[i].conn && callers[i].step < 3) {
        fds.push_back(callers[i].conn->fd());
        which.push_back(i);
      }
    }
    if (fds.empty() || NowUs() > deadline) break;
    // Every caller sits at its prompt with its node process alive: the moment to
    // look at the nodes' memory.
    bool all_prompted = std::all_of(callers.begin(), callers.end(),
                                    [](const Caller& c) { return !c.conn || c.prompt_us >= 0; });
    if (all_prompted && !sampled) {
      sampled = true;
      for (int pid : kite::platform::ChildPids(*daemon)) {
        long kb = kite::platform::PeakMemoryKb(pid);
        nodes_peak_max = std::max(nodes_peak_max, kb);
        nodes_peak_sum += kb;
        ++nodes_seen;
      }
      for (auto& c : callers) {
        if (c.conn && c.step == 0) {
          c.step = 1;
          if (o.name.empty() && !stand_in) {
            c.served = true;  // the prompt is all a real board without a user can give
            c.step = 3;
            c.conn->Close();
          } else {
            (void)c.conn->Send((o.name.empty() ? "BENCH CALLER" : o.name) +
                               (o.password.empty() ? "" : ";" + o.password) + "\r\n");
          }
        }
      }
      continue;
    }
    for (size_t k : kite::platform::WaitReadable(fds, 1000)) {
      Caller& c = callers[which[k]];
      bool open = c.conn->ReadAvailable();
      const std::string& got = c.conn->pending();
      if (c.step == 0 && got.find(kNamePrompt) != std::string::npos) {
        c.prompt_us = NowUs();
      } else if (c.step == 1 && got.find("Password accepted.") != std::string::npos &&
                 got.find("? ", got.find("Password accepted.")) != std::string::npos) {
        c.step = 2;
        (void)c.conn->Send("G\r\n");
      } else if (c.step == 2 && got.find("Goodbye") != std::string::npos) {
        c.served = true;
      }
      if (!open) c.step = 3;
    }
  }

  std::vector<double> ms;
  int served = 0;
  for (const auto& c : callers) {
    if (c.prompt_us >= 0) ms.push_back((c.prompt_us - c.start_us) / 1000.0);
    if (c.served) ++served;
  }
  std::sort(ms.begin(), ms.end());
  long front_peak = kite::platform::PeakMemoryKb(*daemon);
  kill(*daemon, SIGTERM);
  auto exit = kite::platform::WaitChild(*daemon, 30'000);
  if (stand_in) fs::remove_all(work, ec);

  std::printf("kite-telnetd load: %d callers, %d nodes, %s\n", o.callers, o.callers,
              stand_in ? "stand-in kite3 (shell script)" : o.kite3.c_str());
  std::printf("served (logged on and off): %d of %d\n", served, o.callers);
  if (!ms.empty()) {
    std::printf("first prompt: median %.1f ms, worst %.1f ms (%zu callers saw it)\n",
                ms[ms.size() / 2], ms.back(), ms.size());
  } else {
    std::printf("first prompt: no caller saw it\n");
  }
  std::printf(
      "peak memory: front end %ld KiB; nodes %ld KiB the largest, %ld KiB together "
      "(%d processes)\n",
      front_peak, nodes_peak_max, nodes_peak_sum, nodes_seen);
  std::printf("front end stopped: %s\n",
              exit.ok() && !exit->signaled && exit->code == 0 ? "cleanly" : "NOT cleanly");
  return served == o.callers ? 0 : 1;
}
