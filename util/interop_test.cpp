// vxutil against real FidoNet software: Debian's crashmail (and crashwrite),
// arc, zip/unzip and binkd, on real files in a temporary directory and on
// loopback only. A test is skipped only when a program it needs is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "msgbase/fido/fido_message.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_file_system.h"
#include "util/testing/interop_test_util.h"
#include "util/testing/util_fixture.h"

namespace kite::util {
namespace {

using namespace testing;

class InteropTest : public InteropFixture {};

// A packet made into a link by whoever could write to the inbound, or kept
// as a link by unzip, is never read through: the private file it points to
// stays out of the echo areas, and the link and the bundle go to BAD with a
// report.
TEST_F(InteropTest, LinksToPrivateFilesAreNeverTossed) {
  REQUIRE_PROGRAMS("zip", "unzip");
  fs::path b = Board("vx", "100/9", "/fido/general GENERAL 100/5\n");
  const fs::path secret = root_ / "private" / "mail.pkt";
  WriteFile(secret, testing::PacketBytes({testing::Echo("GENERAL", "secret", "PRIVATE TEXT")}));
  // A bundle holding a link, as zip --symlinks stores it.
  fs::path pack = root_ / "pack";
  fs::create_directories(pack);
  fs::create_symlink(secret, pack / "0000ABCD.PKT");
  ASSERT_EQ(Program({"sh", "-c",
                     "cd " + pack.string() + " && zip -q -y " +
                         (b / "arc" / "0000FFFC.MO0").string() + " 0000ABCD.PKT"}),
            0);
  ASSERT_TRUE(fs::is_regular_file(b / "arc" / "0000FFFC.MO0"));
  // A loose packet that is a link.
  fs::create_symlink(secret, b / "in" / "0000ABCE.PKT");

  std::string out;
  ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;
  for (const auto& e : fs::recursive_directory_iterator(b / "msg")) {
    if (e.is_regular_file()) {
      EXPECT_EQ(ReadFile(e.path()).find("PRIVATE TEXT"), std::string::npos) << e.path();
    }
  }
  EXPECT_TRUE(fs::is_regular_file(b / "arc" / "BAD" / "0000FFFC.MO0")) << out;
  EXPECT_TRUE(fs::is_symlink(b / "in" / "BAD" / "0000ABCE.PKT")) << out;
  EXPECT_NE(out.find("is a symbolic link or special file"), std::string::npos) << out;
  EXPECT_NE(out.find("not a regular file"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_regular_file(secret));
  EXPECT_TRUE(fs::is_empty(b / "tmp")) << out;
}

TEST_F(InteropTest, CrashmailMailTossesIntoVxAreasAndNetmail) {
  REQUIRE_PROGRAMS("crashmail", "crashwrite", "arc", "timeout");
  fs::path c = Crashmail("ARC");
  const std::string prefs = (c / "crashmail.prefs").string();
  ASSERT_EQ(Program({"crashwrite", "DIR", (c / "src").string(), "FROMNAME", "Crash User",
                     "FROMADDR", "2:100/5", "TONAME", "All", "SUBJECT", "From crash", "AREA",
                     "GENERAL", "ORIGIN", "Crash origin", "TEXT", (c / "text.txt").string()}),
            0);
  ASSERT_EQ(Program({"crashwrite", "DIR", (c / "src").string(), "FROMNAME", "Crash User",
                     "FROMADDR", "2:100/5", "TONAME", "Vx Sysop", "TOADDR", "2:100/9", "SUBJECT",
                     "Netmail to vx", "TEXT", (c / "text.txt").string()}),
            0);
  ASSERT_EQ(
      Program({"crashmail", "SETTINGS", prefs, "TOSSDIR", (c / "src").string(), "NOSECURITY"}), 0);
  std::vector<fs::path> bundles = FlowBundles(c / "outb" / "00640009.flo");
  ASSERT_FALSE(bundles.empty()) << ReadFile(c / "crashmail.log");

  fs::path b = Board("vx", "100/9", "/fido/general GENERAL 100/5\n/fido/tech TECH 100/5\n");
  // A loose packet straight from crashwrite, for an area crashmail does not carry.
  fs::path loose = root_ / "loose";
  fs::create_directories(loose);
  ASSERT_EQ(Program({"crashwrite", "DIR", loose.string(), "FROMNAME", "Writer", "FROMADDR",
                     "2:100/5", "TONAME", "All", "SUBJECT", "Tech talk", "AREA", "TECH", "TEXT",
                     (c / "text.txt").string()}),
            0);
  auto deliver = [&] {
    for (const auto& bundle : bundles) fs::copy_file(bundle, b / "arc" / bundle.filename());
    for (const auto& pkt : Files(loose, ".pkt")) fs::copy_file(pkt, b / "in" / pkt.filename());
  };
  deliver();
  std::string out;
  ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;

  ASSERT_EQ(VxHighest(b, "GENERAL"), 1) << out;
  auto [rec, text] = VxMessage(b, "GENERAL", 1);
  EXPECT_EQ(rec.from, "Crash User");
  EXPECT_EQ(rec.to, "All");
  EXPECT_EQ(rec.subject, "From crash");
  EXPECT_NE(text.find("AREA:GENERAL\r"), std::string::npos) << text;
  EXPECT_NE(text.find("Hello from crashmail land\rsecond line\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\x01SEEN-BY: 100/5 7 9\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\x01PATH: 100/5 9\r"), std::string::npos) << text;
  EXPECT_EQ(VxHighest(b, "TECH"), 1);
  EXPECT_EQ(VxMessage(b, "TECH", 1).first.subject, "Tech talk");

  platform::LinuxFileSystem lfs;
  auto nets = Files(b / "net", ".msg");
  ASSERT_EQ(nets.size(), 1u) << out;
  msgbase::MessageHeader h;
  ASSERT_TRUE(msgbase::ReadFidoHeader(lfs, nets[0].string(), &h).ok());
  EXPECT_EQ(h.subject, "Netmail to vx");
  EXPECT_EQ(h.to, "Vx Sysop");
  EXPECT_EQ(h.orig_net, 100);
  EXPECT_EQ(h.orig_node, 5);
  EXPECT_EQ(h.dest_node, 9);
  EXPECT_NE(FidoText(nets[0]).find("Hello from crashmail land\r"), std::string::npos);
  EXPECT_TRUE(Files(b / "arc").empty());
  EXPECT_TRUE(Files(b / "in").empty());

  // None of it goes back to 2:100/5, where it came from.
  ASSERT_EQ(Vxutil(b, {"EXPORT"}, &out), 0) << out;
  EXPECT_FALSE(fs::exists(b / "out" / "00640005.FLO")) << out;
  EXPECT_NE(VxMessage(b, "TECH", 1).second.find("\x01SEEN-BY: 100/5 9\r"), std::string::npos);

  // The same mail once more: nothing new is stored.
  deliver();
  ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;
  EXPECT_EQ(VxHighest(b, "GENERAL"), 1) << out;
  EXPECT_EQ(VxHighest(b, "TECH"), 1);
  EXPECT_EQ(Files(b / "net", ".msg").size(), 1u);
}

TEST_F(InteropTest, CrashmailTossesWhatWeExport) {
  REQUIRE_PROGRAMS("crashmail", "arc", "zip", "unzip", "timeout");
  for (const std::string packer : {"ARC", "ZIP"}) {
    SCOPED_TRACE(packer);
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::path c = Crashmail(packer);
    fs::path b =
        Board("vx", "100/9", "/fido/general GENERAL 100/5\n", "-ARCHIVER " + packer + "\n");
    VxPost(b, "GENERAL", "Hello crashmail",
           "Hello from Kite\r\r--- Kite-3\r * Origin: Interop board (2:100/9)\r");
    // Mail that came from crashmail's side must not go back there.
    VxPost(b, "GENERAL", "Came from 100/5",
           "AREA:GENERAL\rfrom there\r\x01SEEN-BY: 100/5 9\r\x01PATH: 100/5 9\r");
    std::string out;
    ASSERT_EQ(Vxutil(b, {"EXPORT"}, &out), 0) << out;
    std::vector<fs::path> bundles = FlowBundles(b / "out" / "00640005.FLO");
    ASSERT_EQ(bundles.size(), 1u) << out;
    fs::copy_file(bundles[0], c / "inb" / bundles[0].filename());
    ASSERT_EQ(Program({"crashmail", "SETTINGS", (c / "crashmail.prefs").string(), "TOSS"}), 0);

    auto got = Files(c / "msg/GENERAL", ".msg");
    std::string log = ReadFile(c / "crashmail.log");
    ASSERT_EQ(got.size(), 1u) << log << out;
    EXPECT_TRUE(Files(c / "msg/BAD", ".msg").empty()) << log;
    EXPECT_TRUE(Files(c / "msg/NETMAIL", ".msg").empty()) << log;
    std::string text = FidoText(got[0]);
    EXPECT_NE(text.find("Hello from Kite\r"), std::string::npos) << text;
    // Plain SEEN-BY before the ^A PATH, as crashmail stores what it read.
    EXPECT_TRUE(
        text.ends_with(" * Origin: Interop board (2:100/9)\rSEEN-BY: 100/5 7 9\r"
                       "\x01PATH: 100/9 5\r"))
        << text;
    EXPECT_EQ(text.find("AREA:"), std::string::npos) << text;
    // crashmail passes it on to 2:100/7 only: it saw that we have it.
    EXPECT_TRUE(fs::exists(c / "outb" / "00640007.flo")) << log;
    EXPECT_FALSE(fs::exists(c / "outb" / "00640009.flo")) << log;
  }
}

TEST_F(InteropTest, NetmailTwoHopsAwayGoesThroughTheUplinkAndTheReplyComesBack) {
  REQUIRE_PROGRAMS("crashmail", "crashwrite", "arc", "timeout");
  fs::path c = Crashmail("ARC");
  // We are 2:100/9 with crashmail's 2:100/5 as uplink; 2:100/7 is a link of
  // crashmail's only.
  fs::path b = Board("vx", "2:100/9", "/fido/general GENERAL 2:100/5\n", "-UPLINK 2:100/5\n");
  platform::LinuxFileSystem lfs;
  msgbase::MessageHeader h;
  h.from = "Kite Sysop";
  h.to = "Far Sysop";
  h.subject = "Two hops";
  h.date = "25 Dec 26  06:00:00";
  h.orig_net = 100;
  h.orig_node = 9;
  h.dest_net = 100;
  h.dest_node = 7;
  h.attribute = msgbase::attr::kLocal | msgbase::attr::kPrivate;
  const std::string body = "Hello over two hops\r";
  ASSERT_TRUE(msgbase::WriteNewFidoMessage(lfs, (b / "net").string(), h, &body).ok());
  std::string out;
  ASSERT_EQ(Vxutil(b, {"NETMAIL"}, &out), 0) << out;
  std::vector<fs::path> sent = FlowBundles(b / "out" / "00640005.FLO");
  ASSERT_EQ(sent.size(), 1u) << out;
  fs::copy_file(sent[0], c / "inb" / sent[0].filename());
  ASSERT_EQ(Program({"crashmail", "SETTINGS", (c / "crashmail.prefs").string(), "TOSS"}), 0);
  std::string log = ReadFile(c / "crashmail.log");
  // crashmail passes it on to 2:100/7 in its bundle; unpack and read the packet.
  std::vector<fs::path> onward = FlowBundles(c / "outb" / "00640007.flo");
  ASSERT_EQ(onward.size(), 1u) << log;
  fs::path unpacked = root_ / "unpacked";
  fs::create_directories(unpacked);
  fs::copy_file(onward[0], unpacked / "b.arc");
  ASSERT_EQ(Program({"sh", "-c", "cd " + unpacked.string() + " && arc xo b.arc >/dev/null"}), 0);
  std::vector<fs::path> pkts = Files(unpacked, ".pkt");
  ASSERT_EQ(pkts.size(), 1u);
  std::string pkt = ReadFile(pkts[0]);
  EXPECT_NE(pkt.find("\x01INTL 2:100/7 2:100/9\r"), std::string::npos) << pkt;
  EXPECT_NE(pkt.find("\x01MSGID: 2:100/9 "), std::string::npos) << pkt;
  EXPECT_NE(pkt.find("Hello over two hops\r"), std::string::npos) << pkt;
  EXPECT_NE(pkt.find("\x01Via 2:100/9 @"), std::string::npos) << pkt;

  // The answer from 2:100/7 comes back through crashmail into our netmail directory.
  ASSERT_EQ(Program({"crashwrite", "DIR", (c / "src").string(), "FROMNAME", "Far Sysop",
                     "FROMADDR", "2:100/7", "TONAME", "Kite Sysop", "TOADDR", "2:100/9",
                     "SUBJECT", "Re: Two hops", "TEXT", (c / "text.txt").string()}),
            0);
  ASSERT_EQ(
      Program({"crashmail", "SETTINGS", (c / "crashmail.prefs").string(), "TOSSDIR",
               (c / "src").string(), "NOSECURITY"}),
      0);
  for (const auto& bundle : FlowBundles(c / "outb" / "00640009.flo"))
    fs::copy_file(bundle, b / "arc" / bundle.filename());
  ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;
  bool answered = false;
  for (const auto& f : Files(b / "net", ".msg")) {
    msgbase::MessageHeader r;
    ASSERT_TRUE(msgbase::ReadFidoHeader(lfs, f.string(), &r).ok());
    if (r.subject == "Re: Two hops") {
      answered = true;
      EXPECT_EQ(r.orig_node, 7);
      EXPECT_EQ(r.dest_node, 9);
    }
  }
  EXPECT_TRUE(answered) << out << ReadFile(c / "crashmail.log");
  // It is ours: a NETMAIL run leaves it where it is.
  ASSERT_EQ(Vxutil(b, {"NETMAIL"}, &out), 0) << out;
  EXPECT_NE(out.find("No netmail to send."), std::string::npos) << out;
}

// We are the point 2:100/9.4 of crashmail's 2:100/9: crashmail reads our
// type-2+ packet as coming from the point, and takes the file-attach netmail
// with the attached file's bare name, the file named in the boss's flow file;
// a link posing as an attached file is refused.
TEST_F(InteropTest, CrashmailAsOurBossTakesAPointsNetmailAndItsAttachedFile) {
  REQUIRE_PROGRAMS("crashmail");
  // The point as a node of crashmail's (the helper's routing lines take nodes only).
  fs::path c = CrashmailSystem("boss", "2:100/9", {}, {}, "NODE 2:100/9.4 \"\" \"\"\n");
  fs::path files = root_ / "files";
  fs::create_directories(files);
  WriteFile(files / "report.txt", "the report\n");
  fs::create_symlink("/etc/passwd", files / "passwd.txt");
  fs::path b = Board("vx", "2:100/9.4", "/fido/general GENERAL 2:100/9\n",
                     "-UPLINK 2:100/9\n-ATTACHPATH " + files.string() + "\n");
  platform::LinuxFileSystem lfs;
  auto write = [&](const std::string& subject) {
    msgbase::MessageHeader h;
    h.from = "Point Sysop";
    h.to = "Boss Sysop";
    h.subject = subject;
    h.date = "25 Dec 26  06:00:00";
    h.orig_net = 100;
    h.orig_node = 9;
    h.dest_net = 100;
    h.dest_node = 9;
    h.attribute = msgbase::attr::kLocal | msgbase::attr::kFileAttached;
    const std::string body = "\x01INTL 2:100/9 2:100/9\r\x01" "FMPT 4\r\x01" "FLAGS KFS\rHere it is\r";
    ASSERT_TRUE(msgbase::WriteNewFidoMessage(lfs, (b / "net").string(), h, &body).ok());
  };
  write((files / "report.txt").string());
  write((files / "passwd.txt").string());
  std::string out;
  EXPECT_EQ(Vxutil(b, {"NETMAIL"}, &out), 1) << out;
  EXPECT_NE(out.find("File attach of netmail 2 refused: " + (files / "passwd.txt").string() +
                     " is not a regular file; left in place."),
            std::string::npos)
      << out;
  const fs::path flow = b / "out" / "00640009.FLO";
  std::vector<fs::path> sent = FlowBundles(flow);
  ASSERT_EQ(sent.size(), 2u) << ReadFile(flow) << out;
  EXPECT_NE(ReadFile(flow).find("\n^" + (files / "report.txt").string() + "\n"), std::string::npos)
      << ReadFile(flow);
  fs::copy_file(sent[0], c / "inb" / sent[0].filename());
  RunCrashmail(c, {"TOSS"});
  const std::string log = ReadFile(c / "crashmail.log");
  EXPECT_NE(log.find(" from 2:100/9.4 "), std::string::npos) << log;
  auto got = Files(c / "msg/NETMAIL", ".msg");
  ASSERT_EQ(got.size(), 1u) << log;
  msgbase::MessageHeader r;
  ASSERT_TRUE(msgbase::ReadFidoHeader(lfs, got[0].string(), &r).ok());
  EXPECT_EQ(r.subject, "report.txt");
  EXPECT_TRUE(r.attribute & msgbase::attr::kFileAttached) << r.attribute;
}

// Ends a daemon we started, by the pid it wrote, whatever way the test leaves.
class PidFileGuard {
 public:
  PidFileGuard(InteropFixture* t, fs::path pid_file) : t_(t), pid_file_(std::move(pid_file)) {}
  ~PidFileGuard() { Stop(); }
  void Stop() {
    if (!fs::exists(pid_file_)) return;
    std::string pid = ReadFile(pid_file_);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (!pid.empty()) t_->Program({"kill", pid}, 5);
    std::error_code ec;
    fs::remove(pid_file_, ec);
  }

 private:
  InteropFixture* t_;
  fs::path pid_file_;
};

TEST_F(InteropTest, BinkdCarriesOurBundleToAnotherBoard) {
  REQUIRE_PROGRAMS("binkd", "arc", "timeout", "kill");
  auto binkd_cfg = [&](const std::string& who, const std::string& own, int port,
                       const std::string& peer, int peer_port) {
    fs::path d = root_ / ("binkd_" + who);
    for (const char* s : {"out", "in", "tmp"}) fs::create_directories(d / s);
    std::string cfg;
    cfg += "domain fidonet " + (d / "out").string() + " 2\n";
    cfg += "address 2:" + own + "@fidonet\n";
    cfg += "sysname \"" + who + "\"\nsysop \"" + who + "\"\nlocation \"loopback\"\n";
    cfg += "nodeinfo 115200,TCP,BINKP\n";
    cfg += "iport " + std::to_string(port) + "\n";
    cfg += "inbound " + (d / "in").string() + "\n";
    cfg += "inbound-nonsecure " + (d / "in").string() + "\n";
    cfg += "temp-inbound " + (d / "tmp").string() + "\n";
    cfg += "log " + (d / "binkd.log").string() + "\nloglevel 4\nconlog 0\n";
    cfg += "pid-file " + (d / "binkd.pid").string() + "\n";
    cfg += "try 1\n";
    cfg += "node 2:" + peer + "@fidonet 127.0.0.1:" + std::to_string(peer_port) + " -\n";
    WriteFile(d / "binkd.cfg", cfg);
    return d;
  };
  const fs::path a = root_ / "binkd_a";
  const fs::path bb = root_ / "binkd_b";

  // Board A exports into binkd A's outbound; board B tosses binkd B's inbound.
  fs::create_directories(a / "out");
  fs::path board_a = Board("board_a", "100/9", "/fido/general GENERAL 100/5\n",
                           "-OUTBOUND " + (a / "out").string() + "\n");
  fs::path board_b = root_ / "board_b";
  fs::create_directories(board_b / "msg");
  fs::create_directories(board_b / "tmp");
  WriteFile(board_b / "AREAS.BBS",
            "Board B\n-INARCMAILPATH " + (bb / "in").string() + "\n-INPACKETPATH " +
                (bb / "in").string() + "\n-TEMPPATH " + (board_b / "tmp").string() +
                "\n-MESSAGEPATH " + (board_b / "msg").string() + "\n-NETMAIL " +
                (board_b / "net").string() + "\n-NODE 100/5\n/fido/general GENERAL 100/9\n");
  VxPost(board_a, "GENERAL", "Over binkp", "Carried by binkd\r");
  std::string out;
  ASSERT_EQ(Vxutil(board_a, {"EXPORT"}, &out), 0) << out;
  std::vector<fs::path> bundles = FlowBundles(a / "out" / "00640005.FLO");
  ASSERT_EQ(bundles.size(), 1u) << out;
  ASSERT_TRUE(fs::exists(bundles[0]));

  // binkd B listens (it daemonizes and writes its pid file); binkd A polls it. A
  // port somebody else holds makes a round fail; then new ports are tried.
  std::mt19937 rng(std::random_device{}());
  platform::LinuxClock clock;
  for (int round = 0; round < 3 && Files(bb / "in").empty(); ++round) {
    const int port_a = 20000 + static_cast<int>(rng() % 20000);
    binkd_cfg("a", "100/9", port_a, "100/5", port_a + 1);
    binkd_cfg("b", "100/5", port_a + 1, "100/9", port_a);
    PidFileGuard server(this, bb / "binkd.pid");
    ASSERT_EQ(Program({"binkd", "-D", "-s", (bb / "binkd.cfg").string()}, 10), 0);
    int64_t deadline = clock.MonotonicMs() + 5000;
    while (!fs::exists(bb / "binkd.pid") && clock.MonotonicMs() < deadline) clock.SleepMs(50);
    for (int poll = 0; poll < 3 && Files(bb / "in").empty(); ++poll) {
      Program({"binkd", "-p", "-P", "2:100/5", (a / "binkd.cfg").string()}, 30);
      if (Files(bb / "in").empty()) clock.SleepMs(200);
    }
  }
  ASSERT_FALSE(Files(bb / "in").empty()) << ReadFile(a / "binkd.log") << ReadFile(bb / "binkd.log");
  // "^" in the flow file: binkd deleted the bundle once it was sent.
  EXPECT_FALSE(fs::exists(bundles[0]));

  ASSERT_EQ(Vxutil(board_b, {"IMPORT"}, &out), 0) << out;
  ASSERT_EQ(VxHighest(board_b, "GENERAL"), 1) << out;
  auto [rec, text] = VxMessage(board_b, "GENERAL", 1);
  EXPECT_EQ(rec.subject, "Over binkp");
  EXPECT_NE(text.find("Carried by binkd\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\x01SEEN-BY: 100/5 9\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\x01PATH: 100/9 5\r"), std::string::npos) << text;
  EXPECT_TRUE(Files(bb / "in").empty());
}

}  // namespace
}  // namespace kite::util
