// kill -9 of kite3 while it saves a message: a caller logs on through the real kite-telnetd,
// enters a message with a subject of its own, and the node's kite3 is killed at a random moment
// after the caller chose Save. Then the next call. At the end every message the board reported
// saved must be in the area once, none twice, every message file must be whole (or, where the
// kill came between claiming a number and writing it, empty and read as deleted), and the node
// must be free. Prints the kills and the figures.
//
// With --soak-seconds S it is a soak instead: --callers callers at once post again and again for S
// seconds, nothing is killed, and the figures are the messages, each typed key's echo time and the
// longest wait for the board. With --toss-messages N (N > 0) vxutil tosses into the same area all
// along: packets of N echomail messages for GENERAL from the area's link are put in the inbound
// and `vxutil IMPORT` runs, a packet a second; every tossed message must be stored once. The
// tosser writes echomail into the VX base, so that soak keeps the sample's VX storage (the
// others switch General Chat to Fido storage).
//
//   save_kill_bench --kite3 PATH --board DIR [--telnetd PATH] [--kills 100] [--minutes 10]
//                   [--soak-seconds S --callers 20 [--toss-messages 0]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/telnet_callers.h"
#include "msgbase/fido/fido_message.h"
#include "msgbase/vx/vx_base.h"
#include "util/packet.h"
#include "util/testing/string_file.h"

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

// What the callers of a soak measured: how long a typed key took to come back, and the longest
// wait for the board's next prompt after the caller had typed.
struct Timing {
  std::vector<int64_t> echo_us;
  int64_t longest_wait_us = 0;
  int frozen = 0;                        // waits over 2 s
  std::map<std::string, int> frozen_at;  // the prompt each long wait ended at
};

struct Call {
  bool saved_reported = false;  // the menu came back after "Saving message...."
  bool save_refused = false;    // ... saying "The message could not be saved." (area full)
  bool save_sent = false;
  bool killed = false;
  bool turned_away = false;  // the front end's notice: all nodes busy, or too many calls
  int64_t save_to_menu_us = -1;
};

// Answers the prompts that come and go (pauses, yes/no questions) without moving on.
bool Incidental(NetClient& c, size_t* seen) {
  const std::string& t = c.pending();
  for (const auto& [marker, reply] :
       std::vector<std::pair<std::string, std::string>>{{"<More>", " "},
                                                        {"Press any Key", " "},
                                                        {"Press any key", " "},
                                                        {"(Y/N) ? ", "n\r"},
                                                        {"(y/N) ? ", "n\r"},
                                                        {"listing of them ? ", "n\r"},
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

// One call of `user`; kills the node's kite3 `kill_after_us` after Save was chosen (never when
// < 0). With `timing`, the subject's first key is sent alone and its echo timed.
Call OneCall(int port, int daemon, const std::string& user, const std::string& subject,
             int64_t kill_after_us, Timing* timing = nullptr) {
  Call r;
  auto conn = NetClient::Connect("127.0.0.1", port, 10'000);
  if (!conn.ok()) {
    std::fprintf(stderr, "call \"%s\": %s\n", subject.c_str(), conn.status().ToString().c_str());
    return r;
  }
  NetClient& c = **conn;
  const std::vector<Step> steps = {
      {"FULL name below:", user + ";" + kPassword + "\r"},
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
  size_t saving_from = 0;  // where the board's answer to Save starts
  int64_t save_at = -1;
  int64_t typed_at = NowUs();  // the caller's last key, or the connect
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
      if (step == 9) saving_from = seen;
      if (step == 10) {  // the menu after the save
        // Since "Saving message....": a pause may come between the answer and the menu.
        r.save_refused = t.substr(saving_from, at - saving_from)
                             .find("The message could not be saved.") != std::string::npos;
        r.saved_reported = !r.save_refused;
        r.save_to_menu_us = NowUs() - save_at;
      }
      if (timing != nullptr) {
        const int64_t waited = NowUs() - typed_at;
        timing->longest_wait_us = std::max(timing->longest_wait_us, waited);
        if (waited > 2'000'000) {
          ++timing->frozen;
          ++timing->frozen_at[steps[step].marker];
        }
      }
      std::string reply = steps[step].reply;
      if (timing != nullptr && std::string(steps[step].marker) == "Subject: ") {
        // One key alone, and the time until the board has shown it.
        const size_t before = c.pending().size();
        const int64_t sent = NowUs();
        (void)c.Send(reply.substr(0, 1));
        while (c.pending().find(reply[0], before) == std::string::npos &&
               NowUs() - sent < 10'000'000) {
          kite::platform::WaitReadable({c.fd()}, 100);
          if (!c.ReadAvailable()) break;
        }
        timing->echo_us.push_back(NowUs() - sent);
        reply.erase(0, 1);
      }
      if (!reply.empty()) (void)c.Send(reply);
      typed_at = NowUs();
      if (r.save_sent && save_at >= 0 && kill_after_us >= 0 && !r.killed) {
        std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
        for (int pid : kite::platform::ChildPids(daemon)) kill(pid, SIGKILL);
        r.killed = true;
      }
      ++step;
      continue;
    }
    if (Incidental(c, &seen)) {
      typed_at = NowUs();
      continue;
    }
    kite::platform::WaitReadable({c.fd()}, 5);
    if (!c.ReadAvailable()) break;
  }
  r.turned_away = c.pending().find("Please call again later") != std::string::npos;
  if (!r.save_sent && !r.turned_away) {
    // What the board showed last, to see where the call went another way.
    std::string t = c.pending().substr(c.pending().size() > 800 ? c.pending().size() - 800 : 0);
    std::replace(t.begin(), t.end(), '\0', ' ');
    std::fprintf(stderr, "call \"%s\" stopped at step %zu; last text:\n%s\n", subject.c_str(), step,
                 t.c_str());
  }
  c.Close();
  return r;
}

// The sample keeps its echo areas in the VX base; this bench watches Fido saves, so
// the scratch board's control files lose their VXMS line.
void UseFidoStorage(const fs::path& board) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(board, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".CTL") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(pos, end - pos);
      if (line.rfind("VXMS", 0) != 0) out += line;
      pos = end;
    }
    std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << out;
  }
}

struct Count {
  int lost = 0, doubled = 0, unreadable = 0, stored = 0, claimed_empty = 0;
  // The tosser's messages (subject "toss ..."), counted apart.
  int tossed_stored = 0, tossed_lost = 0, tossed_doubled = 0;
  int tossed_bad = 0;  // in BADMAIL: vxutil's place for what it cannot store (a full area)
};

constexpr char kTossedText[] = "Tossed while callers post.";

// What General Chat holds: each message's subject and text, and what could not be read.
struct Stored {
  std::vector<std::pair<std::string, std::string>> messages;
  int unreadable = 0, claimed_empty = 0;
};

// General Chat as a Fido area of *.MSG files (the scratch board is switched to Fido storage
// below), where a kill can leave a half-written file.
Stored ReadFidoArea(const fs::path& dir) {
  Stored st;
  kite::platform::LinuxFileSystem lfs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".msg") continue;
    // A file shorter than a header is a number claimed and never written: it reads as
    // deleted, and nothing was reported saved for it.
    if (e.file_size(ec) < 190) {
      ++st.claimed_empty;
      continue;
    }
    kite::msgbase::MessageHeader h;
    std::string text;
    if (!kite::msgbase::ReadFidoRawMessage(lfs, e.path().string(), &h, &text).ok()) {
      ++st.unreadable;
      continue;
    }
    st.messages.emplace_back(h.subject, text);
  }
  return st;
}

// An area of the VX base (MSG/VX/), where vxutil tosses echomail.
Stored ReadVxArea(const fs::path& board, const std::string& tag = "GENERAL") {
  Stored st;
  kite::platform::LinuxFileSystem lfs;
  kite::msgbase::VxBase vx(lfs);
  vx.SetMessageBasePath((board / "MSG" / "VX").string() + "/");
  auto highest = vx.HighestVxMessage(tag);
  if (!highest.ok() || !vx.OpenVxArea(tag).ok()) {
    ++st.unreadable;
    return st;
  }
  for (int n = 1; n <= *highest; ++n) {
    kite::msgbase::VxIndexRecord r;
    std::string text;
    if (!vx.ReadVxIndex(n, &r).ok() ||
        (r != kite::msgbase::VxIndexRecord() &&
         !vx.ReadVxBody(r.body_offset, r.body_length, &text).ok())) {
      ++st.unreadable;
      continue;
    }
    if (r == kite::msgbase::VxIndexRecord()) continue;  // deleted
    st.messages.emplace_back(r.subject, text);
  }
  return st;
}

// Callers' messages must carry their text, the tosser's (subject "toss ...") theirs.
Count CountMessages(const Stored& st, const std::vector<std::string>& reported,
                    const std::vector<std::string>& all,
                    const std::vector<std::string>& tossed = {}, const Stored& bad = {}) {
  Count c;
  c.unreadable = st.unreadable;
  c.claimed_empty = st.claimed_empty;
  std::map<std::string, int> seen;
  for (const auto& [subject, text] : st.messages) {
    const bool from_tosser = subject.rfind("toss ", 0) == 0;
    if (text.find(from_tosser ? kTossedText : "Saved under kill -9.") == std::string::npos) {
      ++c.unreadable;
      continue;
    }
    ++seen[subject];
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
  std::map<std::string, int> in_bad;
  for (const auto& m : bad.messages) ++in_bad[m.first];
  for (const auto& s : tossed) {
    auto it = seen.find(s);
    if (it == seen.end()) {
      ++(in_bad.count(s) != 0 ? c.tossed_bad : c.tossed_lost);
      continue;
    }
    ++c.tossed_stored;
    if (it->second > 1) c.tossed_doubled += it->second - 1;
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

// A packet from the echo area's link (2:9999/1) to the board (2:9999/99): one echomail message
// for GENERAL per subject.
std::string EchoPacket(const std::vector<std::string>& subjects) {
  kite::util::testing::StringFile f;
  kite::util::PacketWriter w(&f);
  kite::util::PacketHeader h;
  h.orig_zone = h.dest_zone = 2;
  h.orig_net = h.dest_net = 9999;
  h.orig_node = 1;
  h.dest_node = 99;
  (void)w.WriteHeader(h);
  for (const std::string& subject : subjects) {
    kite::util::PackedMessage m;
    m.orig_net = m.dest_net = 9999;
    m.orig_node = 1;
    m.dest_node = 99;
    m.date = "25 Dec 26  10:00:00";
    m.to = "All";
    m.from = "Echo Link";
    m.subject = subject;
    m.text = "AREA:GENERAL\r\x01MSGID: 2:9999/1 " + subject + "\r" + kTossedText + "\r" +
             std::string(300, 'x') + "\rSEEN-BY: 9999/1\r\x01PATH: 9999/1\r";
    (void)w.WriteMessage(m);
  }
  (void)w.Finish();
  return f.data();
}

// What the tosser did during the soak.
struct TossFeed {
  std::vector<std::string> subjects;  // every message put in the inbound
  int runs = 0, failed = 0;           // vxutil IMPORT runs, and those that did not exit 0
  int64_t longest_ms = 0, total_ms = 0;
};

// Packets of `per_packet` messages into the inbound, each tossed by vxutil IMPORT, until `stop`.
TossFeed FeedToss(const std::string& vxutil, const fs::path& board, int per_packet, int64_t stop) {
  TossFeed feed;
  for (int k = 1; NowUs() < stop; ++k) {
    std::vector<std::string> subjects;
    for (int i = 1; i <= per_packet; ++i) {
      subjects.push_back("toss " + std::to_string(k) + "-" + std::to_string(i));
    }
    char name[16];
    std::snprintf(name, sizeof name, "%08X.PKT", 0x50000 + k);
    // Written aside and moved in whole: vxutil never sees half a packet.
    const fs::path aside = board / ("packet.tmp");
    std::ofstream(aside, std::ios::binary | std::ios::trunc) << EchoPacket(subjects);
    std::error_code ec;
    fs::rename(aside, board / "INBOUND" / name, ec);
    if (ec) {
      std::fprintf(stderr, "cannot put a packet in the inbound: %s\n", ec.message().c_str());
      break;
    }
    feed.subjects.insert(feed.subjects.end(), subjects.begin(), subjects.end());
    const VxutilRun run = RunVxutil(vxutil, board, -1);
    ++feed.runs;
    if (run.killed || run.code != 0) ++feed.failed;
    feed.longest_ms = std::max(feed.longest_ms, run.ms);
    feed.total_ms += run.ms;
    // A mailer delivers now and then, not in a loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(0, 1000 - run.ms)));
  }
  // The last packet may have come in after the last run began.
  const VxutilRun last = RunVxutil(vxutil, board, -1);
  ++feed.runs;
  if (last.killed || last.code != 0) ++feed.failed;
  return feed;
}

// The soak: `callers` callers at once, each calling again and again to post a message, for
// `seconds`; no kills. Every message reported saved must be stored once, and no caller may wait
// more than 2 s for the board.
int Soak(const fs::path& board, const std::string& kite3, const std::string& telnetd, int callers,
         int seconds, const std::string& vxutil, int toss_messages) {
  for (int i = 1; i <= callers; ++i) SeedUser(board, "SOAK CALLER" + std::to_string(i), 100);
  // A caller may call again before the front end has seen the last call end: its node is then
  // still busy, and the caller tries again.
  auto started = StartTelnetd(telnetd, board, kite3, callers, 2 * callers);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.status().ToString().c_str());
    return 1;
  }
  Telnetd& t = *started;
  std::mutex mu;
  std::vector<std::string> reported, all;
  Timing timing;
  int calls = 0, refused = 0, busy = 0, save_refused = 0;
  const int64_t stop = NowUs() + int64_t{seconds} * 1'000'000;
  std::vector<std::thread> threads;
  // The front end's log is read all along: a log pipe left full would stop the front end itself.
  std::atomic<bool> done{false};
  std::thread drain([&] {
    while (!done) {
      kite::platform::WaitReadable({t.log->fd()}, 100);
      t.log->ReadAvailable();
    }
  });
  TossFeed feed;
  std::thread tosser;
  if (toss_messages > 0) {
    tosser = std::thread([&] { feed = FeedToss(vxutil, board, toss_messages, stop); });
  }
  for (int i = 1; i <= callers; ++i) {
    threads.emplace_back([&, i] {
      const std::string user = "SOAK CALLER" + std::to_string(i);
      for (int k = 1; NowUs() < stop; ++k) {
        const std::string subject = "soak " + std::to_string(i) + "-" + std::to_string(k);
        Timing mine;
        const Call c = OneCall(t.port, t.pid, user, subject, -1, &mine);
        if (c.turned_away) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          std::lock_guard<std::mutex> g(mu);
          ++busy;
          continue;
        }
        std::lock_guard<std::mutex> g(mu);
        ++calls;
        all.push_back(subject);
        if (c.saved_reported) reported.push_back(subject);
        if (c.save_refused) ++save_refused;
        if (!c.save_sent) ++refused;
        timing.echo_us.insert(timing.echo_us.end(), mine.echo_us.begin(), mine.echo_us.end());
        timing.longest_wait_us = std::max(timing.longest_wait_us, mine.longest_wait_us);
        timing.frozen += mine.frozen;
        for (const auto& [marker, count] : mine.frozen_at) timing.frozen_at[marker] += count;
      }
    });
  }
  for (auto& th : threads) th.join();
  if (tosser.joinable()) tosser.join();
  done = true;
  drain.join();
  const Count n =
      CountMessages(toss_messages > 0 ? ReadVxArea(board) : ReadFidoArea(board / "MSG" / "GENERAL"),
                    reported, all, feed.subjects,
                    toss_messages > 0 ? ReadVxArea(board, "BADMAIL") : Stored{});
  // How the front end ended the calls that were not plain ones.
  t.log->ReadAvailable();
  std::map<std::string, int> ends;
  for (size_t at = 0; at < t.log->pending().size();) {
    size_t eol = t.log->pending().find('\n', at);
    if (eol == std::string::npos) eol = t.log->pending().size();
    const std::string line = t.log->pending().substr(at, eol - at);
    at = eol + 1;
    const size_t how = line.find(": ", 20);
    if (how == std::string::npos || line.find("call ended after") != std::string::npos) continue;
    std::string what = line.substr(how + 2);
    what = what.substr(0, what.find(" after "));
    ++ends[what];
  }
  kill(t.pid, SIGTERM);
  (void)kite::platform::WaitChild(t.pid, 30'000);
  std::sort(timing.echo_us.begin(), timing.echo_us.end());
  auto at = [&](double q) {
    return timing.echo_us.empty()
               ? 0.0
               : timing.echo_us[std::min(timing.echo_us.size() - 1,
                                         static_cast<size_t>(q * timing.echo_us.size()))] /
                     1000.0;
  };
  std::printf(
      "soak: %d callers posting through kite-telnetd (%d nodes) for %d s: %d calls, %d did not "
      "reach Save; %d tries found the caller's last node not yet free\n",
      callers, callers, seconds, calls, refused, busy);
  std::printf(
      "messages: %zu reported saved, %d stored; %d reported but lost, %d stored twice, "
      "%d damaged; %d saves the board refused (\"The message could not be saved.\")\n",
      reported.size(), n.stored, n.lost, n.doubled, n.unreadable, save_refused);
  std::printf(
      "a key's echo: median %.1f ms, p99 %.1f ms, worst %.1f ms (%zu keys); longest wait "
      "for a prompt %.1f ms; waits over 2 s: %d\n",
      at(0.5), at(0.99), timing.echo_us.empty() ? 0.0 : timing.echo_us.back() / 1000.0,
      timing.echo_us.size(), timing.longest_wait_us / 1000.0, timing.frozen);
  if (toss_messages > 0) {
    std::printf(
        "vxutil IMPORT into the same area: %d runs (%d did not exit 0), %zu messages put in, "
        "%d stored, %d in BADMAIL (the area full), %d lost, %d stored twice; a run took %.0f ms "
        "on average, %lld ms at most\n",
        feed.runs, feed.failed, feed.subjects.size(), n.tossed_stored, n.tossed_bad,
        n.tossed_lost, n.tossed_doubled, feed.runs > 0 ? static_cast<double>(feed.total_ms) / feed.runs : 0.0,
        static_cast<long long>(feed.longest_ms));
  }
  for (const auto& [what, count] : ends) std::printf("front end: %d x %s\n", count, what.c_str());
  for (const auto& [marker, count] : timing.frozen_at) {
    std::printf("waits over 2 s before \"%s\": %d\n", marker.c_str(), count);
  }
  const bool ok = n.lost == 0 && n.doubled == 0 && n.unreadable == 0 && timing.frozen == 0 &&
                  at(0.99) < 100.0 && n.tossed_lost == 0 && n.tossed_doubled == 0 &&
                  feed.failed == 0;
  std::error_code ec;
  if (ok) fs::remove_all(board.parent_path(), ec);
  if (!ok) std::printf("board kept at %s\n", board.string().c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A line at a time, so that a run cut short still shows the cases it finished.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  BoardBenchOptions o;
  o.numbers = {{"kills", 100}, {"minutes", 10},     {"callers", 20},
               {"soak-seconds", 1}, {"toss-messages", 0}};
  o.least = 0;
  if (!ParseBoardBenchOptions(argc, argv,
                              "save_kill_bench --kite3 PATH --board DIR [--telnetd PATH] "
                              "[--kills 100] [--minutes 10] [--soak-seconds S --callers 20 "
                              "[--toss-messages N]]",
                              &o)) {
    return 2;
  }
  const int kills = o.numbers["kills"], minutes = o.numbers["minutes"];
  const std::string kite3 = o.kite3, telnetd = o.telnetd;
  const fs::path board = ScratchBoard(o.board, "save_kill", kUser);
  if (board.empty()) return 1;
  // vxutil tosses echomail into the VX base: a soak with the tosser keeps the sample's VX
  // storage, so that callers and tosser write the same area.
  const bool soak = o.numbers["soak-seconds"] > 1;
  if (!soak || o.numbers["toss-messages"] == 0) UseFidoStorage(board);
  const fs::path work = board.parent_path();
  std::error_code ec;
  if (soak) {
    std::error_code self_ec;
    const fs::path self_dir = fs::read_symlink("/proc/self/exe", self_ec).parent_path();
    const std::string vxutil = (self_dir / ".." / "util" / "vxutil").string();
    return Soak(board, kite3, telnetd, std::max(1, o.numbers["callers"]), o.numbers["soak-seconds"],
                vxutil, o.numbers["toss-messages"]);
  }
  auto started = StartTelnetd(telnetd, board, kite3, 1, 1);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.status().ToString().c_str());
    return 1;
  }
  Telnetd& t = *started;
  std::vector<std::string> reported, all;
  const Call first = OneCall(t.port, t.pid, kUser, "first whole save", -1);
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
    const Call c = OneCall(t.port, t.pid, kUser, subject, when(rng));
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
  const Call last = OneCall(t.port, t.pid, kUser, "after the kills", -1);
  all.push_back("after the kills");
  if (last.saved_reported) reported.push_back("after the kills");
  const Count n = CountMessages(ReadFidoArea(board / "MSG" / "GENERAL"), reported, all);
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
