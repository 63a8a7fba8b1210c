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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/board_files.h"
#include "msgbase/config/control_file.h"
#include "msgbase/util/strings.h"
#include "platform/dos_path.h"
#include "platform/linux/daemon_process.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/net_socket.h"
#include "platform/linux/sodium_password_hasher.h"

namespace {

namespace fs = std::filesystem;
using kite::platform::NetClient;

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

constexpr char kPassword[] = "BENCHPW";

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a caller answers to what the board shows: the first rule whose `marker` (followed by `end`,
// when given) appears earliest in the unanswered text fires.
enum class Say { kText, kName, kPassword, kLogoff, kGiveUp };
struct Rule {
  const char* marker;
  const char* end;
  Say say;
  const char* text;
};
constexpr Rule kRules[] = {
    {"FULL name below:", "> ", Say::kName, ""},
    {"<R>egister", "? ", Say::kText, "r\r"},
    {"Please enter a password to use", "? ", Say::kPassword, ""},
    {"Street address > ", "", Say::kText, "1 Main St\r"},
    {"What city are you calling from ? ", "", Say::kText, "Phoenix\r"},
    {"live: (i.e. California = CA)", "", Say::kText, "AZ\r"},
    {"What is your zip-code ? ", "", Say::kText, "85001\r"},
    {"Data phone > ", "", Say::kText, "602-555-7777\r"},
    {"Voice phone > ", "", Say::kText, "602-555-8888\r"},
    {"Your age > ", "", Say::kText, "30\r"},
    {"Sex: (M/F) ", "", Say::kText, "m\r"},
    {"Please choose one of the above: ", "", Say::kText, "1\r"},
    {"Alias > ", "", Say::kText, "\r"},
    {"Graphics: [N]one", "? ", Say::kText, "n\r"},
    {"Press any key", "", Say::kText, " "},
    {"<More>", "", Say::kText, " "},
    {"Bulletins: List", "? ", Say::kText, "q\r"},
    {"Logoff, Are you sure (Y/N) ? ", "", Say::kLogoff, "y\r"},
    {"Main menu [", "-> ", Say::kText, "g\r"},
    {"(Y/N) ? ", "", Say::kText, "n\r"},
    {"Incorrect password", "", Say::kGiveUp, ""},
    {"cannot be registered", "", Say::kGiveUp, ""},
    {"Please call again later", "", Say::kGiveUp, ""},
};

struct Caller {
  std::string name;  // what is typed at the name prompt
  std::unique_ptr<NetClient> conn;
  size_t seen = 0;  // pending() text already answered
  int64_t start_us = 0;
  int64_t prompt_us = -1;
  bool hold_at_prompt = false;  // wait with the name until released
  bool add_lf = false;          // the stand-in's shell reads lines that end in LF
  bool logoff = false;
  bool gave_up = false;
  bool closed = false;
};

void Type(Caller& c, std::string text) {
  if (c.add_lf && !text.empty() && text.back() == '\r') text += '\n';
  (void)c.conn->Send(text);
}

// Answers whatever the board asked, unless held at the name prompt.
void Answer(Caller& c, const std::string& password) {
  for (;;) {
    const std::string& text = c.conn->pending();
    size_t best = std::string::npos;
    size_t best_end = 0;
    const Rule* rule = nullptr;
    for (const Rule& r : kRules) {
      size_t at = text.find(r.marker, c.seen);
      if (at == std::string::npos || (best != std::string::npos && at >= best)) continue;
      size_t end = at + std::string(r.marker).size();
      if (*r.end != '\0') {
        size_t e = text.find(r.end, end);
        if (e == std::string::npos) continue;
        end = e + std::string(r.end).size();
      }
      best = at;
      best_end = end;
      rule = &r;
    }
    if (rule == nullptr) return;
    if (rule->say == Say::kName) {
      if (c.prompt_us < 0) c.prompt_us = NowUs();
      if (c.hold_at_prompt) return;
    }
    c.seen = best_end;
    switch (rule->say) {
      case Say::kText:
        Type(c, rule->text);
        break;
      case Say::kName:
        Type(c, c.name + "\r");
        break;
      case Say::kPassword:
        Type(c, password + "\r");
        break;
      case Say::kLogoff:
        c.logoff = true;
        Type(c, rule->text);
        break;
      case Say::kGiveUp:
        c.gave_up = true;
        c.conn->Close();
        c.closed = true;
        return;
    }
  }
}

struct Memory {
  std::map<int, long> peak_by_pid;
  int64_t next_us = 0;
  void Sample(int daemon) {
    if (NowUs() < next_us) return;
    next_us = NowUs() + 25'000;
    for (int pid : kite::platform::ChildPids(daemon)) {
      long kb = kite::platform::PeakMemoryKb(pid);
      long& peak = peak_by_pid[pid];
      peak = std::max(peak, kb);
    }
  }
};

// Runs the callers to the end (or 120 s). With `hold`, nobody answers the name prompt before
// everybody has seen it.
void Converse(std::vector<Caller>& callers, const std::string& password, bool hold, int daemon,
              Memory* memory) {
  for (auto& c : callers) c.hold_at_prompt = hold;
  int64_t deadline = NowUs() + 120'000'000;
  for (;;) {
    std::vector<int> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < callers.size(); ++i) {
      if (callers[i].conn && !callers[i].closed) {
        fds.push_back(callers[i].conn->fd());
        which.push_back(i);
      }
    }
    if (fds.empty() || NowUs() > deadline) return;
    if (hold && std::all_of(callers.begin(), callers.end(), [](const Caller& c) {
          return !c.conn || c.closed || c.prompt_us >= 0;
        })) {
      hold = false;
      if (memory != nullptr) {
        memory->next_us = 0;
        memory->Sample(daemon);
      }
      for (auto& c : callers) {
        c.hold_at_prompt = false;
        if (c.conn && !c.closed) Answer(c, password);
      }
    }
    for (size_t k : kite::platform::WaitReadable(fds, 1000)) {
      Caller& c = callers[which[k]];
      if (!c.conn->ReadAvailable()) c.closed = true;
      if (!c.closed) Answer(c, password);
    }
    if (memory != nullptr) memory->Sample(daemon);
  }
}

std::vector<Caller> Dial(int count, int port, const std::string& name_base) {
  std::vector<Caller> callers(count);
  for (int i = 0; i < count; ++i) {
    Caller& c = callers[i];
    c.name = name_base + (count > 1 ? std::to_string(i + 1) : "") + ";" + kPassword;
    c.start_us = NowUs();
    auto conn = NetClient::Connect("127.0.0.1", port, 10'000);
    if (conn.ok()) c.conn = std::move(conn.value());
  }
  return callers;
}

// The sysop's account can only be created at the board's console, so the
// scratch board gets record 1 written directly, as that console session would.
bool SeedSysop(const fs::path& board, const std::string& name) {
  std::ifstream in(board / "Kite-1.CTL", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kite::host::ControlFile control = kite::host::ParseControlFile(text);
  kite::platform::DriveMap drives;
  drives.board_dir = board.string();
  kite::platform::LinuxFileSystem lfs(drives);
  auto hasher =
      kite::platform::SodiumPasswordHasher::Open((board / kite::platform::kBoardSecretFile).string());
  if (!hasher.ok()) return false;
  auto users = kite::host::UserFile::Open(lfs, control.config.user_file);
  if (!users.ok()) return false;
  kite::msgbase::UserRecord u;
  u.name = name;
  u.password = (*hasher)->Hash(kite::msgbase::UpperCase(kPassword), name, 10);
  u.access_level = 255;
  u.flags = kite::msgbase::kUserValidated;
  u.access_flags.fill(true);
  auto number = (*users)->Append(u);
  return number.ok() && *number == 1;
}

// The SYSOPNAME of node 1's control file, "SYSOP" when there is none.
std::string SysopName(const fs::path& board) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(board, ec)) {
    std::string n = e.path().filename().string();
    std::transform(n.begin(), n.end(), n.begin(), ::toupper);
    if (n != "KITE-1.CTL") continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("SYSOPNAME", 0) != 0) continue;
      std::string v = line.substr(9);
      std::erase_if(v, [](char ch) { return ch == '\'' || ch == '"' || ch == '\r'; });
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  }
  return "SYSOP";
}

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

  kite::platform::SpawnRequest r;
  std::string n = std::to_string(callers_wanted);
  r.argv = {telnetd,   "--board", board.string(), "--listen", "127.0.0.1:0",
            "--kite3", kite3,     "--nodes",      "1-" + n,   "--max-per-address",
            n,         "--rate",  "100000/60",    "--grace",  "5"};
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
  if (!log->ReadUntil("listening on 127.0.0.1:", 10'000).ok()) {
    std::fprintf(stderr, "kite-telnetd did not start: %s\n", log->pending().c_str());
    return 1;
  }
  int port = std::atoi(log->pending().c_str());

  int registered = 0;
  if (!stand_in) {
    // One call after the other, one user per caller.
    std::vector<std::string> names;
    if (SeedSysop(board, SysopName(board))) ++registered;
    for (int i = 1; i <= callers_wanted; ++i) names.push_back("BENCH CALLER" + std::to_string(i));
    for (const auto& name : names) {
      std::vector<Caller> one = Dial(1, port, name);
      Converse(one, kPassword, false, *daemon, nullptr);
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
  Converse(callers, kPassword, true, *daemon, &memory);

  std::vector<double> ms;
  int served = 0;
  for (const auto& c : callers) {
    if (c.prompt_us >= 0) ms.push_back((c.prompt_us - c.start_us) / 1000.0);
    if (c.logoff && c.closed && !c.gave_up) ++served;
  }
  std::sort(ms.begin(), ms.end());
  long front_peak = kite::platform::PeakMemoryKb(*daemon);
  long nodes_max = 0;
  long nodes_sum = 0;
  for (const auto& [pid, kb] : memory.peak_by_pid) {
    nodes_max = std::max(nodes_max, kb);
    nodes_sum += kb;
  }
  kill(*daemon, SIGTERM);
  auto exit = kite::platform::WaitChild(*daemon, 30'000);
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
