/*
 * Checks the NETMAIL verb from address parsing up to whole runs over an in-memory file system. The
 * first tests call AddressesOf, RouteFor and NetmailWireText directly; the later ones write .MSG
 * files into C:\NET, run the verb, then follow the flow file to the packet and read that back. The
 * state shared between runs is the fixture's file system, so a second Run in a test sees what the
 * first one left. The kill and session tests depend on this: a hooked run leaves a half-done
 * state, and a normal run afterwards has to finish it without sending anything twice.
 */
#include "util/netmail.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "msgbase/fido/fido_message.h"
#include "util/testing/hook_file_system.h"
#include "util/testing/util_fixture.h"

namespace kite::util {
namespace {

using msgbase::FtnAddress;

// The routes in the tests follow from these lines: we are 1:100/9, the uplink is 1:100/1, and the
// links are 1:100/1, the point 1:100/5.2 and 2:250/1. Flow files are named by net and node in hex,
// so the uplink's is 00640001 (100 is 0x64) and 2:250/1 gets 00FA0001.
constexpr const char* kNetmailAreas =
    "Netmail board\r\n"
    "-OUTPACKETPATH C:\\OUT\r\n"
    "-NETMAIL C:\\NET\r\n"
    "-MESSAGEPATH C:\\MSG\r\n"
    "-OUTBOUND C:\\OUTB\r\n"
    "-NODE 1:100/9\r\n"
    "-UPLINK 1:100/1\r\n"
    "-PASSWORD 100/1 Uplink\r\n"
    "C:\\FIDO\\GENERAL GENERAL 1:100/1 1:100/5.2 2:250/1\r\n";

msgbase::AreasBbs Config(const std::string& text) {
  msgbase::AreasBbs cfg;
  msgbase::ParseAreasBbs(text, &cfg);
  return cfg;
}

TEST(NetmailAddressTest, ZonesAndPointsFromTheKludges) {
  msgbase::MessageHeader h;
  h.orig_net = 100;
  h.orig_node = 9;
  h.dest_net = 250;
  h.dest_node = 3;
  // FtnAddress lists net, node, zone, point in that order, so {250, 3, 1, 0} is 1:250/3. Without
  // kludges both zones come from the own_zone argument, here 1, and both points are 0.
  NetmailAddresses plain = AddressesOf(h, "Hello\r", 1);
  EXPECT_EQ(plain.to, (FtnAddress{250, 3, 1, 0}));
  EXPECT_EQ(plain.from, (FtnAddress{100, 9, 1, 0}));
  // INTL gives the destination first and the origin second. The literal is split before FMPT
  // because F is a hex digit and would otherwise become part of the \x01 escape; INTL and TOPT
  // begin with letters that end the escape by themselves.
  NetmailAddresses a =
      AddressesOf(h, "\x01INTL 2:250/3 1:100/9\r\x01" "FMPT 4\r\x01TOPT 7\rHello\r", 1);
  EXPECT_EQ(a.to, (FtnAddress{250, 3, 2, 7}));
  EXPECT_EQ(a.from, (FtnAddress{100, 9, 1, 4}));
  EXPECT_EQ(msgbase::FormatFtnAddress(a.to), "2:250/3.7");
}

TEST(NetmailAddressTest, Routes) {
  const msgbase::AreasBbs cfg = Config(kNetmailAreas);
  // Each destination is matched as a whole address, point included: 100/5.2 is a link, but that
  // makes neither 100/5.3 nor 5/2 one.
  struct Case {
    FtnAddress dest;
    FtnAddress route;
  } cases[] = {
      {{1, 2, 1, 0}, {100, 1, 1, 0}},    // not a link: the uplink
      {{250, 1, 2, 0}, {250, 1, 2, 0}},  // a link in another zone: direct
      {{5, 2, 1, 0}, {100, 1, 1, 0}},    // 5/2 is no link either
      {{100, 5, 1, 2}, {100, 5, 1, 2}},  // a point that is a link itself
      {{100, 5, 1, 3}, {100, 1, 1, 0}},  // another point of 100/5, which is no link: uplink
      {{100, 9, 1, 4}, {100, 9, 1, 4}},  // a point of ours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(msgbase::FormatFtnAddress(c.dest));
    EXPECT_EQ(RouteFor(cfg, c.dest), c.route);
  }
  // With no uplink, an unknown destination gives the empty address, which callers must read as no
  // route. A destination with zone 0 still matches the link 1:100/1, and the result carries the
  // link's zone 1.
  const msgbase::AreasBbs no_uplink = Config("o\r\n-NODE 1:100/9\r\nX A 1:100/1\r\n");
  EXPECT_EQ(RouteFor(no_uplink, FtnAddress{1, 2, 1, 0}), FtnAddress{});
  EXPECT_EQ(RouteFor(no_uplink, FtnAddress{100, 1, 0, 0}), (FtnAddress{100, 1, 1, 0}));
}

TEST(NetmailAddressTest, WireTextGetsItsKludgesOnce) {
  // The origin has point 0, so no FMPT line is expected, while destination point 7 needs a TOPT.
  // The serial 0x1234 is written as eight hex digits, 00001234.
  NetmailAddresses a{FtnAddress{100, 9, 1, 0}, FtnAddress{250, 3, 2, 7}};
  EXPECT_EQ(NetmailWireText("Hi\r", a, FtnAddress{100, 9, 1, 0}, 0x1234, "20261225.060000"),
            "\x01INTL 2:250/3 1:100/9\r\x01TOPT 7\r\x01MSGID: 1:100/9 00001234\rHi\r"
            "\x01Via 1:100/9 @20261225.060000 Kite-3 vxutil\r");
  // Kludges already in the text are kept as they are, so serial 5 is not used and the old MSGID
  // stays. The body ends without \r here; one is added first, or the Via line would run on from
  // "Hi".
  EXPECT_EQ(NetmailWireText("\x01INTL 2:250/3 1:100/9\r\x01TOPT 7\r\x01MSGID: 1:100/9 1\rHi", a,
                            FtnAddress{100, 9, 1, 0}, 5, "X"),
            "\x01INTL 2:250/3 1:100/9\r\x01TOPT 7\r\x01MSGID: 1:100/9 1\rHi\r"
            "\x01Via 1:100/9 @X Kite-3 vxutil\r");
}

// Starts each test with kNetmailAreas as AREAS.BBS. Tests that need other settings overwrite the
// file before their next Run.
class NetmailTest : public testing::UtilFixture {
 public:
  NetmailTest() { EXPECT_TRUE(fs_.WriteFile("AREAS.BBS", kNetmailAreas).ok()); }
  // Writes one message into C:\NET and returns its number, or -1 when the write fails. The header
  // takes only net and node, so a zone or point has to be given as a kludge in the text.
  int Netmail(uint16_t net, uint16_t node, uint16_t attribute, const std::string& text,
              uint16_t from_net = 100, uint16_t from_node = 9,
              const std::string& subject = "Hello") {
    msgbase::MessageHeader h;
    h.from = "Sysop";
    h.to = "Far Away";
    h.subject = subject;
    h.date = "25 Dec 26  06:00:00";
    h.orig_net = static_cast<int16_t>(from_net);
    h.orig_node = static_cast<int16_t>(from_node);
    h.dest_net = static_cast<int16_t>(net);
    h.dest_node = static_cast<int16_t>(node);
    h.attribute = attribute;
    auto n = msgbase::WriteNewFidoMessage(fs_, "C:\\NET", h, &text);
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : -1;
  }
  // Reads the header from disk again, so it shows what the run stored for the message.
  uint16_t Attribute(int n) {
    msgbase::MessageHeader h;
    EXPECT_TRUE(msgbase::ReadFidoHeader(fs_, msgbase::FidoMessagePath("C:\\NET", n), &h).ok());
    return h.attribute;
  }
  // The packets named in a flow file, read back.
  std::vector<PackedMessage> Sent(const std::string& flow, PacketHeader* header) {
    // Takes the packet's name from the last path in the flow file, so it suits a file that names
    // one packet and no attached file after it. The leading ^ is the flow-file mark for a file to
    // be deleted once sent.
    auto text = fs_.ReadFile(flow);
    EXPECT_TRUE(text.ok()) << flow;
    if (!text.ok()) return {};
    EXPECT_EQ(text->front(), '^');
    std::string name = text->substr(text->find_last_of('/') + 1);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    auto bytes = fs_.ReadFile("C:\\OUT\\" + name);
    EXPECT_TRUE(bytes.ok()) << name;
    return bytes.ok() ? testing::ReadPacket(*bytes, header) : std::vector<PackedMessage>{};
  }
};

TEST_F(NetmailTest, LocalNetmailLeavesThroughTheUplinksFlowFile) {
  using namespace msgbase::attr;
  // Neither 2:250/3 nor 1:123/4 is a link, so both messages take the uplink and must share one
  // packet. They differ in what happens afterwards: one is kept and marked, the other has
  // kill/sent.
  const int far = Netmail(250, 3, kLocal | kPrivate, "\x01INTL 2:250/3 1:100/9\rHi there\r");
  const int kill = Netmail(123, 4, kLocal | kKillSent, "Bye\r");
  ASSERT_EQ(Run({"NETMAIL"}), 0);
  PacketHeader ph;
  std::vector<PackedMessage> sent = Sent("C:\\OUTB\\00640001.FLO", &ph);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(ph.orig_zone, 1);
  EXPECT_EQ(ph.orig_net, 100);
  EXPECT_EQ(ph.orig_node, 9);
  EXPECT_EQ(ph.dest_zone, 1);
  EXPECT_EQ(ph.dest_net, 100);
  EXPECT_EQ(ph.dest_node, 1);
  // The configuration spells the password "Uplink"; the packet header carries it in upper case.
  EXPECT_EQ(ph.password, "UPLINK");
  EXPECT_EQ(sent[0].dest_net, 250);
  EXPECT_EQ(sent[0].dest_node, 3);
  // The local bit describes the message on this system and is dropped from the packed copy;
  // private goes along.
  EXPECT_EQ(sent[0].attribute, kPrivate);
  // This message brought its own INTL, so only the MSGID is put in front of it. The second message
  // had neither, and there INTL comes before the MSGID.
  EXPECT_TRUE(sent[0].text.starts_with("\x01MSGID: 1:100/9 "));
  EXPECT_NE(sent[0].text.find("\x01INTL 2:250/3 1:100/9\rHi there\r\x01Via 1:100/9 @"),
            std::string::npos);
  EXPECT_TRUE(sent[1].text.starts_with("\x01INTL 1:123/4 1:100/9\r\x01MSGID: 1:100/9 "));
  EXPECT_TRUE(Attribute(far) & kSent);
  EXPECT_FALSE(fs_.Exists(msgbase::FidoMessagePath("C:\\NET", kill)));
  // The sent mark on one message and the removal of the other must both keep a second run from
  // packing them again.
  ASSERT_EQ(Run({"NETMAIL"}), 0);
  EXPECT_EQ(Output(), "VX-Util\nBy Larkspur\n\nNo netmail to send.\n");
}

TEST_F(NetmailTest, ForeignZoneLinksGetBinkdsZoneOutbound) {
  // 2:250/1 is a direct link in zone 2, so its flow file goes to the outbound folder with the
  // extension .002. The second message goes to the uplink, and its crash bit turns .FLO into .CLO.
  Netmail(250, 1, msgbase::attr::kLocal, "\x01INTL 2:250/1 1:100/9\rHi\r");
  Netmail(5, 2, msgbase::attr::kLocal | msgbase::attr::kCrash, "\x01TOPT 2\rTo a point\r");
  ASSERT_EQ(Run({"NETMAIL"}), 0);
  PacketHeader ph;
  EXPECT_EQ(Sent("C:\\OUTB.002\\00FA0001.FLO", &ph).size(), 1u);
  EXPECT_EQ(ph.dest_zone, 2);
  // 100/5.2 is a link of its own; a message for 5/2.2 is not for it.
  EXPECT_EQ(Sent("C:\\OUTB\\00640001.CLO", &ph).size(), 1u);
}

TEST_F(NetmailTest, PassingMailIsForwardedOursStaysAndUnroutableSaysSo) {
  using namespace msgbase::attr;
  // Neither message is local, so the destination alone decides: 300/7 is another system and the
  // message moves on, while 100/9 is ours and must stay with its attributes untouched.
  const int passing = Netmail(300, 7, 0, "\x01INTL 1:300/7 1:100/5\rFor someone else\r", 100, 5);
  const int ours = Netmail(100, 9, 0, "\x01INTL 1:100/9 1:100/5\rFor us\r", 100, 5);
  ASSERT_EQ(Run({"NETMAIL"}), 0);
  EXPECT_FALSE(fs_.Exists(msgbase::FidoMessagePath("C:\\NET", passing)));
  EXPECT_EQ(Attribute(ours), 0);
  PacketHeader ph;
  std::vector<PackedMessage> sent = Sent("C:\\OUTB\\00640001.FLO", &ph);
  ASSERT_EQ(sent.size(), 1u);
  // Forwarding keeps the original sender 100/5 in the packed message; our own address appears in
  // the Via line.
  EXPECT_EQ(sent[0].orig_net, 100);
  EXPECT_EQ(sent[0].orig_node, 5);
  EXPECT_NE(sent[0].text.find("For someone else\r\x01Via 1:100/9 @"), std::string::npos);

  // This AREAS.BBS has neither links nor an uplink, so 1:300/8 has no route. The run then returns
  // 1 and leaves the message unsent, so it can go out once a route is configured.
  ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", "o\r\n-NETMAIL C:\\NET\r\n-OUTPACKETPATH C:\\OUT\r\n"
                                         "-MESSAGEPATH C:\\MSG\r\n-NODE 1:100/9\r\n")
                  .ok());
  const int stuck = Netmail(300, 8, kLocal, "Nowhere to go\r");
  EXPECT_EQ(Run({"NETMAIL"}), 1);
  EXPECT_NE(Output().find("No route for netmail " + std::to_string(stuck) +
                          " to 1:300/8 (not a link, and no -UPLINK): left in place."),
            std::string::npos);
  EXPECT_EQ(Attribute(stuck), kLocal);
}

TEST_F(NetmailTest, APointsPacketHasTheTypeTwoPlusHeader) {
  // The destination is point 4 of our own node, which counts as leaving this system. Its flow file
  // is named by the point number, 00000004, inside a .PNT folder named after the boss node
  // 00640009.
  Netmail(100, 9, msgbase::attr::kLocal, "\x01INTL 1:100/9 1:100/9\r\x01TOPT 4\rTo our point\r");
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  PacketHeader ph;
  ASSERT_EQ(Sent("C:\\OUTB\\00640009.PNT\\00000004.FLO", &ph).size(), 1u);
  EXPECT_EQ(ph.dest_net, 100);
  EXPECT_EQ(ph.dest_node, 9);
  // Capability word 0x0001 and its byte-swapped copy, zones, points 0 and 4.
  const std::array<uint8_t, 20> want = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 4, 0};
  // By offset in fill: byte 3 is the swapped capability word, byte 6 the word itself, 8 and 10 the
  // zones, 12 the origin point and 14 the destination point. The initializer gives 16 values, so
  // the last four bytes must be zero.
  EXPECT_EQ(ph.fill, want);

  // From a point of ours the origin point is set; a node-to-node packet stays classic.
  ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", std::string(kNetmailAreas) + "-NODE 1:100/9.7\r\n").ok());
  Netmail(123, 4, msgbase::attr::kLocal, "From a point\r");
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  ASSERT_EQ(Sent("C:\\OUTB\\00640001.FLO", &ph).size(), 1u);
  EXPECT_EQ(ph.fill[12], 7);
  EXPECT_EQ(ph.fill[14], 0);
  ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", kNetmailAreas).ok());
  // Removing the flow file makes Sent read the packet of the next run. The earlier packet then has
  // no flow file naming it, which NETMAIL reports without failing.
  ASSERT_TRUE(fs_.Remove("C:\\OUTB\\00640001.FLO").ok());
  Netmail(123, 5, msgbase::attr::kLocal, "Node to node\r");
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  ASSERT_EQ(Sent("C:\\OUTB\\00640001.FLO", &ph).size(), 1u);
  EXPECT_EQ(ph.fill, (std::array<uint8_t, 20>{}));
}

// The subject of a file-attach message names the files; the mailer gets each
// one that is a regular file inside an -ATTACHPATH folder, with the prefix
// its FLAGS ask for. Anything else keeps the message home, with a line.
TEST_F(NetmailTest, FileAttachesSendTheirFilesOrStayHomeSayingWhy) {
  using namespace msgbase::attr;
  // Two attach folders are configured so that one subject can name files from both.
  ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", std::string(kNetmailAreas) +
                                             "-ATTACHPATH C:\\FILES\r\n-ATTACHPATH C:\\MORE\r\n")
                  .ok());
  for (const char* f : {"C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP", "C:\\MORE\\C.TXT"})
    ASSERT_TRUE(fs_.WriteFile(f, "data").ok());
  ASSERT_TRUE(fs_.MakeDir("C:\\FILES\\SUB").ok());
  // This file exists but lies outside both folders, so the refusals below are due to its place and
  // not to a missing file.
  ASSERT_TRUE(fs_.WriteFile("C:\\SECRET.DAT", "users").ok());
  // A case with a null why must be sent, and lines then lists what follows the packet in the flow
  // file. KFS gives the prefix ^ (delete after sending), TFS gives # (truncate), and no flag gives
  // no prefix. One subject may name several files, separated by spaces.
  struct Case {
    const char* subject;
    const char* kludges;
    std::vector<std::string> lines;  // what the flow file gains; empty: refused
    const char* why;
  } cases[] = {
      {"C:\\FILES\\A.ZIP", "\x01" "FLAGS KFS\r", {"^C:\\FILES\\A.ZIP"}, nullptr},
      {"C:\\FILES\\B.ZIP C:\\MORE\\C.TXT", "\x01" "FLAGS DIR TFS\r",
       {"#C:\\FILES\\B.ZIP", "#C:\\MORE\\C.TXT"}, nullptr},
      {"C:\\FILES\\A.ZIP", "", {"C:\\FILES\\A.ZIP"}, nullptr},
      {"C:\\FILES\\GONE.ZIP", "", {}, "C:\\FILES\\GONE.ZIP does not exist"},
      {"C:\\FILES\\..\\SECRET.DAT", "", {}, "C:\\FILES\\..\\SECRET.DAT climbs out of its folder"},
      {"C:\\SECRET.DAT", "", {}, "C:\\SECRET.DAT is not inside an -ATTACHPATH folder"},
      {"C:\\FILES\\SUB", "", {}, "C:\\FILES\\SUB is not a regular file"},
      {"C:\\FILES\\A.ZIP\rX", "", {}, "the subject holds control characters"},
      {"", "", {}, "the subject names no file"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.subject);
    // Emptying the flow file drops the lines of the case before. It also makes the file exist, so
    // a refused case can be checked as having added nothing.
    ASSERT_TRUE(fs_.WriteFile("C:\\OUTB\\00640001.FLO", "").ok());
    const int n = Netmail(123, 4, kLocal | kFileAttached, std::string(t.kludges) + "Files for you\r",
                          100, 9, t.subject);
    const int rc = Run({"NETMAIL"});
    auto flo = fs_.ReadFile("C:\\OUTB\\00640001.FLO");
    ASSERT_TRUE(flo.ok());
    if (t.why == nullptr) {
      EXPECT_EQ(rc, 0) << Output();
      // The packet has to be named before the attached files, so everything after the first line
      // end belongs to the files.
      EXPECT_TRUE(flo->starts_with("^" + fs_.RealPath("C:\\OUT\\"))) << *flo;  // the packet first
      std::string files = flo->substr(flo->find('\n') + 1);
      std::string expected;
      for (const std::string& l : t.lines) {
        // The prefix has to stay in front of the converted path: "^C:\FILES\A.ZIP" is split at 1
        // and only the rest goes through RealPath. A line without a prefix is converted from
        // position 0.
        const size_t at = l[0] == '^' || l[0] == '#' ? 1 : 0;
        expected += l.substr(0, at) + fs_.RealPath(l.substr(at)) + "\n";
      }
      EXPECT_EQ(files, expected);
      EXPECT_TRUE(Attribute(n) & kSent);
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_NE(Output().find("File attach of netmail " + std::to_string(n) + " refused: " +
                              t.why + "; left in place."),
                std::string::npos)
          << Output();
      // A refusal holds back the message together with its files; neither a packet nor a file is
      // named.
      EXPECT_EQ(*flo, "");
      EXPECT_EQ(Attribute(n), kLocal | kFileAttached);
      // The refused message is still unsent and would be refused again in the next case, making
      // that run return 1 as well. Accepted ones are marked sent and can stay.
      ASSERT_TRUE(fs_.Remove(msgbase::FidoMessagePath("C:\\NET", n)).ok());
    }
  }
  // Without an -ATTACHPATH no file leaves.
  ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", kNetmailAreas).ok());
  Netmail(123, 4, kLocal | kFileAttached, "x\r", 100, 9, "C:\\FILES\\A.ZIP");
  EXPECT_EQ(Run({"NETMAIL"}), 1);
  EXPECT_NE(Output().find("refused: no -ATTACHPATH in AREAS.BBS names a folder files may be sent "
                          "from; left in place."),
            std::string::npos)
      << Output();
}

// A packet is written in the work folder and renamed into the outbound whole;
// a run killed before that leaves the mailer nothing, and the next run clears
// what it left and sends the message once.
TEST_F(NetmailTest, ARunKilledWhileWritingItsPacketLeavesNoPartOfItOut) {
  const int n = Netmail(123, 4, msgbase::attr::kLocal, "Hi\r");
  // What a run killed earlier, halfway through its packet, left.
  ASSERT_TRUE(fs_.MakeDir("C:\\OUT\\VXUTIL.WRK").ok());
  // The next run must clear this half-written packet and not move it into the outbound; the count
  // of one .PKT at the end would show it.
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\VXUTIL.WRK\\18060000.PKT", "half a pa").ok());
  // The hook is called before the real operation, so throwing at this Rename leaves the packet in
  // the work folder with nothing moved.
  testing::HookFileSystem hook(fs_, [](std::string_view call, std::string_view path) {
    if (call == "Rename" && path.find("VXUTIL.WRK") != std::string_view::npos)
      throw testing::Killed{};
  });
  p_.fs = &hook;
  EXPECT_THROW(Run({"NETMAIL"}), testing::Killed);
  // The next run must use the plain file system, or the same hook would kill it again.
  p_.fs = &fs_;
  EXPECT_TRUE(Names("C:\\OUT", "*.PKT").empty());
  EXPECT_FALSE(fs_.Exists("C:\\OUTB\\00640001.FLO"));
  EXPECT_FALSE(Attribute(n) & msgbase::attr::kSent);
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  PacketHeader ph;
  EXPECT_EQ(Sent("C:\\OUTB\\00640001.FLO", &ph).size(), 1u);
  EXPECT_EQ(Names("C:\\OUT", "*.PKT").size(), 1u);
  EXPECT_TRUE(Names("C:\\OUT\\VXUTIL.WRK").empty());
  EXPECT_TRUE(Attribute(n) & msgbase::attr::kSent);
}

// Every packet named in any flow file of the outbound, a point's too: subject
// -> how many times it was sent. *unnamed gets the packets of C:\\OUT that no
// flow file names.
std::map<std::string, int> SentSubjects(platform::MemFileSystem& fs,
                                        std::vector<std::string>* unnamed) {
  // Messages are counted by subject, so a test using this needs a different subject for each
  // message it wants to tell apart.
  std::map<std::string, int> sent;
  std::set<std::string> named;
  std::vector<std::string> flows;
  // Covers the places the tests route to: our own zone, zone 2 and the points of 100/9. The
  // pattern *.?LO takes .FLO and .CLO alike, and a folder that cannot be listed is skipped, since
  // not every test creates all three.
  for (const char* dir : {"C:\\OUTB\\", "C:\\OUTB.002\\", "C:\\OUTB\\00640009.PNT\\"}) {
    std::vector<platform::DirEntry> e;
    if (!fs.List(dir, "*.?LO", &e).ok()) continue;
    for (const auto& x : e) flows.push_back(dir + x.name);
  }
  for (const std::string& flow : flows) {
    auto text = fs.ReadFile(flow);
    EXPECT_TRUE(text.ok());
    size_t pos = 0;
    while (text.ok() && pos < text->size()) {
      size_t eol = text->find('\n', pos);
      std::string line = text->substr(pos, eol - pos);
      pos = eol + 1;
      // Other lines name attached files, which are not packets and cannot be read as such.
      if (!line.ends_with(".PKT")) continue;
      const std::string name = line.substr(line.find_last_of('/') + 1);
      // A packet named twice would be offered to the mailer twice, so a second insert of the same
      // name fails the test.
      EXPECT_TRUE(named.insert(name).second) << name << " named twice";
      auto bytes = fs.ReadFile("C:\\OUT\\" + name);
      EXPECT_TRUE(bytes.ok()) << name;
      if (!bytes.ok()) continue;
      PacketHeader ph;
      for (const PackedMessage& m : testing::ReadPacket(*bytes, &ph)) ++sent[m.subject];
    }
  }
  std::vector<platform::DirEntry> packets;
  // Runs after all flow files are read, because a packet counts as unnamed only when none of them
  // has it. Names are appended to the caller's vector, which is not cleared first.
  if (fs.List("C:\\OUT", "*.PKT", &packets).ok())
    for (const auto& x : packets)
      if (!named.count(x.name)) unnamed->push_back(x.name);
  return sent;
}

// A run stopped before each call it makes to the file system in turn (open,
// rename, remove: between any two steps), then a normal run: each netmail is
// in exactly one packet a flow file names, no packet sits in the outbound
// unnamed, local mail is marked sent and the rest removed.
TEST_F(NetmailTest, ARunStoppedBetweenAnyTwoStepsSendsEachNetmailOnce) {
  using namespace msgbase::attr;
  // A fixture that can be created by hand, so that every stopping point begins with a fresh file
  // system. TestBody is pure virtual in the test base class and has to be defined for that,
  // although it does nothing here.
  struct Board : NetmailTest {
    void TestBody() override {}
    void Fill() {
      EXPECT_TRUE(fs_.WriteFile("AREAS.BBS", std::string(kNetmailAreas) + "-ATTACHPATH C:\\FILES\r\n")
                      .ok());
      EXPECT_TRUE(fs_.WriteFile("C:\\FILES\\A.ZIP", "data").ok());
      // The order matters: the checks below address these messages as numbers 1 to 6. Four go
      // through the uplink's flow file (1, 2, 4 and 6), number 3 directly to 2:250/1 and number 5
      // to our point, so stops fall between routes as well as within one.
      Netmail(250, 3, kLocal | kPrivate, "\x01INTL 2:250/3 1:100/9\rUplink\r", 100, 9, "uplink");
      Netmail(123, 4, kLocal | kKillSent, "Bye\r", 100, 9, "killsent");
      Netmail(250, 1, kLocal | kCrash, "\x01INTL 2:250/1 1:100/9\rDirect\r", 100, 9, "direct");
      Netmail(300, 7, 0, "\x01INTL 1:300/7 1:100/5\rPassing\r", 100, 5, "passing");
      Netmail(100, 9, kLocal, "\x01TOPT 4\rTo our point\r", 100, 9, "point");
      Netmail(123, 5, kLocal | kFileAttached, "\x01" "FLAGS KFS\rFile\r", 100, 9, "C:\\FILES\\A.ZIP");
    }
  };
  // The calls of a whole run.
  int calls = 0;
  {
    // An undisturbed run counts the file system calls, and that count becomes the limit of the
    // loop. The loop therefore follows along when the number of steps in NETMAIL changes.
    Board b;
    b.Fill();
    testing::HookFileSystem count(b.fs_, [&](std::string_view, std::string_view) { ++calls; });
    b.p_.fs = &count;
    ASSERT_EQ(b.Run({"NETMAIL"}), 0) << b.Output();
  }
  // Guards against a run that does almost nothing, with which the loop would pass without testing
  // much.
  ASSERT_GT(calls, 20);
  for (int stop = 1; stop <= calls; ++stop) {
    SCOPED_TRACE("stopped before call " + std::to_string(stop));
    Board b;
    b.Fill();
    int n = 0;
    // Call number stop is not carried out, while the calls before it have taken full effect. With
    // stop at 1 nothing has happened yet; with stop at calls just the last step is lacking.
    testing::HookFileSystem hook(b.fs_, [&](std::string_view, std::string_view) {
      if (++n == stop) throw testing::Killed{};
    });
    b.p_.fs = &hook;
    EXPECT_THROW(b.Run({"NETMAIL"}), testing::Killed);
    b.p_.fs = &b.fs_;
    ASSERT_EQ(b.Run({"NETMAIL"}), 0) << b.Output();
    // A packet already moved into the outbound but not yet in a flow file has to be picked up by
    // the second run, not reported as unnamed.
    EXPECT_EQ(b.Output().find("no flow file names it"), std::string::npos) << b.Output();
    std::vector<std::string> unnamed;
    std::map<std::string, int> sent = SentSubjects(b.fs_, &unnamed);
    // A count of 2 would mean a message was packed again after the stop, and a missing subject
    // that it was lost. The attach message is counted as "A.ZIP" because its packed subject has
    // the file name without the folder.
    EXPECT_EQ(sent, (std::map<std::string, int>{{"uplink", 1}, {"killsent", 1}, {"direct", 1},
                                                {"passing", 1}, {"point", 1}, {"A.ZIP", 1}}));
    EXPECT_TRUE(unnamed.empty()) << unnamed.front();
    EXPECT_TRUE(b.Attribute(1) & kSent);
    EXPECT_FALSE(b.fs_.Exists(msgbase::FidoMessagePath("C:\\NET", 2)));
    EXPECT_TRUE(b.Attribute(3) & kSent);
    EXPECT_FALSE(b.fs_.Exists(msgbase::FidoMessagePath("C:\\NET", 4)));
    EXPECT_TRUE(b.Attribute(5) & kSent);
    EXPECT_TRUE(b.Attribute(6) & kSent);
    // The file goes once, after its packet.
    auto flo = b.fs_.ReadFile("C:\\OUTB\\00640001.FLO");
    ASSERT_TRUE(flo.ok());
    const std::string file = "^" + b.fs_.RealPath("C:\\FILES\\A.ZIP") + "\n";
    // Equal positions mean that the line occurs at most once. They are also equal when it is
    // absent, which the next check rules out.
    EXPECT_EQ(flo->find(file), flo->rfind(file));
    EXPECT_NE(flo->find(file), std::string::npos);
    EXPECT_TRUE(b.Names("C:\\OUT\\VXUTIL.WRK\\NETMAIL").empty());
  }
}

// While binkd is in session with a node (its .BSY beside the flow files), the
// node's flow file gets nothing: its mail waits for the next run, whether the
// flag was there from the start or came while the packet was made.
TEST_F(NetmailTest, ANodeInSessionGetsNothingAppendedUntilItsMailerIsDone) {
  using namespace msgbase::attr;
  const int first = Netmail(123, 4, kLocal, "First\r", 100, 9, "first");
  // The flag carries the name of the uplink's flow file, since 123/4 is routed there: the session
  // that counts is the one with the route, not with the final destination.
  ASSERT_TRUE(fs_.WriteFile("C:\\OUTB\\00640001.BSY", "").ok());
  // Waiting is not an error, so the run returns 0; no packet is made and the message keeps its
  // attributes.
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  EXPECT_NE(Output().find("Netmail for 1:100/1 waits: the mailer is in session with it "
                          "(C:\\OUTB\\00640001.BSY); 1 message(s) left for the next run."),
            std::string::npos)
      << Output();
  EXPECT_FALSE(fs_.Exists("C:\\OUTB\\00640001.FLO"));
  EXPECT_TRUE(Names("C:\\OUT", "*.PKT").empty());
  EXPECT_EQ(Attribute(first), kLocal);
  ASSERT_TRUE(fs_.Remove("C:\\OUTB\\00640001.BSY").ok());

  // The mailer starts its session while the packet is renamed into the outbound.
  const int second = Netmail(123, 5, kLocal, "Second\r", 100, 9, "second");
  // This hook does not throw; it lets the rename go on and sets the flag just before it. The check
  // made before packing has then already passed, so NETMAIL must look for the flag again before it
  // touches the flow file.
  testing::HookFileSystem hook(fs_, [&](std::string_view call, std::string_view path) {
    if (call == "Rename" && path.find("VXUTIL.WRK") != std::string_view::npos)
      EXPECT_TRUE(fs_.WriteFile("C:\\OUTB\\00640001.BSY", "").ok());
  });
  p_.fs = &hook;
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  p_.fs = &fs_;
  // Message first was still waiting, so it shares this one packet with second.
  ASSERT_EQ(Names("C:\\OUT", "*.PKT").size(), 1u);
  const std::string packet = "C:\\OUT\\" + Names("C:\\OUT", "*.PKT")[0];
  EXPECT_NE(Output().find("Packet " + packet + " for 1:100/1 waits: the mailer is in session "
                          "with it (C:\\OUTB\\00640001.BSY); the next run names it in the flow "
                          "file."),
            std::string::npos)
      << Output();
  EXPECT_FALSE(fs_.Exists("C:\\OUTB\\00640001.FLO"));
  // Still in session: the packet waits, and its messages are not packed again.
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  EXPECT_EQ(Names("C:\\OUT", "*.PKT").size(), 1u);
  EXPECT_EQ(Output().find("no flow file names it"), std::string::npos) << Output();
  // Messages are not marked sent while their packet waits, because no flow file names it yet.
  EXPECT_EQ(Attribute(first), kLocal);
  EXPECT_EQ(Attribute(second), kLocal);

  ASSERT_TRUE(fs_.Remove("C:\\OUTB\\00640001.BSY").ok());
  ASSERT_EQ(Run({"NETMAIL"}), 0) << Output();
  std::vector<std::string> unnamed;
  // Both messages come from the packet that waited; a count of 2 would mean they had been packed
  // again once the session ended.
  EXPECT_EQ(SentSubjects(fs_, &unnamed), (std::map<std::string, int>{{"first", 1}, {"second", 1}}));
  EXPECT_TRUE(unnamed.empty());
  EXPECT_TRUE(Attribute(first) & kSent);
  EXPECT_TRUE(Attribute(second) & kSent);
}

// A packet in the outbound that no flow file names (left by an older version,
// say) is never sent by the mailer: each run says so.
TEST_F(NetmailTest, APacketNoFlowFileNamesIsReported) {
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\190B2E0A.PKT", "packet").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\190B2E0B.PKT", "packet").ok());
  // The second packet is named here, so just the first may be reported. The report is a notice and
  // the run still returns 0.
  ASSERT_TRUE(fs_.WriteFile("C:\\OUTB\\00640001.FLO",
                            "^" + fs_.RealPath("C:\\OUT\\190B2E0B.PKT") + "\n")
                  .ok());
  ASSERT_EQ(Run({"NETMAIL"}), 0);
  EXPECT_EQ(Output(), "VX-Util\nBy Larkspur\n\n"
                      "Packet C:\\OUT\\190B2E0A.PKT is in the outbound, but no flow file names it: "
                      "the mailer does not send it.\n"
                      "No netmail to send.\n");
}

TEST_F(NetmailTest, MailVerbsRefuseToRunWithoutOurAddress) {
  ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", "o\r\n-NETMAIL C:\\NET\r\n-MESSAGEPATH C:\\MSG\r\n"
                                         "X GENERAL 100/5\r\n")
                  .ok());
  // Gives the area a message bound for 100/5, so that EXPORT would have something to write if it
  // went on without an address.
  Post("GENERAL", "s", "t\r");
  for (const char* verb : {"IMPORT", "EXPORT", "MAKEPACKET", "NETMAIL"}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(Run({verb}), 1);
    EXPECT_NE(Output().find(std::string(verb) +
                            " needs this system's address: add -NODE <zone:net/node> to "
                            "AREAS.BBS."),
              std::string::npos);
  }
  // 00640005 is 100/5 in hex. The refusal has to come before any export file for that link is
  // created.
  EXPECT_FALSE(fs_.Exists("C:\\MSG\\00640005.EXP"));
}

}  // namespace
}  // namespace kite::util
