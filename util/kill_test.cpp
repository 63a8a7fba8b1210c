// vxutil killed (SIGKILL, through coreutils' timeout) at random moments while it
// packs and tosses a few thousand messages, then run again normally: no message
// is lost, none is stored twice, and every index reads back whole. Runs the
// real program from the build directory; skipped when it or timeout is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "msgbase/fido/fido_message.h"
#include "msgbase/util/dates.h"
#include "msgbase/vx/vx_base.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_file_system.h"
#include "util/packet.h"
#include "util/testing/util_fixture.h"

namespace kite::util {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 50;

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KITE_BUILD_DIR");
    if (!build) GTEST_SKIP() << "KITE_BUILD_DIR is not set (ctest sets it)";
    vxutil_ = fs::path(build) / "util" / "vxutil";
    if (!fs::exists(vxutil_)) GTEST_SKIP() << vxutil_ << " is not built";
    if (std::system("command -v timeout >/dev/null 2>&1") != 0) GTEST_SKIP() << "no timeout";
    // KITE_KILL_SEED replays a run that failed.
    const char* seed = std::getenv("KITE_KILL_SEED");
    seed_ = seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
    rng_.seed(seed_);
    dir_ = fs::temp_directory_path() / ("kite_kill_" + std::to_string(seed_));
    fs::remove_all(dir_);
    for (const char* d : {"in", "arc", "tmp", "out", "net", "msg"}) fs::create_directories(dir_ / d);
    std::ofstream(dir_ / "AREAS.BBS")
        << "Kill board\n-INPACKETPATH " << (dir_ / "in").string() << "\n-INARCMAILPATH "
        << (dir_ / "arc").string() << "\n-TEMPPATH " << (dir_ / "tmp").string()
        << "\n-OUTPACKETPATH " << (dir_ / "out").string() << "\n-NETMAIL "
        << (dir_ / "net").string() << "\n-MESSAGEPATH " << (dir_ / "msg").string()
        << "\n-NODE 2:100/9\n/fido/general GENERAL 2:100/5\n";
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Runs vxutil in the board; killed after `kill_ms` when that is >= 0.
  int Vxutil(const std::string& args, int kill_ms = -1) {
    std::string cmd = "cd '" + dir_.string() + "' && ";
    if (kill_ms >= 0) cmd += "timeout -s KILL " + std::to_string(kill_ms / 1000.0) + " ";
    cmd += "'" + vxutil_.string() + "' " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }

  // Subject -> how many live messages of the area carry it. Fails the test on
  // a record whose text lies outside the body file.
  std::map<std::string, int> Live(const std::string& tag) {
    platform::LinuxFileSystem lfs;
    msgbase::VxBase vx(lfs);
    vx.SetMessageBasePath((dir_ / "msg").string() + "/");
    std::map<std::string, int> live;
    auto top = vx.HighestVxMessage(tag);
    EXPECT_TRUE(top.ok());
    if (!top.ok()) return live;
    uint64_t body_size = fs::file_size(dir_ / "msg" / (tag + ".BDY"));
    EXPECT_EQ(fs::file_size(dir_ / "msg" / (tag + ".IDX")) % msgbase::kVxIndexRecordSize, 0u);
    for (int32_t n = 1; n <= *top; ++n) {
      msgbase::VxIndexRecord r;
      EXPECT_TRUE(vx.ReadVxIndex(n, &r).ok());
      if (r.IsDeleted()) continue;
      EXPECT_LE(static_cast<uint64_t>(r.body_offset) + r.body_length, body_size) << n;
      std::string text;
      EXPECT_TRUE(vx.ReadVxBody(r.body_offset, r.body_length, &text).ok());
      // Every text names its own subject: a record pointing at another text shows.
      EXPECT_NE(text.find("Body of " + r.subject + "\r"), std::string::npos) << n << " " << text;
      ++live[r.subject];
    }
    return live;
  }

  std::string PacketOf(int first, int count) {
    // Dated today, so that no pack takes them for old.
    platform::LinuxClock clock;
    std::string today = msgbase::FidoDateString(clock.Now());
    today.resize(today.find('\0') == std::string::npos ? today.size() : today.find('\0'));
    std::vector<PackedMessage> msgs;
    for (int i = first; i < first + count; ++i) {
      const std::string subject = "M" + std::to_string(i);
      msgs.push_back(testing::Echo("GENERAL", subject,
                                   "\x01MSGID: 2:100/5 " + std::to_string(i) + "\rBody of " +
                                       subject + "\r" + std::string(200 + i % 700, 'x'),
                                   "Writer"));
      msgs.back().date = today;
    }
    return testing::PacketBytes(msgs);
  }

  // timeout's status when it had to kill: 128 + SIGKILL.
  static bool Killed(int system_status) { return system_status >> 8 == 137; }
  int RandomMs(int max_ms) { return std::uniform_int_distribution<int>(0, max_ms)(rng_); }
  int64_t Ms(const std::function<void()>& fn) {
    platform::LinuxClock clock;
    const int64_t start = clock.MonotonicMs();
    fn();
    return clock.MonotonicMs() - start;
  }

  fs::path vxutil_, dir_;
  unsigned seed_ = 0;
  std::mt19937 rng_;
};

TEST_F(KillTest, ImportKilledAtRandomStoresEveryMessageOnce) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  constexpr int kPerPacket = 80;
  int sent = 0, kills = 0;
  int64_t full_ms = 20;
  for (int round = 0; kills < kKills && round < 4 * kKills; ++round) {
    std::ofstream(dir_ / "in" / ("R" + std::to_string(round) + ".PKT"), std::ios::binary)
        << PacketOf(sent + 1, kPerPacket);
    sent += kPerPacket;
    if (Killed(Vxutil("IMPORT", RandomMs(static_cast<int>(full_ms))))) ++kills;
    // The normal run after the kill.
    int64_t ms = Ms([&] { ASSERT_EQ(Vxutil("IMPORT"), 0); });
    full_ms = std::max<int64_t>(ms, 5);
    ASSERT_TRUE(fs::is_empty(dir_ / "in")) << round;
  }
  // Runs that ended before their moment came do not count.
  EXPECT_EQ(kills, kKills);
  std::map<std::string, int> live = Live("GENERAL");
  EXPECT_EQ(live.size(), static_cast<size_t>(sent));
  for (const auto& [subject, n] : live) EXPECT_EQ(n, 1) << subject << " stored " << n << " times";
}

TEST_F(KillTest, PackKilledAtRandomLeavesTheOldAreaOrThePackedOne) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  std::ofstream(dir_ / "in" / "ALL.PKT", std::ios::binary) << PacketOf(1, 3000);
  ASSERT_EQ(Vxutil("IMPORT"), 0);
  std::map<std::string, int> expected = Live("GENERAL");
  ASSERT_EQ(expected.size(), 3000u);
  int next_delete = 1, kills = 0;
  int64_t full_ms = 20;
  for (int round = 0; kills < kKills && round < 4 * kKills; ++round) {
    // A few deletions each round, so that every pack has work to do.
    for (int k = 0; k < 3; ++k, next_delete += 7) {
      platform::LinuxFileSystem lfs;
      msgbase::VxBase vx(lfs);
      vx.SetMessageBasePath((dir_ / "msg").string() + "/");
      msgbase::MessageHeader h;
      ASSERT_TRUE(vx.ReadMessageHeader("GENERAL", 1 + next_delete % 2000, &h).ok());
      if (h.IsDeleted()) continue;
      ASSERT_TRUE(vx.DeleteMessage("GENERAL", 1 + next_delete % 2000).ok());
      expected.erase(h.subject);
    }
    if (Killed(Vxutil("PACK GENERAL", RandomMs(static_cast<int>(full_ms))))) ++kills;
    // Whatever moment it died at, the area holds exactly the live messages.
    ASSERT_EQ(Live("GENERAL"), expected) << round;
    int64_t ms = Ms([&] { ASSERT_EQ(Vxutil("PACK GENERAL"), 0); });
    full_ms = std::max<int64_t>(ms, 5);
    ASSERT_EQ(Live("GENERAL"), expected) << round;
  }
  EXPECT_EQ(kills, kKills);
  for (const auto& e : fs::directory_iterator(dir_ / "msg")) {
    const std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext != ".PKI" && ext != ".PKB" && ext != ".PKD") << e.path();
  }
}

TEST_F(KillTest, ExportKilledAtRandomSendsEveryMessage) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  // ARC bundles, or ZIP on odd seeds: each archiver's way of replacing its
  // archive meets the kills in turn.
  const bool zip = seed_ % 2 == 1;
  const char* needs = zip ? "command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1"
                          : "command -v arc >/dev/null 2>&1";
  if (std::system(needs) != 0) GTEST_SKIP() << (zip ? "no zip" : "no arc");
  if (zip) std::ofstream(dir_ / "AREAS.BBS", std::ios::app) << "-ARCHIVER ZIP\n";
  platform::LinuxFileSystem lfs;
  msgbase::VxBase vx(lfs);
  vx.SetMessageBasePath((dir_ / "msg").string() + "/");
  int posted = 0, kills = 0;
  int64_t full_ms = 20;
  for (int round = 0; kills < kKills && round < 4 * kKills; ++round) {
    for (int k = 0; k < 40; ++k) {
      msgbase::MessageHeader h;
      h.from = "Local";
      h.to = "All";
      h.subject = "M" + std::to_string(++posted);
      h.date = "01 Jan 26  06:00:00";  // export does not look at the age
      const std::string text = "Body of " + h.subject + "\r" + std::string(300, 'y') + "\r";
      ASSERT_TRUE(vx.WriteNewMessage("GENERAL", h, &text).ok());
    }
    vx.ResetVxArea();
    if (Killed(Vxutil("EXPORT", RandomMs(static_cast<int>(full_ms))))) ++kills;
    int64_t ms = Ms([&] { ASSERT_EQ(Vxutil("EXPORT"), 0); });
    full_ms = std::max<int64_t>(ms, 5);
  }
  EXPECT_EQ(kills, kKills);
  // Every message went into a packet for 100/5: the files its flow file names
  // (bundles, or a packet sent loose) hold every subject once.
  fs::path unpacked = dir_ / "unpacked";
  fs::create_directories(unpacked);
  std::ifstream flo(dir_ / "out" / "00640005.FLO");
  std::string line;
  int files = 0;
  while (std::getline(flo, line)) {
    if (line.empty() || line[0] != '^') continue;
    fs::path f = line.substr(1);
    if (!fs::exists(f)) continue;
    fs::path b = unpacked / std::to_string(++files);
    fs::create_directories(b);
    if (f.extension() == ".PKT") {
      fs::copy_file(f, b / f.filename());
    } else {
      fs::copy_file(f, b / "x.bundle");
      const std::string unpack = zip ? "unzip -o -qq x.bundle" : "arc xo x.bundle";
      ASSERT_EQ(std::system(("cd '" + b.string() + "' && " + unpack + " >/dev/null 2>&1").c_str()),
                0);
    }
  }
  EXPECT_GT(files, 0);
  std::map<std::string, int> sent;
  for (const auto& e : fs::recursive_directory_iterator(unpacked)) {
    std::string ext = e.path().extension().string();
    if (ext != ".PKT" && ext != ".pkt") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    PacketHeader ph;
    for (const PackedMessage& m : testing::ReadPacket(bytes, &ph)) ++sent[m.subject];
  }
  EXPECT_EQ(sent.size(), static_cast<size_t>(posted));
  for (const auto& [subject, n] : sent) EXPECT_EQ(n, 1) << subject << " sent " << n << " times";
  // Nothing half made is left for the mailer to find, and no work file stays.
  for (const auto& e : fs::directory_iterator(dir_ / "out")) {
    if (e.is_directory()) {
      EXPECT_TRUE(fs::is_empty(e.path())) << e.path();
    } else {
      EXPECT_NE(e.path().extension(), ".PKT") << e.path();
    }
  }
  for (const auto& e : fs::directory_iterator(dir_ / "msg")) {
    const std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext != ".EXP" && ext != ".EXS") << e.path();
  }
  // Every index reads whole, every text where its record says.
  EXPECT_EQ(Live("GENERAL").size(), static_cast<size_t>(posted));
}

// NETMAIL killed at random moments while it packs netmail for several links,
// the uplink and a point of ours, now and then with one link's mailer in
// session (its .BSY there), then run again normally: every netmail is in
// exactly one packet that a flow file names, every local one is marked sent
// (removed with kill/sent), every forwarded one removed, and no packet sits in
// the outbound that no flow file names.
TEST_F(KillTest, NetmailKilledAtRandomSendsEveryNetmailOnce) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  std::ofstream(dir_ / "AREAS.BBS", std::ios::app)
      << "-UPLINK 2:100/1\n/fido/tech TECH 2:100/6 2:100/7\n";
  platform::LinuxFileSystem lfs;
  const std::string net = (dir_ / "net").string();
  const fs::path busy = dir_ / "out" / "00640006.BSY";
  using namespace msgbase::attr;
  struct Written {
    bool stays;  // marked sent, not removed
  };
  std::map<std::string, Written> written;  // subject -> what becomes of it
  int kills = 0, busy_rounds = 0;
  int64_t full_ms = 20;
  for (int round = 0; kills < kKills && round < 4 * kKills; ++round) {
    for (int k = 0; k < 8; ++k) {
      const int i = static_cast<int>(written.size()) + 1;
      msgbase::MessageHeader h;
      h.from = "Sysop";
      h.to = "Someone";
      h.subject = "N" + std::to_string(i);
      h.date = "25 Dec 26  06:00:00";
      // 100/5, 100/6, 100/7 are links, 300/x goes through the uplink; a point of ours.
      static const uint16_t kNodes[][2] = {{100, 5}, {100, 6}, {100, 7}, {300, 1}, {100, 9}};
      const auto& d = kNodes[i % 5];
      h.dest_net = static_cast<int16_t>(d[0]);
      h.dest_node = static_cast<int16_t>(d[1]);
      h.orig_net = 100;
      h.orig_node = 9;
      std::string text = "\x01INTL 2:" + std::to_string(d[0]) + "/" + std::to_string(d[1]) +
                         " 2:100/9\r";
      if (d[1] == 9) text += "\x01TOPT 1\r";
      text += "Netmail " + h.subject + "\r" + std::string(100 + i % 300, 'n') + "\r";
      bool stays = true;
      switch (i % 7) {
        case 0:  // passing through: forwarded, then removed
          h.orig_node = 5;
          h.attribute = 0;
          stays = false;
          break;
        case 1:
          h.attribute = kLocal | kKillSent;
          stays = false;
          break;
        case 2:
          h.attribute = kLocal | kCrash;
          break;
        default:
          h.attribute = kLocal | kPrivate;
      }
      ASSERT_TRUE(msgbase::WriteNewFidoMessage(lfs, net, h, &text).ok());
      written[h.subject] = {stays};
    }
    const bool with_busy = round % 5 == 4;
    uintmax_t flow_before = 0;
    if (with_busy) {
      ++busy_rounds;
      std::ofstream(busy) << "binkd\n";
      if (fs::exists(dir_ / "out" / "00640006.FLO")) flow_before = fs::file_size(dir_ / "out" / "00640006.FLO");
    }
    if (Killed(Vxutil("NETMAIL", RandomMs(static_cast<int>(full_ms))))) ++kills;
    if (with_busy) {
      // Nothing was added to the flow file of the node in session.
      const fs::path flo = dir_ / "out" / "00640006.FLO";
      EXPECT_EQ(fs::exists(flo) ? fs::file_size(flo) : 0, flow_before) << round;
      fs::remove(busy);
    }
    int64_t ms = Ms([&] { ASSERT_EQ(Vxutil("NETMAIL"), 0); });
    full_ms = std::max<int64_t>(ms, 5);
  }
  EXPECT_EQ(kills, kKills);
  EXPECT_GT(busy_rounds, 0);
  // Every flow file, a point's too: the packets it names, read back.
  std::map<std::string, int> sent;
  std::set<std::string> named;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "out")) {
    const std::string ext = e.path().extension().string();
    if (ext.size() != 4 || ext.substr(2) != "LO") continue;
    std::ifstream flo(e.path());
    std::string line;
    while (std::getline(flo, line)) {
      if (line.empty() || line[0] != '^') continue;
      const fs::path f = line.substr(1);
      EXPECT_TRUE(named.insert(f.filename().string()).second) << f << " named twice";
      std::ifstream in(f, std::ios::binary);
      ASSERT_TRUE(in) << f;
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      PacketHeader ph;
      for (const PackedMessage& m : testing::ReadPacket(bytes, &ph)) ++sent[m.subject];
    }
  }
  for (const auto& e : fs::directory_iterator(dir_ / "out")) {
    if (e.path().extension() == ".PKT") {
      EXPECT_TRUE(named.count(e.path().filename().string())) << e.path() << " named by no flow file";
    }
  }
  EXPECT_EQ(sent.size(), written.size());
  for (const auto& [subject, n] : sent) EXPECT_EQ(n, 1) << subject << " sent " << n << " times";
  // What stays in the netmail folder: the local messages, each marked sent.
  std::map<std::string, uint16_t> left;
  for (const auto& e : fs::directory_iterator(dir_ / "net")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".MSG" && ext != ".msg") continue;
    msgbase::MessageHeader h;
    ASSERT_TRUE(msgbase::ReadFidoHeader(lfs, e.path().string(), &h).ok());
    if (!h.IsDeleted()) left[h.subject] = h.attribute;
  }
  for (const auto& [subject, w] : written) {
    SCOPED_TRACE(subject);
    if (!w.stays) {
      EXPECT_EQ(left.count(subject), 0u) << "not removed";
    } else {
      ASSERT_EQ(left.count(subject), 1u);
      EXPECT_TRUE(left[subject] & kSent);
    }
  }
  const auto once = std::count_if(sent.begin(), sent.end(), [](const auto& s) { return s.second == 1; });
  std::cout << "NETMAIL killed " << kills << " times over " << written.size() << " netmails ("
            << busy_rounds << " rounds with a node in session): " << sent.size()
            << " in a named packet, " << once << " of them once.\n";
}

}  // namespace
}  // namespace kite::util
