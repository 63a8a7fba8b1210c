// Telnet callers for the benchmarks that run the real kite-telnetd and kite3:
// a caller that answers the board's prompts as a person would, the scratch
// board's sysop and users written straight into the user file, and the front
// end started on a loopback port.
#pragma once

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

namespace kite::bench {

namespace fs = std::filesystem;
using kite::platform::NetClient;

inline constexpr char kPassword[] = "BENCHPW";

inline int64_t NowUs() {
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
inline constexpr Rule kRules[] = {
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
    {"Press any Key..", "", Say::kText, " "},
    {"<More>", "", Say::kText, " "},
    {"Continue, Stop, Nonstop ? ", "", Say::kText, "s\r"},
    {"Continue,Stop,Non-stop ? ", "", Say::kText, "s\r"},
    {"[C]ontinue, [S]top, [N]onstop ? ", "", Say::kText, "s\r"},
    {"[C]ontinue,[S]top,[N]onstop ? ", "", Say::kText, "s\r"},
    {"Bulletins: List", "? ", Say::kText, "q\r"},
    {"Do you want a listing of them ? ", "", Say::kText, "n\r"},
    {"Logoff, Are you sure (Y/N) ? ", "", Say::kLogoff, "y\r"},
    {"Main menu [", "-> ", Say::kText, "g\r"},
    {"(Y/N) ? ", "", Say::kText, "n\r"},
    {"(y/N) ? ", "", Say::kText, "n\r"},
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
  bool stuck = false;                 // nothing it knows how to answer showed for too long
  int64_t answered_us = 0;            // when it last answered (0: not yet)
  const char* last_answer = nullptr;  // the marker it last answered
  const char* gave_up_at = nullptr;   // the marker that made it give up
};

inline void Type(Caller& c, std::string text) {
  if (c.add_lf && !text.empty() && text.back() == '\r') text += '\n';
  (void)c.conn->Send(text);
}

// Answers whatever the board asked, unless held at the name prompt.
inline void Answer(Caller& c, const std::string& password) {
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
    c.answered_us = NowUs();
    c.last_answer = rule->marker;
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
        c.gave_up_at = rule->marker;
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

struct ConverseLimits {
  int stall_ms = 30'000;   // a caller shown nothing it can answer for this long gives up
  int total_ms = 120'000;  // the whole conversation
};

// Runs the callers to the end (or `limits`). With `hold`, nobody answers the name prompt before
// everybody has seen it.
inline void Converse(std::vector<Caller>& callers, const std::string& password, bool hold,
                     int daemon, Memory* memory, ConverseLimits limits = {}) {
  for (auto& c : callers) c.hold_at_prompt = hold;
  const int64_t deadline = NowUs() + int64_t{limits.total_ms} * 1000;
  for (;;) {
    const int64_t now = NowUs();
    for (auto& c : callers) {
      const bool held = c.hold_at_prompt && c.prompt_us >= 0;
      const int64_t since = std::max(c.start_us, c.answered_us);
      if (!c.conn || c.closed || held || now - since < int64_t{limits.stall_ms} * 1000) continue;
      c.stuck = c.gave_up = true;
      c.conn->Close();
      c.closed = true;
    }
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

// The end of what the board showed after the caller's last answer, control bytes as <hex>, so
// that a report shows the prompt it waited at.
inline std::string ScreenTail(const Caller& c, size_t bytes = 600) {
  if (!c.conn) return "";
  const std::string& text = c.conn->pending();
  size_t from = std::min(c.seen, text.size());
  if (text.size() - from > bytes) from = text.size() - bytes;
  std::string out;
  for (unsigned char ch : text.substr(from)) {
    if (ch == '\r' || ch == 0) continue;
    if (ch == '\n' || (ch >= 32 && ch < 127)) {
      out += static_cast<char>(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", ch);
      out += hex;
    }
  }
  return out;
}

// Empty when the caller logged on and off; else one line on what went wrong and the end of its
// screen.
inline std::string CallTrouble(const Caller& c, const ConverseLimits& limits = {}) {
  if (!c.conn) return "could not connect";
  if (c.logoff && c.closed && !c.gave_up) return "";
  const std::string after = c.last_answer
                                ? std::string(" after answering \"") + c.last_answer + "\""
                                : " before any prompt";
  std::string why;
  if (c.stuck) {
    why =
        "shown nothing it can answer for " + std::to_string(limits.stall_ms / 1000) + " s" + after;
  } else if (c.gave_up) {
    why = std::string("gave up at \"") + (c.gave_up_at ? c.gave_up_at : "?") + "\"";
  } else if (c.closed) {
    why = "the board hung up" + after + (c.logoff ? "" : ", before the logoff");
  } else {
    why = "still not logged off after " + std::to_string(limits.total_ms / 1000) + " s";
  }
  return why + "; the screen ends:\n" + ScreenTail(c);
}

inline std::vector<Caller> Dial(int count, int port, const std::string& name_base) {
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

// A user record written straight into the scratch board's user file with
// kPassword, as a registration would leave it; the record's number (0 when
// it could not be written). The sysop's account can only be created at the
// board's console, so the sysop's record 1 is made this way too.
inline uint32_t SeedUser(const fs::path& board, const std::string& name, int level) {
  std::ifstream in(board / "Kite-1.CTL", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kite::host::ControlFile control = kite::host::ParseControlFile(text);
  kite::platform::DriveMap drives;
  drives.board_dir = board.string();
  kite::platform::LinuxFileSystem lfs(drives);
  auto hasher = kite::platform::SodiumPasswordHasher::Open(
      (board / kite::platform::kBoardSecretFile).string());
  if (!hasher.ok()) return 0;
  auto users = kite::host::UserFile::Open(lfs, control.config.user_file);
  if (!users.ok()) return 0;
  kite::msgbase::UserRecord u;
  u.name = name;
  u.password = (*hasher)->Hash(kite::msgbase::UpperCase(kPassword), name, 10);
  u.access_level = static_cast<uint8_t>(level);
  u.graphics_mode = 0;
  u.flags = kite::msgbase::kUserValidated;
  if (level == 255) u.access_flags.fill(true);
  auto number = (*users)->Append(u);
  return number.ok() ? *number : 0;
}

inline bool SeedSysop(const fs::path& board, const std::string& name) {
  return SeedUser(board, name, 255) == 1;
}

// The SYSOPNAME of node 1's control file, "SYSOP" when there is none.
inline std::string SysopName(const fs::path& board) {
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

}  // namespace kite::bench

namespace kite::bench {

// kite-telnetd on a loopback port of its own, with its log read from a pipe.
struct Telnetd {
  int pid = -1;
  int port = 0;
  std::unique_ptr<NetClient> log;
};

inline Result<Telnetd> StartTelnetd(const std::string& telnetd, const fs::path& board,
                                    const std::string& kite3, int nodes, int max_per_address,
                                    std::vector<std::pair<std::string, std::string>> env = {}) {
  kite::platform::SpawnRequest r;
  r.argv = {telnetd,
            "--board",
            board.string(),
            "--listen",
            "127.0.0.1:0",
            "--kite3",
            kite3,
            "--nodes",
            "1-" + std::to_string(nodes),
            "--max-per-address",
            std::to_string(max_per_address),
            "--rate",
            "100000/60",
            "--grace",
            "5"};
  r.env = std::move(env);
  auto pipe = kite::platform::MakePipe();
  if (!pipe.ok()) return pipe.status();
  r.stderr_fd = pipe->second;
  auto daemon = kite::platform::SpawnChild(r);
  kite::platform::CloseDescriptor(pipe->second);
  if (!daemon.ok()) return daemon.status();
  Telnetd t;
  t.pid = *daemon;
  t.log = NetClient::Adopt(pipe->first);
  if (!t.log->ReadUntil("listening on 127.0.0.1:", 10'000).ok()) {
    kill(t.pid, SIGKILL);
    return Status::IOError("kite-telnetd did not start: " + t.log->pending(), 0);
  }
  t.port = std::atoi(t.log->pending().c_str());
  return t;
}

}  // namespace kite::bench

namespace kite::bench {

// What every bench on the real board takes: --kite3 PATH --board DIR [--telnetd PATH], and
// numbers of its own (`numbers` holds their defaults; a value given must be at least `least`).
struct BoardBenchOptions {
  std::string kite3, board, telnetd;
  std::map<std::string, int> numbers;
  int least = 1;
};

// False (with a line on standard error) when the command line is not right.
inline bool ParseBoardBenchOptions(int argc, char** argv, const char* usage, BoardBenchOptions* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--kite3") {
      o->kite3 = fs::absolute(v).string();
    } else if (a == "--board") {
      o->board = v;
    } else if (a == "--telnetd") {
      o->telnetd = v;
    } else if (o->numbers.count(a.substr(2)) != 0 && a.rfind("--", 0) == 0) {
      o->numbers[a.substr(2)] = std::max(o->least, std::atoi(v.c_str()));
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return false;
    }
  }
  if (o->kite3.empty() || o->board.empty()) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return false;
  }
  std::error_code ec;
  const fs::path self_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (o->telnetd.empty()) o->telnetd = (self_dir / ".." / "frontend" / "kite-telnetd").string();
  return true;
}

struct VxutilRun {
  bool killed = false;
  int code = -1;
  int64_t ms = 0;
};

// vxutil IMPORT in `board` (its output read and dropped); killed with SIGKILL after `kill_after_ms`
// when that is >= 0.
inline VxutilRun RunVxutil(const std::string& vxutil, const fs::path& board,
                           int64_t kill_after_ms) {
  VxutilRun r;
  auto pipe = kite::platform::MakePipe();
  if (!pipe.ok()) return r;
  kite::platform::SpawnRequest req;
  req.argv = {vxutil, "IMPORT"};
  req.cwd = board.string();
  req.line_fd = pipe->second;
  req.stderr_fd = pipe->second;
  const int64_t start = (NowUs() / 1000);
  auto pid = kite::platform::SpawnChild(req);
  kite::platform::CloseDescriptor(pipe->second);
  if (!pid.ok()) {
    kite::platform::CloseDescriptor(pipe->first);
    return r;
  }
  auto out = NetClient::Adopt(pipe->first);
  const int64_t kill_at = kill_after_ms >= 0 ? start + kill_after_ms : -1;
  for (;;) {
    out->ReadAvailable();
    if (out->pending().size() > (1u << 20)) (void)out->ReadUntil("\x01never", 0);  // drop old text
    auto exit = kite::platform::WaitChild(*pid, 5);
    if (exit.ok()) {
      r.code = exit->signaled ? 128 + exit->code : exit->code;
      r.killed = exit->signaled;
      break;
    }
    if (kill_at >= 0 && (NowUs() / 1000) >= kill_at) {
      kite::platform::SignalChildGroup(*pid, kite::platform::ChildSignal::kKill);
      auto gone = kite::platform::WaitChild(*pid, 10'000);
      r.killed = true;
      r.code = gone.ok() ? 128 + gone->code : -1;
      break;
    }
    if ((NowUs() / 1000) - start > 120'000) {
      kite::platform::SignalChildGroup(*pid, kite::platform::ChildSignal::kKill);
      (void)kite::platform::WaitChild(*pid, 10'000);
      break;
    }
  }
  r.ms = (NowUs() / 1000) - start;
  return r;
}

// A scratch copy of the board in a new folder under the temporary folder (`name` and a number),
// with its sysop and the user `user` written in; the board's folder, or an empty path (with a
// line on standard error) when it cannot be made.
inline fs::path ScratchBoard(const std::string& src, const std::string& name,
                             const std::string& user) {
  const fs::path board =
      fs::temp_directory_path() / (name + "_" + std::to_string(NowUs())) / "board";
  std::error_code ec;
  fs::create_directories(board.parent_path(), ec);
  fs::copy(src, board, fs::copy_options::recursive, ec);
  if (ec || !SeedSysop(board, SysopName(board)) || SeedUser(board, user, 100) == 0) {
    std::fprintf(stderr, "cannot make a scratch copy of %s\n", src.c_str());
    return {};
  }
  return board;
}

}  // namespace kite::bench
