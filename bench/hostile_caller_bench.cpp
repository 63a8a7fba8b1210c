// Hostile callers against the real kite-telnetd and kite3 on a scratch copy of a board: a
// negotiation flood from a caller that never reads, a caller that connects and never reads, a
// 1 MB line without a line end, a slow drip of keys, drops at every prompt of the logon and of
// the new-user questionnaire, and more calls from one address than --max-per-address allows.
// After every case a normal caller must be served, every node must be free again, and the user
// and message files must be as they were. Prints each case, how long it took and the peak
// memory of the node processes meanwhile, and exits non-zero when a case did not hold. A normal
// caller shown a prompt it cannot answer gives up after 20 s and prints the end of its screen.
//
//   hostile_caller_bench --kite3 PATH --board DIR [--telnetd PATH] [--logon-seconds 30]
//
// The board's logon time is set short (KITE_LOGON_SECONDS) so that the callers who never log on
// are ended within the run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/telnet_callers.h"
#include "frontend/front_end.h"

namespace {

namespace fs = std::filesystem;
using namespace kite::bench;

constexpr int kNodes = 4;
constexpr int kMaxPerAddress = 3;
constexpr char kUser[] = "BENCH CALLER";

// Peak memory (VmHWM) of the node processes seen while a case runs.
struct NodeMemory {
  int daemon = -1;
  long peak_kb = 0;
  void Sample() {
    for (int pid : kite::platform::ChildPids(daemon)) {
      peak_kb = std::max(peak_kb, kite::platform::PeakMemoryKb(pid));
    }
  }
  // Sleeps `ms` while sampling.
  void Wait(int ms) {
    const int64_t end = NowUs() + int64_t{ms} * 1000;
    while (NowUs() < end) {
      Sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

struct Board {
  fs::path dir;
  kite::host::ControlFile control;
  std::string Path(const std::string& dos) const {
    kite::platform::DriveMap drives;
    drives.board_dir = dir.string();
    return kite::platform::MapDosPath(dos, drives);
  }
};

// What must not change: every user record's name and the message files' bytes.
struct Snapshot {
  std::vector<std::string> users;
  std::map<std::string, std::string> messages;
  bool operator==(const Snapshot&) const = default;
};

std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Snapshot Take(const Board& b) {
  Snapshot s;
  kite::platform::DriveMap drives;
  drives.board_dir = b.dir.string();
  kite::platform::LinuxFileSystem lfs(drives);
  auto users = kite::host::UserFile::Open(lfs, b.control.config.user_file);
  if (users.ok()) {
    auto count = (*users)->Count();
    const uint32_t n = count.ok() ? *count : 0;
    for (uint32_t i = 1; i <= n; ++i) {
      auto u = (*users)->Read(i);
      s.users.push_back(u.ok() ? u->name : "<unreadable>");
    }
  }
  std::error_code ec;
  for (const auto& a : b.control.areas) {
    const fs::path dir = b.Path(a.path);
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
      if (e.is_regular_file()) s.messages[e.path().string()] = ReadWhole(e.path());
    }
  }
  return s;
}

bool NodesFree(const Board& b, int wait_ms) {
  kite::platform::DriveMap drives;
  drives.board_dir = b.dir.string();
  kite::platform::LinuxFileSystem lfs(drives);
  const int64_t end = NowUs() + int64_t{wait_ms} * 1000;
  for (;;) {
    auto nodes = kite::host::NodeFile::Open(lfs);
    bool any = false;
    if (nodes.ok()) {
      for (int n = 1; n <= kNodes; ++n) {
        auto r = (*nodes)->Read(n);
        any = any || (r.ok() && r->in_use);
      }
    }
    if (!any) return true;
    if (NowUs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::unique_ptr<NetClient> Connect(int port) {
  auto c = NetClient::Connect("127.0.0.1", port, 10'000);
  return c.ok() ? std::move(c.value()) : nullptr;
}

// A normal caller logs on and off: empty when it did, else what went wrong and the end of its
// screen. A caller stuck at a prompt gives up soon, so that a failing run ends soon too.
std::string NormalCall(int port) {
  std::vector<Caller> one = Dial(1, port, std::string(kUser) + ";" + kPassword);
  one[0].name = std::string(kUser) + ";" + kPassword;
  const ConverseLimits limits{.stall_ms = 20'000, .total_ms = 60'000};
  Converse(one, kPassword, false, -1, nullptr, limits);
  return CallTrouble(one[0], limits);
}

// Waits for the board to close the connection, reading nothing until then unless `read`.
bool ClosedWithin(NetClient& c, int ms) { return c.WaitClosed(ms); }

struct Outcome {
  bool held = false;
  std::string note;
};

// ---- The cases ----------------------------------------------------------------

Outcome NegotiationFlood(int port, NodeMemory& mem) {
  auto c = Connect(port);
  if (!c) return {false, "no connection"};
  std::string round;
  for (int i = 0; i < 2048; ++i) {
    round += "\xff\xfd\x20\xff\xfe\x20";                            // DO 32, DONT 32
    round += std::string("\xff\xfb") + static_cast<char>(i % 256);  // WILL of every option
  }
  size_t sent = 0;
  const int64_t end = NowUs() + 10'000'000;
  while (NowUs() < end) {
    if (!c->Send(round).ok()) break;
    sent += round.size();
    mem.Sample();
  }
  c->Close();
  return {mem.peak_kb < 64 * 1024, std::to_string(sent / (1024 * 1024)) + " MiB sent unread"};
}

Outcome NeverReads(int port, int logon_seconds, NodeMemory& mem) {
  auto c = Connect(port);
  if (!c) return {false, "no connection"};
  const int64_t start = NowUs();
  mem.Wait(logon_seconds * 1000 - 2000);
  const bool early = !c->ReadAvailable();
  const bool closed = ClosedWithin(*c, 20'000);
  const double s = (NowUs() - start) / 1e6;
  char note[96];
  std::snprintf(note, sizeof note, "ended after %.1f s", s);
  return {closed && !early, note};
}

Outcome LongLine(int port, NodeMemory& mem) {
  auto c = Connect(port);
  if (!c) return {false, "no connection"};
  if (!c->ReadUntil("FULL name below:", 20'000).ok()) return {false, "no name prompt"};
  const std::string chunk(64 * 1024, 'A');
  size_t sent = 0;
  for (int i = 0; i < 16; ++i) {
    if (!c->Send(chunk).ok()) break;
    sent += chunk.size();
    mem.Sample();
  }
  mem.Wait(1000);
  const bool alive = c->ReadAvailable();
  c->Close();
  return {alive && mem.peak_kb < 64 * 1024, std::to_string(sent / 1024) + " KiB in one line"};
}

Outcome SlowDrip(int port, int logon_seconds, NodeMemory& mem) {
  auto c = Connect(port);
  if (!c) return {false, "no connection"};
  const int64_t start = NowUs();
  if (!c->ReadUntil("FULL name below:", 20'000).ok()) return {false, "no name prompt"};
  bool closed = false;
  const int64_t give_up = start + int64_t{logon_seconds + 20} * 1'000'000;
  for (int i = 0; NowUs() < give_up; ++i) {
    if (!c->Send(i % 2 == 0 ? "x" : "\b").ok() || !c->ReadAvailable()) {
      closed = true;
      break;
    }
    mem.Wait(2000);
  }
  if (!closed) closed = ClosedWithin(*c, 1000);
  const bool told = c->pending().find("Time to log on is up") != std::string::npos;
  char note[96];
  std::snprintf(note, sizeof note, "a key every 2 s, ended after %.1f s%s", (NowUs() - start) / 1e6,
                told ? "" : " (no notice)");
  return {closed && told, note};
}

// A caller who answers every prompt as a person would, until `marker` shows; then hangs up.
bool DropAt(int port, const std::string& name, const std::string& marker) {
  std::vector<Caller> one = Dial(1, port, name);
  Caller& c = one[0];
  c.name = name;
  if (!c.conn) return false;
  const int64_t end = NowUs() + 30'000'000;
  while (NowUs() < end) {
    if (c.conn->pending().find(marker, c.seen) != std::string::npos) {
      c.conn->Close();
      return true;
    }
    Answer(c, kPassword);
    if (c.closed) return false;
    kite::platform::WaitReadable({c.conn->fd()}, 200);
    if (!c.conn->ReadAvailable()) return false;
  }
  return false;
}

Outcome DropsAtEveryPrompt(int port, const Board& b, NodeMemory& mem) {
  struct Drop {
    const char* name;
    const char* marker;
  };
  const std::string known = std::string(kUser) + ";" + kPassword;
  const std::vector<std::pair<std::string, std::string>> drops = {
      {known, "FULL name below:"},
      {kUser, "Password (3 tries)"},
      {known, "Main menu ["},
      {"NEW CALLER", "<R>egister"},
      {"NEW CALLER", "Please enter a password to use"},
      {"NEW CALLER", "Street address > "},
      {"NEW CALLER", "What city are you calling from"},
      {"NEW CALLER", "Data phone > "},
      {"NEW CALLER", "Voice phone > "},
      {"NEW CALLER", "Your age > "},
      {"NEW CALLER", "Sex: (M/F) "},
      {"NEW CALLER", "Please choose one of the above: "},
      {"NEW CALLER", "Alias > "},
      {"NEW CALLER", "Graphics: [N]one"},
  };
  int dropped = 0;
  int freed = 0;
  std::string missed;
  for (const auto& [name, marker] : drops) {
    if (DropAt(port, name, marker)) {
      ++dropped;
    } else {
      missed += " \"" + marker + "\"";
    }
    mem.Sample();
    if (NodesFree(b, 20'000)) ++freed;
  }
  const bool all = dropped == static_cast<int>(drops.size()) && freed == dropped;
  return {all, std::to_string(dropped) + " of " + std::to_string(drops.size()) +
                   " prompts reached and dropped, " + std::to_string(freed) + " nodes freed" +
                   (missed.empty() ? "" : "; never reached:" + missed)};
}

// How many calls the front end's log has reported ended so far.
size_t CallsEnded(NetClient& log) {
  log.ReadAvailable();
  size_t n = 0;
  for (size_t at = 0; (at = log.pending().find(": call ended after", at)) != std::string::npos; ++at) ++n;
  return n;
}

Outcome TooManyFromOneAddress(int port, NetClient& log, NodeMemory& mem) {
  // The front end counts a call as open until it has seen its end.
  mem.Wait(1000);
  const size_t ended_before = CallsEnded(log);
  std::vector<std::unique_ptr<NetClient>> calls;
  for (int i = 0; i < kMaxPerAddress + 3; ++i) calls.push_back(Connect(port));
  int served = 0, refused = 0;
  for (auto& c : calls) {
    if (!c) continue;
    auto text = c->ReadUntil("FULL name below:", 10'000);
    const std::string seen = text.ok() ? *text : c->pending();
    if (seen.find("FULL name below:") != std::string::npos) ++served;
    if (seen.find("Too many calls from your address at once") != std::string::npos) ++refused;
    mem.Sample();
  }
  for (auto& c : calls) {
    if (c) c->Close();
  }
  // The node records are free before the front end has reaped the calls; the normal call
  // after this case would be refused for an address that still counts as busy.
  const int64_t give_up = NowUs() + 10'000'000;
  while (CallsEnded(log) < ended_before + served && NowUs() < give_up) mem.Wait(100);
  return {served == kMaxPerAddress && refused == 3, std::to_string(served) + " served, " +
                                                        std::to_string(refused) + " refused of " +
                                                        std::to_string(calls.size())};
}

}  // namespace

int main(int argc, char** argv) {
  // A line at a time, so that a run cut short still shows the cases it finished.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  BoardBenchOptions o;
  o.numbers = {{"logon-seconds", 30}};
  o.least = 30;
  if (!ParseBoardBenchOptions(argc, argv,
                              "hostile_caller_bench --kite3 PATH --board DIR [--telnetd PATH] "
                              "[--logon-seconds 30]",
                              &o)) {
    return 2;
  }
  const int logon_seconds = o.numbers["logon-seconds"];
  const std::string kite3 = o.kite3, telnetd = o.telnetd;
  Board b;
  b.dir = ScratchBoard(o.board, "hostile_callers", kUser);
  if (b.dir.empty()) return 1;
  const fs::path work = b.dir.parent_path();
  std::error_code ec;
  b.control = kite::host::ParseControlFile(ReadWhole(b.dir / "Kite-1.CTL"));
  auto started = StartTelnetd(telnetd, b.dir, kite3, kNodes, kMaxPerAddress,
                              {{"KITE_LOGON_SECONDS", std::to_string(logon_seconds)}});
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.status().ToString().c_str());
    return 1;
  }
  Telnetd& t = *started;
  const std::string first_trouble = NormalCall(t.port);
  const Snapshot before = Take(b);

  struct Case {
    const char* name;
    std::function<Outcome(NodeMemory&)> run;
  };
  const int port = t.port;
  const std::vector<Case> cases = {
      {"negotiation flood, never reads", [&](NodeMemory& m) { return NegotiationFlood(port, m); }},
      {"connects, never reads", [&](NodeMemory& m) { return NeverReads(port, logon_seconds, m); }},
      {"1 MB line without a line end", [&](NodeMemory& m) { return LongLine(port, m); }},
      {"slow drip of keys", [&](NodeMemory& m) { return SlowDrip(port, logon_seconds, m); }},
      {"drops at every prompt", [&](NodeMemory& m) { return DropsAtEveryPrompt(port, b, m); }},
      {"more calls than --max-per-address",
       [&](NodeMemory& m) { return TooManyFromOneAddress(port, *t.log, m); }},
  };
  std::printf(
      "hostile callers: kite-telnetd with %d nodes, --max-per-address %d, %s, logon time "
      "%d s\n",
      kNodes, kMaxPerAddress, kite3.c_str(), logon_seconds);
  std::printf("normal caller before the cases: %s%s\n",
              first_trouble.empty() ? "served" : "NOT served: ", first_trouble.c_str());
  if (!first_trouble.empty()) {
    // Every case would fail on the same thing: stop here instead of playing them all.
    kill(t.pid, SIGTERM);
    (void)kite::platform::WaitChild(t.pid, 30'000);
    fs::remove_all(work, ec);
    return 1;
  }
  int held = 0;
  long peak_all = 0;
  for (const auto& c : cases) {
    NodeMemory mem;
    mem.daemon = t.pid;
    const int64_t start = NowUs();
    const Outcome o = c.run(mem);
    const double case_s = (NowUs() - start) / 1e6;
    const bool freed = NodesFree(b, 30'000);
    const int64_t call_start = NowUs();
    const std::string trouble = NormalCall(t.port);
    const double call_s = (NowUs() - call_start) / 1e6;
    const bool intact = Take(b) == before;
    const bool ok = o.held && freed && trouble.empty() && intact;
    held += ok ? 1 : 0;
    peak_all = std::max(peak_all, mem.peak_kb);
    std::printf("%-36s %s  %6.1f s  node peak %6ld KiB  %s; normal call after it %.1f s%s%s%s%s\n",
                c.name, ok ? "held  " : "FAILED", case_s, mem.peak_kb, o.note.c_str(), call_s,
                freed ? "" : "; a node stayed in use",
                trouble.empty() ? "" : "; the normal caller was NOT served: ", trouble.c_str(),
                intact ? "" : "; user or message files CHANGED");
  }
  std::printf("cases: %zu tried, %d held; largest node peak %ld KiB\n", cases.size(), held,
              peak_all);
  kill(t.pid, SIGTERM);
  auto exit = kite::platform::WaitChild(t.pid, 30'000);
  t.log->ReadAvailable();
  std::printf("front end stopped: %s\n",
              exit.ok() && !exit->signaled && exit->code == 0 ? "cleanly" : "NOT cleanly");
  const bool all = first_trouble.empty() && held == static_cast<int>(cases.size());
  if (!all) std::printf("--- front end log\n%s", t.log->pending().c_str());
  fs::remove_all(work, ec);
  return all ? 0 : 1;
}
