// kill -9 of kite3 while it saves a message: a caller logs on through the real kite-telnetd,
// enters a message with a subject of its own, and the node's kite3 is killed at a random moment
// after the caller chose Save. Then the next call. At the end every message the board reported
// saved must be in the area once, none twice, every message file must be whole (or, where the
// kill came between claiming a number and writing it, empty and read as deleted), and the node
// must be free. Prints the kills and the figures.
//
//   save_kill_bench --kite3 PATH --board DIR [--telnetd PATH] [--kills 100] [--minutes 10]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/telnet_callers.h"
#include "msgbase/fido/fido_message.h"

namespace {

namespace fs = std::filesystem;
using namespace kite::bench;

constexpr char kUser[] = "BENCH CALLER";

// One step of the call: when `marker` shows, type `reply`.
struct Step {
  const char* marker;
  std::string reply;
  bool optional = false;  // skipped when the next step's marker shows first
};

struct Call {
  bool saved_reported = false;  // the menu came back after "Saving message...."
  bool save_sent = false;
  bool killed = false;
  int64_t save_to_menu_us = -1;
};

// Answers the prompts that come and go (pauses, yes/no questions) without moving on.
bool Incidental(NetClient& c, size_t* seen) {
  const std::string& t = c.pending();
  for (const auto& [marker, reply] :
       std::vector<std::pair<std::string, std::string>>{{"<More>", " "},
                                                        {"Press any key", " "},
                                                        {"(Y/N) ? ", "n\r"},
                                                        {"1..2, Quit ? ", "q\r"}}) {
    const size_t at = t.find(marker, *seen);
    if (at != std::string::npos) {
      *seen = at + marker.size();
      (void)c.Send(reply);
      return true;
    }
  }
  return false;
}

// One call; kills the node's kite3 `kill_after_us` after Save was chosen (never when < 0).
Call OneCall(int port, int daemon, const std::string& subject, int64_t kill_after_us) {
  Call r;
  auto conn = NetClient::Connect("127.0.0.1", port, 10'000);
  if (!conn.ok()) return r;
  NetClient& c = **conn;
  const std::vector<Step> steps = {
      {"FULL name below:", std::string(kUser) + ";" + kPassword + "\r"},
      {"Main menu [", "m\r"},
      {"Messages menu [", "e\r"},
      {"Use your alias (Y/N) ? ", "n\r", true},
      {"     To: ", "All\r"},
      {"Subject: ", subject + "\r"},
      {"Private: ", "n\r", true},
      {"Type a blank line to exit entry mode.", "Saved under kill -9.\rSecond line.\r\r"},
      {"Cont, Edit, Del, Ins, List", "s\r"},
      {"Saving message....", ""},
      {"Messages menu [", "q\r"},
      {"Main menu [", "g\r"},
      {"Logoff, Are you sure (Y/N) ? ", "y\r"},
  };
  size_t step = 0, seen = 0;
  int64_t save_at = -1;
  const int64_t end = NowUs() + 60'000'000;
  while (NowUs() < end && step < steps.size()) {
    const std::string& t = c.pending();
    size_t at = t.find(steps[step].marker, seen);
    if (at == std::string::npos && steps[step].optional && step + 1 < steps.size()) {
      const size_t next = t.find(steps[step + 1].marker, seen);
      if (next != std::string::npos) {
        ++step;
        continue;
      }
    }
    if (at != std::string::npos) {
      // A prompt is answered once its line has come in whole.
      seen = at + std::string(steps[step].marker).size();
      if (steps[step].reply == "s\r") {
        save_at = NowUs();
        r.save_sent = true;
      }
      if (step == 10) {  // the menu after the save
        r.saved_reported = true;
        r.save_to_menu_us = NowUs() - save_at;
      }
      if (!steps[step].reply.empty()) (void)c.Send(steps[step].reply);
      if (r.save_sent && save_at >= 0 && kill_after_us >= 0 && !r.killed) {
        std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
        for (int pid : kite::platform::ChildPids(daemon)) kill(pid, SIGKILL);
        r.killed = true;
      }
      ++step;
      continue;
    }
    if (Incidental(c, &seen)) continue;
    kite::platform::WaitReadable({c.fd()}, 5);
    if (!c.ReadAvailable()) break;
  }
  if (!r.save_sent) {
    // What the board showed last, to see where the call went another way.
    std::string t = c.pending().substr(c.pending().size() > 800 ? c.pending().size() - 800 : 0);
    std::replace(t.begin(), t.end(), '\0', ' ');
    std::fprintf(stderr, "call \"%s\" stopped at step %zu; last text:\n%s\n", subject.c_str(), step,
                 t.c_str());
  }
  c.Close();
  return r;
}

struct Count {
  int lost = 0, doubled = 0, unreadable = 0, stored = 0, claimed_empty = 0;
};

// The sample board keeps General Chat as a Fido area of *.MSG files.
Count CountMessages(const fs::path& dir, const std::vector<std::string>& reported,
                    const std::vector<std::string>& all) {
  Count c;
  kite::platform::LinuxFileSystem lfs;
  std::map<std::string, int> seen;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".msg") continue;
    // A file shorter than a header is a number claimed and never written: it reads as
    // deleted, and nothing was reported saved for it.
    if (e.file_size(ec) < 190) {
      ++c.claimed_empty;
      continue;
    }
    kite::msgbase::MessageHeader h;
    std::string text;
    if (!kite::msgbase::ReadFidoRawMessage(lfs, e.path().string(), &h, &text).ok() ||
        text.find("Saved under kill -9.") == std::string::npos) {
      ++c.unreadable;
      continue;
    }
    ++seen[h.subject];
  }
  for (const auto& s : reported) {
    if (seen.find(s) == seen.end()) ++c.lost;
  }
  for (const auto& s : all) {
    auto it = seen.find(s);
    if (it == seen.end()) continue;
    ++c.stored;
    if (it->second > 1) c.doubled += it->second - 1;
  }
  return c;
}

bool NodeFree(const fs::path& board, int wait_ms) {
  kite::platform::DriveMap drives;
  drives.board_dir = board.string();
  kite::platform::LinuxFileSystem lfs(drives);
  const int64_t end = NowUs() + int64_t{wait_ms} * 1000;
  for (;;) {
    auto nodes = kite::host::NodeFile::Open(lfs);
    if (nodes.ok()) {
      auto r = (*nodes)->Read(1);
      if (r.ok() && !r->in_use) return true;
    }
    if (NowUs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  BoardBenchOptions o;
  o.numbers = {{"kills", 100}, {"minutes", 10}};
  if (!ParseBoardBenchOptions(argc, argv,
                              "save_kill_bench --kite3 PATH --board DIR [--telnetd PATH] "
                              "[--kills 100] [--minutes 10]",
                              &o)) {
    return 2;
  }
  const int kills = o.numbers["kills"], minutes = o.numbers["minutes"];
  const std::string kite3 = o.kite3, telnetd = o.telnetd;
  const fs::path board = ScratchBoard(o.board, "save_kill", kUser);
  if (board.empty()) return 1;
  const fs::path work = board.parent_path();
  std::error_code ec;
  auto started = StartTelnetd(telnetd, board, kite3, 1, 1);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.status().ToString().c_str());
    return 1;
  }
  Telnetd& t = *started;
  std::vector<std::string> reported, all;
  const Call first = OneCall(t.port, t.pid, "first whole save", -1);
  if (first.saved_reported) reported.push_back("first whole save");
  all.push_back("first whole save");
  (void)t.log->ReadUntil("node 1: ", 30'000);
  (void)t.log->ReadUntil("\n", 5'000);
  // The save itself is over within a few milliseconds of the caller's key; the kills fall in
  // the time from the key to the menu coming back.
  const int64_t span = std::max<int64_t>(first.save_to_menu_us, 1000);
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int64_t> when(0, span);
  int killed = 0, rounds = 0, not_freed = 0, no_save = 0;
  const int64_t stop = NowUs() + int64_t{minutes} * 60'000'000;
  for (int i = 1; killed < kills && NowUs() < stop; ++i) {
    ++rounds;
    const std::string subject = "kill " + std::to_string(i);
    const Call c = OneCall(t.port, t.pid, subject, when(rng));
    all.push_back(subject);
    if (c.saved_reported) reported.push_back(subject);
    if (c.killed) ++killed;
    if (!c.save_sent) ++no_save;
    // The front end counts the call as open until it has logged its end.
    (void)t.log->ReadUntil("node 1: ", 30'000);
    (void)t.log->ReadUntil("\n", 5'000);
    if (!NodeFree(board, 30'000)) ++not_freed;
  }
  (void)t.log->ReadUntil("node 1: ", 0);
  const Call last = OneCall(t.port, t.pid, "after the kills", -1);
  all.push_back("after the kills");
  if (last.saved_reported) reported.push_back("after the kills");
  const Count n = CountMessages(board / "MSG" / "GENERAL", reported, all);
  kill(t.pid, SIGTERM);
  (void)kite::platform::WaitChild(t.pid, 30'000);
  std::printf(
      "kite3 under kill -9 while saving: %d calls, %d kills at random 0..%lld us after "
      "Save (from the key to the menu: %lld us)\n",
      rounds, killed, static_cast<long long>(span), static_cast<long long>(first.save_to_menu_us));
  std::printf("calls that never reached Save: %d; node not freed after a call: %d\n", no_save,
              not_freed);
  std::printf(
      "messages: %zu reported saved, %d stored of %zu entered; %d reported but lost, %d "
      "stored twice, %d damaged; %d numbers claimed and left empty (read as deleted)\n",
      reported.size(), n.stored, all.size(), n.lost, n.doubled, n.unreadable, n.claimed_empty);
  std::printf("a normal call after the kills: %s\n",
              last.saved_reported ? "saved its message" : "did NOT save");
  const bool ok = first.saved_reported && last.saved_reported && n.lost == 0 && n.doubled == 0 &&
                  n.unreadable == 0 && not_freed == 0 && no_save == 0;
  if (ok) {
    fs::remove_all(work, ec);
  } else {
    std::printf("board kept at %s\n", board.string().c_str());
  }
  return ok ? 0 : 1;
}
