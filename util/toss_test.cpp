/*
 * Runs IMPORT end to end on the fixture's file system and checks the areas, the netmail directory,
 * the files left behind and the printed output. The usual path is to build messages with Echo or
 * Net, join them with PacketBytes, write the packet to C:\IN, call Run, and read back with
 * Highest, Record and Body. Bundle tests build ARC and ZIP bytes by hand, while a recording runner
 * takes the archiver's place. The text functions are tested directly, and a last test repeats one
 * toss with the failing write moved along each time.
 */
#include "util/toss.h"

#include <gtest/gtest.h>

#include "msgbase/fido/fido_message.h"
#include "util/bundle.h"
#include "util/run_lock.h"
#include "util/testing/util_fixture.h"
#include "util/toss_text.h"
#include "util/verb.h"

namespace kite::util {
namespace {

using testing::Echo;
using testing::Net;
using testing::PacketBytes;

class TossTest : public testing::UtilFixture {};

// A stored (method 2) ARC archive with one member.
std::string ArcBytes(std::string name, std::string data = "data") {
  // The header is 2 + 13 + 4 + 6 + 4 = 29 bytes. With the default four bytes of data a member ends
  // at byte 33, which is where the member-name test cuts to lose the end marker.
  std::string a = "\x1a\x02";
  // The name field has a fixed width: resize fills it with NULs and would cut a longer name.
  // "29CF6600.PKT" has 12 characters and leaves room for one NUL.
  name.resize(13, '\0');
  a += name;
  auto u32 = [&a](uint32_t v) {
    for (int i = 0; i < 4; ++i) a.push_back(static_cast<char>(v >> (8 * i)));
  };
  u32(static_cast<uint32_t>(data.size()));
  a += std::string(6, '\0');  // date, time, crc
  u32(static_cast<uint32_t>(data.size()));
  a += data;
  // The length is passed because the literal ends in a NUL byte, which would otherwise be taken
  // for the end of the string.
  return a + std::string("\x1a\x00", 2);
}

// A stored ZIP archive as zip makes it: local headers, the central directory
// and its end record. `modes` are Unix modes of the members (0: made on DOS).
struct ZipMember {
  std::string name;
  std::string data = "data";
  uint32_t mode = 0100644;
};
std::string ZipBytes(const std::vector<ZipMember>& members) {
  std::string local, dir;
  auto u16 = [](std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  auto u32 = [&u16](std::string& s, uint32_t v) {
    u16(s, static_cast<uint16_t>(v & 0xFFFF));
    u16(s, static_cast<uint16_t>(v >> 16));
  };
  for (const auto& m : members) {
    // Taken before the local header is added, since the directory entry must point at the header's
    // first byte.
    const uint32_t at = static_cast<uint32_t>(local.size());
    local += "PK\x03\x04";
    u16(local, 10);
    u16(local, 0);
    u16(local, 0);  // version, flags, stored
    u32(local, 0);
    u32(local, 0);  // time and date, crc
    u32(local, static_cast<uint32_t>(m.data.size()));
    u32(local, static_cast<uint32_t>(m.data.size()));
    u16(local, static_cast<uint16_t>(m.name.size()));
    u16(local, 0);
    local += m.name + m.data;
    dir += "PK\x01\x02";
    // The high byte names the system the member was made on, and 3 is Unix. It tells a reader that
    // the upper half of the external attributes holds a Unix mode; with mode 0 the entry looks
    // like one from DOS.
    u16(dir, m.mode != 0 ? (3 << 8) | 30 : 20);  // made on Unix or DOS
    u16(dir, 10);
    u16(dir, 0);
    u16(dir, 0);
    u32(dir, 0);
    u32(dir, 0);
    u32(dir, static_cast<uint32_t>(m.data.size()));
    u32(dir, static_cast<uint32_t>(m.data.size()));
    u16(dir, static_cast<uint16_t>(m.name.size()));
    u16(dir, 0);
    u16(dir, 0);
    u16(dir, 0);
    u16(dir, 0);
    u32(dir, m.mode << 16);
    u32(dir, at);
    dir += m.name;
  }
  // The end record is 22 bytes with no comment. Counted from the end of the archive, the total
  // member count starts at size - 12 and the directory offset at size - 6; the ZIP tests change
  // those bytes in place, so a change of layout here must be followed there.
  std::string end = "PK\x05\x06";
  u16(end, 0);
  u16(end, 0);
  u16(end, static_cast<uint16_t>(members.size()));
  u16(end, static_cast<uint16_t>(members.size()));
  u32(end, static_cast<uint32_t>(dir.size()));
  u32(end, static_cast<uint32_t>(local.size()));
  u16(end, 0);
  return local + dir + end;
}

TEST_F(TossTest, EchomailIntoAreasNetmailIntoDirectory) {
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\0000ABCD.PKT", PacketBytes({Echo("GENERAL", "one", "first"),
                                                                 Echo("GENERAL", "two", "second"),
                                                                 Echo("general", "three", "third"),
                                                                 Net("private", "hello there\r")}))
                  .ok());
  EXPECT_EQ(Run({"import"}), 0) << Output();
  // Three, because the lower-case tag "general" leads to the same area as "GENERAL".
  EXPECT_EQ(Highest("GENERAL"), 3);
  EXPECT_EQ(Record("GENERAL", 2).subject, "two");
  EXPECT_EQ(Record("GENERAL", 3).from, "John Doe");
  std::string body = Body("GENERAL", 1);
  // "100/5 9" is the short form of 100/5 and 100/9: a node without a net takes the net before it.
  // 100/9 is this board.
  EXPECT_EQ(body, "AREA:GENERAL\rfirst\r\x01SEEN-BY: 100/5 9\r\x01PATH: 100/5 9\r");
  // The counter runs through the whole packet and not per area, so the netmail after three
  // echomail messages is number 4.
  EXPECT_NE(Output().find("Packet:   4 ==> [FIDO - NETMAIL]"), std::string::npos) << Output();
  EXPECT_NE(Output().find("Packet:   1 ==> GENERAL 1"), std::string::npos);
  msgbase::MessageHeader h;
  ASSERT_TRUE(msgbase::ReadFidoMessage(fs_, "C:\\NET\\1.MSG", &h).ok());
  EXPECT_EQ(h.subject, "private");
  EXPECT_EQ(h.to, "Sysop");
  EXPECT_EQ(h.orig_net, 100);
  EXPECT_TRUE(Names("C:\\IN").empty());  // tossed packets are deleted
}

TEST_F(TossTest, SeenByKeepsOneEntryForUsAndPathGrows) {
  PackedMessage m = Echo("GENERAL", "s", "x");
  // 100/9 is already in SEEN-BY and must not be added twice, but it is missing from PATH and must
  // be appended there. The SEEN-BY line arrives without its control byte and is stored with one.
  m.text = "AREA:GENERAL\rx\rSEEN-BY: 100/5 9 200/1\r\x01PATH: 100/5\r";
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({m})).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Body("GENERAL", 1), "AREA:GENERAL\rx\r\x01SEEN-BY: 100/5 9 200/1\r\x01PATH: 100/5 9\r");
}

TEST_F(TossTest, SendingLinkJoinsSeenBySoNothingGoesBack) {
  PackedMessage m = Echo("GENERAL", "s", "x");
  m.text = "AREA:GENERAL\rfresh from a message writer\r";
  // The packet comes from 100/7 and its text has no SEEN-BY line, so the 100/7 expected in the
  // stored text can come only from the packet header.
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({m}, 100, 7)).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Body("GENERAL", 1),
            "AREA:GENERAL\rfresh from a message writer\r\x01SEEN-BY: 100/7 9\r\x01PATH: 100/9\r");
  // EXPORT goes by the stored SEEN-BY line: 100/5 is not in it and gets the message, while 100/7
  // is in it and must not get its own message back.
  ASSERT_EQ(Run({"EXPORT"}), 0);
  EXPECT_NE(Output().find("  Area: GENERAL  Num: 1 --> 100/5"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("--> 100/7"), std::string::npos) << Output();
}

TEST_F(TossTest, APointsPacketCountsAsFromItsBossesRealNet) {
  PackedMessage m = Echo("GENERAL", "s", "x");
  m.orig_net = 0xFFFF;
  m.text = "AREA:GENERAL\rfrom a point\r";
  std::string pkt = PacketBytes({m}, 0xFFFF, 7);
  // The field is stored low byte first, so 100 and 0 mean net 100. That net has to replace the
  // 0xFFFF in the packet header and in the message.
  pkt[38] = 100;  // aux net (FSC-0048)
  pkt[39] = 0;
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", pkt).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Body("GENERAL", 1),
            "AREA:GENERAL\rfrom a point\r\x01SEEN-BY: 100/7 9\r\x01PATH: 100/9\r");
  EXPECT_EQ(Record("GENERAL", 1).orig_net, 100);
  // 65535 is 0xFFFF in decimal: the placeholder net must not show up in the control lines.
  EXPECT_EQ(Body("GENERAL", 1).find("65535"), std::string::npos);
}

TEST_F(TossTest, SecondTossIsAllDuplicatesUnlessNd) {
  PackedMessage net = Net("n", "\x01MSGID: 2:100/5 77\rhi\r");
  std::string pkt = PacketBytes({Echo("GENERAL", "one", "a"), Echo("TECH", "two", "b"), net});
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", pkt).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\B.PKT", pkt).ok());
  // A second run starts with an empty duplicate memory, so these messages are matched against what
  // the first run left on disk.
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 1);
  EXPECT_EQ(Highest("TECH"), 1);
  EXPECT_EQ(*msgbase::HighestFidoMessage(fs_, "C:\\NET"), 1);
  // The number is the one the message would have been given: the area's highest, 1, plus 1.
  EXPECT_NE(Output().find("Packet:   1 ==> GENERAL 2 [Duplicate message -=- not written]"),
            std::string::npos)
      << Output();
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\C.PKT", pkt).ok());
  // Without the duplicate check the same packet is stored once more, in the area as well as in the
  // netmail directory.
  ASSERT_EQ(Run({"IMPORT", "/ND"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 2);
  EXPECT_EQ(*msgbase::HighestFidoMessage(fs_, "C:\\NET"), 2);
  // Another netmail with the same header but its own MSGID is no duplicate.
  net.text = "\x01MSGID: 2:100/5 78\rhi\r";
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\D.PKT", PacketBytes({net})).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(*msgbase::HighestFidoMessage(fs_, "C:\\NET"), 3);
}

TEST_F(TossTest, DuplicateNeedsEqualHeadersAndMsgid) {
  auto with_id = [](std::string subject, std::string id) {
    PackedMessage m = Echo("GENERAL", subject, "body");
    // An empty id leaves the text that Echo made, which stands for a message without a MSGID.
    if (!id.empty()) m.text = "AREA:GENERAL\r\x01MSGID: " + id + "\rbody\r";
    return m;
  };
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT",
                            PacketBytes({with_id("same", "2:100/5 1"), with_id("plain", "")}))
                  .ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  // The cases share one area and run in order, so a message stored by one is there for the next;
  // that is why the highest number is read again each time. MSGIDs separate two messages only when
  // both carry one: "plain" was stored without, so the incoming 2:100/5 9 cannot tell them apart
  // and equal headers decide.
  struct Case {
    const char* name;
    PackedMessage m;
    bool dupe;
  } cases[] = {
      {"same headers and msgid", with_id("same", "2:100/5 1"), true},
      {"same headers other msgid", with_id("same", "2:100/5 2"), false},
      {"same headers no msgid", with_id("same", ""), true},
      {"other subject", with_id("other", "2:100/5 1"), false},
      {"stored has no msgid", with_id("plain", "2:100/5 9"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = Highest("GENERAL");
    ASSERT_TRUE(fs_.WriteFile("C:\\IN\\B.PKT", PacketBytes({c.m})).ok());
    ASSERT_EQ(Run({"IMPORT"}), 0);
    EXPECT_EQ(Highest("GENERAL"), c.dupe ? before : before + 1);
  }
}

// One packet holding each message twice: the second copy is told a duplicate
// while the first is still in the area's batch, whatever the letter case of its
// tag and whether its text needs the re-wrap first (LF, soft returns).
TEST_F(TossTest, DuplicatesInsideOnePacket) {
  PackedMessage plain = Echo("GENERAL", "plain", "body");
  plain.text = "AREA:GENERAL\r\x01MSGID: 2:100/5 1\rbody\r";
  PackedMessage lower = Echo("general", "lower", "body");
  PackedMessage lf = Echo("GENERAL", "with lf", "body");
  // Stored, this text loses its line feeds and the soft return 0x8D, giving "line one two". The
  // second copy still has them, so the comparison must work although raw and stored text differ.
  lf.text = "AREA:GENERAL\r\n\x01MSGID: 2:100/5 3\r\nline one\x8D two\r\n";
  PackedMessage other_id = plain;
  other_id.text = "AREA:GENERAL\r\x01MSGID: 2:100/5 2\rbody\r";
  ASSERT_TRUE(
      fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({plain, lower, lf, plain, lower, lf, other_id}))
          .ok());
  ASSERT_EQ(Run({"IMPORT"}), 0) << Output();
  // Seven messages go in and three are repeats. The fourth one stored is other_id, which has the
  // headers of plain but a different MSGID.
  EXPECT_EQ(Highest("GENERAL"), 4) << Output();
  EXPECT_NE(Output().find("3 duplicate(s)"), std::string::npos) << Output();
  EXPECT_NE(Body("GENERAL", 3).find("line one two\r"), std::string::npos) << Body("GENERAL", 3);
  EXPECT_NE(Body("GENERAL", 4).find("MSGID: 2:100/5 2"), std::string::npos);
  // Tossed again in a later run, all seven are duplicates of what is on disk.
  ASSERT_TRUE(
      fs_.WriteFile("C:\\IN\\B.PKT", PacketBytes({plain, lower, lf, plain, lower, lf, other_id}))
          .ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 4);
  EXPECT_NE(Output().find("7 duplicate(s)"), std::string::npos) << Output();
}

TEST_F(TossTest, EvictedSlotsReloadFromTheIndex) {
  // With kMaxSlots at 16 the loop runs from 0 to 16 and touches 17 areas. AREA16 pushes out the
  // least recently used slot, which is AREA0's, so the last message is recognized only if that
  // slot is loaded again.
  std::vector<PackedMessage> msgs;
  for (size_t i = 0; i <= DupeTable::kMaxSlots; ++i)
    msgs.push_back(Echo("AREA" + std::to_string(i), "s", "t"));
  msgs.push_back(Echo("AREA0", "s", "t"));  // its slot was pushed out meanwhile
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes(msgs)).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Highest("AREA0"), 1);
  EXPECT_NE(Output().find("==> AREA0 2 [Duplicate message -=- not written]"), std::string::npos)
      << Output();
}

TEST_F(TossTest, LargeAreaKeepsRecentHashes) {
  for (int i = 1; i <= 1500; ++i) Post("GENERAL", "s" + std::to_string(i), "t\r");
  // A duplicate needs equal From, To, Subject and Date, so sender and date are set to match the
  // messages Post made. Number 1200 lies 300 messages before the end, well within the 10000 that
  // kDupeKeep promises.
  PackedMessage m = Echo("GENERAL", "s1200", "t");
  m.from = "Local User";
  m.date = "01 Jan 26  11:00:00";
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({m})).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 1500) << Output();
}

TEST_F(TossTest, DamagedPacketGoesWholeToBadAfterItsGoodMessages) {
  std::string pkt = PacketBytes({Echo("GENERAL", "one", "a"), Echo("GENERAL", "two", "b")});
  // The last two bytes are the packet's end marker and the one before them is the NUL that ends
  // the text, so cutting six bytes also takes three bytes of text.
  pkt.resize(pkt.size() - 6);  // cut inside the second message's text
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\CUT.PKT", pkt).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 1);
  EXPECT_TRUE(Names("C:\\IN").empty());
  auto bad = fs_.ReadFile("C:\\IN\\BAD\\CUT.PKT");
  ASSERT_TRUE(bad.ok());
  // The packet is kept byte for byte, including the first message, although that one is already in
  // the area.
  EXPECT_EQ(*bad, pkt);
  EXPECT_NE(Output().find("packet ends inside message 2"), std::string::npos) << Output();
}

TEST_F(TossTest, AnUnknownMessageTypeKeepsThePacketWholeInBad) {
  std::string pkt = PacketBytes({Echo("GENERAL", "one", "a")});
  pkt.resize(pkt.size() - 2);  // no end marker yet
  std::string later = EncodePackedMessage(Echo("GENERAL", "two", "b"));
  // The message type comes first, low byte first, so this turns type 2 into type 3.
  later[0] = 3;  // a type this tosser does not know
  pkt += later + EncodePackedMessage(Echo("GENERAL", "three", "c")) + std::string(2, '\0');
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\ODD.PKT", pkt).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  // Message three is well formed but is not stored either: reading stops at the unknown type,
  // since nothing tells where such a message ends.
  EXPECT_EQ(Highest("GENERAL"), 1);
  EXPECT_EQ(Record("GENERAL", 1).subject, "one");
  auto bad = fs_.ReadFile("C:\\IN\\BAD\\ODD.PKT");
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(*bad, pkt);
  EXPECT_NE(Output().find("message type 3 after message 1"), std::string::npos) << Output();
}

TEST_F(TossTest, UnsafeTagsAndSecureModeGoToBadArea) {
  // Each case gives the tag, the sending node with its packet password, and the area where the
  // message must land. Without /S an unknown tag makes a new area, as NEW.AREA_1-$ shows, while a
  // tag of 41 characters is refused. With /S the sender must be a link with the right password, in
  // either letter case, and the area must be known.
  struct Case {
    const char* name;
    std::string tag;
    uint16_t pkt_node;
    std::string password;
    std::vector<std::string> args;
    std::string area;  // where it lands
  } cases[] = {
      {"path in tag", "..\\..\\ETC", 5, "SESAME", {"IMPORT"}, "BADMAIL"},
      {"too long", std::string(41, 'A'), 5, "SESAME", {"IMPORT"}, "BADMAIL"},
      {"safe new tag", "NEW.AREA_1-$", 5, "SESAME", {"IMPORT"}, "NEW.AREA_1-$"},
      {"secure: link with password", "GENERAL", 5, "sesame", {"IMPORT", "/S"}, "GENERAL"},
      {"secure: wrong password", "GENERAL", 5, "WRONG", {"IMPORT", "/S"}, "BADMAIL"},
      {"secure: not a link", "GENERAL", 6, "", {"IMPORT", "/S"}, "BADMAIL"},
      {"secure: unknown area", "OTHER", 5, "SESAME", {"IMPORT", "/S"}, "BADMAIL"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = Highest(c.area);
    // The running number keeps the subjects apart; otherwise a later message for the same area
    // could be dropped as a duplicate, and its highest number would not rise.
    PackedMessage m = Echo(c.tag, "subject " + std::to_string(++n), "text");
    ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({m}, 100, c.pkt_node, c.password)).ok());
    ASSERT_EQ(Run(c.args), 0);
    EXPECT_EQ(Highest(c.area), before + 1) << Output();
    if (c.area == "BADMAIL") {
      // Kept as it came: its area line still names the refused tag.
      EXPECT_NE(Body("BADMAIL", Highest("BADMAIL")).find("AREA:" + c.tag), std::string::npos);
    }
  }
  // Used as a file name below the message directory, the tag "..\..\ETC" would have led up to the
  // root and made this file.
  EXPECT_FALSE(fs_.Exists("C:\\ETC.IDX"));
}

// A tag, subject or name with escape codes must not reach the sysop's
// terminal or the log: xterm's title (ESC ] 0 ; ... BEL), a clear screen, and
// CSI as one C1 byte.
TEST_F(TossTest, EscapeCodesFromAPacketNeverReachTheOutput) {
  // The literal is split after \x9b because a hex escape takes in as many hex digits as follow:
  // the 2 of "2J" would become part of it.
  PackedMessage m = Echo(
      "EVIL\x1b]0;owned\x07\x1b[2J\x9b"
      "2J",
      "s\x1b[5m", "text");
  m.from = "Mallory\x1b[8m";
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({m})).ok());
  // The file name is the second way in. The content is no packet, so the run has to report the
  // file, and the name must come out filtered too.
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\B\x1b[2J.PKT", "junk").ok());
  ASSERT_EQ(Run({"IMPORT"}), 0) << Output();
  EXPECT_EQ(Highest("BADMAIL"), 1);
  const std::string& out = Output();
  // Each control byte turns into one dot and the printable rest stays, so the tag can still be
  // recognized in the log.
  EXPECT_NE(out.find("EVIL.]0;owned..[2J.2J"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of("\x1b\x07\x9b"), std::string::npos) << out;
}

TEST_F(TossTest, FullAreaSendsItsMailToTheBadArea) {
  {
    // The block ends the life of this VxBase before IMPORT opens the same area.
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    ASSERT_TRUE(vx.OpenVxArea("GENERAL").ok());
    msgbase::VxIndexRecord last;
    last.from = "Someone";
    // One index record at the highest number allowed fills the area, without storing all the
    // messages below it.
    ASSERT_TRUE(vx.WriteVxIndex(msgbase::kMaxMessageNumber, last).ok());
  }
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({Echo("GENERAL", "s", "x")})).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0) << Output();
  EXPECT_EQ(Highest("GENERAL"), msgbase::kMaxMessageNumber);
  EXPECT_EQ(Highest("BADMAIL"), 1);
  EXPECT_NE(Output().find("==> BADMAIL 1 [GENERAL: "), std::string::npos) << Output();
  // A message held in BADMAIL counts as stored, so its packet is deleted as after any complete
  // toss.
  EXPECT_TRUE(Names("C:\\IN").empty());
}

TEST_F(TossTest, AttributesOfForeignMailAreMasked) {
  PackedMessage e = Echo("GENERAL", "s", "x");
  // Sets all sixteen bits, so what remains in the area is exactly what foreign mail may set.
  e.attribute = 0xFFFF;
  PackedMessage n = Net("s", "x\r");
  n.attribute = msgbase::attr::kPrivate | msgbase::attr::kLocal | msgbase::attr::kInTransit |
                msgbase::attr::kFileAttached | msgbase::attr::kCrash;
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", PacketBytes({e, n})).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  // kForeignAttributeMask leaves out kHeldForFullArea, so a message from outside cannot pass for
  // one that was held because its area was full.
  EXPECT_EQ(Record("GENERAL", 1).attribute, kForeignAttributeMask);
  msgbase::MessageHeader h;
  ASSERT_TRUE(msgbase::ReadFidoHeader(fs_, "C:\\NET\\1.MSG", &h).ok());
  // kLocal, kInTransit and kFileAttached are gone; the private and crash bits survive.
  EXPECT_EQ(h.attribute, msgbase::attr::kPrivate | msgbase::attr::kCrash);
}

TEST_F(TossTest, LongTextsAreStoredWhole) {
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += "Line number " + std::to_string(i) + " of a long text\r";
  ASSERT_GT(lines.size(), 16384u);
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT",
                            PacketBytes({Echo("GENERAL", "long", lines), Net("long", lines)}))
                  .ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_NE(Body("GENERAL", 1).find("Line number 599 of a long text\r"), std::string::npos);
  auto net = fs_.ReadFile("C:\\NET\\1.MSG");
  ASSERT_TRUE(net.ok());
  // A .MSG file is a 190-byte header, the text and a closing NUL, so the exact size shows that
  // nothing was cut or added.
  EXPECT_EQ(net->size(), 190 + lines.size() + 1);
}

TEST_F(TossTest, EchomailTooLongForAnAreaKeepsItsPacket) {
  std::string huge;
  while (huge.size() < 70000) huge += "Another line of a very long message\r";
  // The first text is over kMaxStoredText, 65535 bytes, and the second is short, which shows
  // whether tossing goes on after the refusal.
  std::string pkt = PacketBytes({Echo("GENERAL", "huge", huge), Echo("GENERAL", "small", "x")});
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\BIG.PKT", pkt).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  // Unlike a cut packet, this one can be read to its end: the small message is stored, and the
  // whole packet goes to BAD because the large one was not.
  EXPECT_EQ(Highest("GENERAL"), 1);
  EXPECT_EQ(Record("GENERAL", 1).subject, "small");
  EXPECT_EQ(*fs_.ReadFile("C:\\IN\\BAD\\BIG.PKT"), pkt);
  EXPECT_NE(Output().find("more than an area holds"), std::string::npos) << Output();
}

TEST_F(TossTest, KeepOptionAndLetterCaseOfNames) {
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\lower.pkt", PacketBytes({Echo("GENERAL", "a", "b")})).ok());
  ASSERT_EQ(Run({"IMPORT", "/nk"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 1);
  EXPECT_EQ(Names("C:\\IN"), std::vector<std::string>{"lower.pkt"});
}

TEST_F(TossTest, FirstMessageTypeZeroTossesNothing) {
  // A packet without messages is just its header and the zero end marker. The message added after
  // the marker must not be read.
  std::string pkt = PacketBytes({});
  pkt += EncodePackedMessage(Echo("GENERAL", "a", "b"));
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT", pkt).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 0);
}

// Bundles: the runner stands in for the archiver and drops packets into its cwd.
TEST_F(TossTest, BundlesAreUnpackedOneAtATimeInFreshDirectories) {
  // The bundle's kind is taken from its content: 00000005.th9 holds ZIP data and goes to unzip.
  // Whether a file is a bundle at all depends on its extension, in either letter case, so
  // 00000006.ZIP is passed over despite its ZIP signature.
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000004.MO0", ArcBytes("29CF6600.PKT")).ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000005.th9", ZipBytes({{"29CF6601.PKT"}})).ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000006.ZIP", std::string("PK\x03\x04rest", 8)).ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000007.SA0", "garbage").ok());
  int k = 0;
  // Runs in place of each archiver call. Counting k up gives each packet its own file name and
  // subject, so the second message is not taken for a duplicate of the first.
  runner_.OnRun([&](const platform::RecordingRunner::Call& call) {
    ASSERT_FALSE(call.options.cwd.empty());
    // Nothing of an earlier bundle is left in the directory.
    EXPECT_TRUE(Names(call.options.cwd).empty());
    ASSERT_TRUE(fs_.WriteFile(call.options.cwd + "/P" + std::to_string(++k) + ".PKT",
                              PacketBytes({Echo("GENERAL", "s" + std::to_string(k), "t")}))
                    .ok());
  });
  ASSERT_EQ(Run({"IMPORT"}), 0) << Output();
  // Four files give two calls: the one with the wrong extension is no bundle, and the one with
  // unknown content is moved to BAD without an archiver being started.
  ASSERT_EQ(runner_.calls().size(), 2u);
  const auto& arc = runner_.calls()[0];
  EXPECT_EQ(arc.argv[0], "arc");
  EXPECT_EQ(arc.argv[1], "xo");
  EXPECT_EQ(arc.options.stdio, platform::ChildStdio::kNull);
  EXPECT_TRUE(arc.options.discard_stdout);  // "Extracting file: ..." is not our output
  EXPECT_EQ(runner_.calls()[1].argv[0], "unzip");
  EXPECT_EQ(Highest("GENERAL"), 2);
  // The unknown one is kept in BAD; the ZIP-named file is no bundle and stays.
  EXPECT_EQ(Names("C:\\ARC"), std::vector<std::string>{"00000006.ZIP"});
  EXPECT_TRUE(fs_.Exists("C:\\ARC\\BAD\\00000007.SA0"));
  EXPECT_TRUE(Names("C:\\TMP").empty());
}

TEST_F(TossTest, BundleTheArchiverRefusesIsKept) {
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000004.MO0", ArcBytes("A.PKT")).ok());
  // The bundle's listing is in order, so the archiver is started; its nonzero exit status alone
  // must send the bundle to BAD.
  runner_.ScriptExit(2);
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_TRUE(fs_.Exists("C:\\ARC\\BAD\\00000004.MO0"));
  EXPECT_NE(Output().find("exited with status 2"), std::string::npos) << Output();
}

TEST_F(TossTest, ArcMemberNamesAreCheckedBeforeArcRuns) {
  // Cutting at 33 keeps the 29-byte header and four bytes of data and drops the two-byte end
  // marker, so a second archive can follow as the next member. The cut at 20 ends inside the
  // header.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"plain", ArcBytes("29CF6600.PKT"), true},
      {"two members", ArcBytes("A.PKT").substr(0, 33) + ArcBytes("B.PKT"), true},
      {"climbs out", ArcBytes("../../X.PKT"), false},
      {"absolute", ArcBytes("/etc/passwd"), false},
      {"dot file", ArcBytes(".profile"), false},
      {"cut short", ArcBytes("A.PKT").substr(0, 20), false},
      {"no end marker", ArcBytes("A.PKT").substr(0, 33), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckArcMemberNames(c.bytes).ok(), c.ok);
  }
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000004.MO0", ArcBytes("../EVIL.PKT")).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  // The listing is read before the archiver is started, so a refused name means no call at all.
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_TRUE(fs_.Exists("C:\\ARC\\BAD\\00000004.MO0"));
  EXPECT_NE(Output().find("unsafe ARC member name"), std::string::npos) << Output();
}

TEST_F(TossTest, ZipMembersAreCheckedBeforeUnzipRuns) {
  // The octal mode 0120777 marks a symbolic link, and the member's data is the link's target.
  const std::string link = ZipBytes({{"0000ABCD.PKT", "/home/sysop/private.pkt", 0120777}});
  std::string two = ZipBytes({{"A.PKT"}, {"B.PKT"}});
  std::string undercounted = two;
  // Changes the low byte of the total member count; the directory itself still lists two members.
  undercounted[undercounted.size() - 12] = 1;  // the end record claims one member
  std::string zip64 = ZipBytes({{"A.PKT"}});
  // These four bytes are the directory's offset. All ones there is the ZIP format's sign that the
  // real value is in a ZIP64 record.
  for (size_t i = zip64.size() - 6; i < zip64.size() - 2; ++i) zip64[i] = '\xff';
  std::string beyond = ZipBytes({{"A.PKT"}});
  // This is the offset's highest byte, so the directory seems to start at 0x10000000 or beyond,
  // about 268 million bytes into a tiny file.
  beyond[beyond.size() - 3] = 0x10;  // the directory's offset
  // Plain files, members made on DOS and directories pass; links and pipes do not. For the case
  // without an end record, the local part of A.PKT takes 30 + 5 + 4 = 39 bytes, so a cut at 40
  // leaves a single byte of the directory.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"plain", ZipBytes({{"29CF6600.PKT"}}), true},
      {"made on DOS", ZipBytes({{"29CF6600.PKT", "data", 0}}), true},
      {"two members", two, true},
      {"a directory", ZipBytes({{"OUT/", "", 040755}, {"OUT/A.PKT"}}), true},
      {"symbolic link", link, false},
      {"link after a packet", ZipBytes({{"A.PKT"}, {"B.PKT", "/etc/passwd", 0120777}}), false},
      {"pipe", ZipBytes({{"A.PKT", "", 010644}}), false},
      {"escape in a name", ZipBytes({{"A\x1b[2J.PKT"}}), false},
      {"more members than the end record says", undercounted, false},
      {"ZIP64", zip64, false},
      {"no end record", ZipBytes({{"A.PKT"}}).substr(0, 40), false},
      {"directory beyond the end", beyond, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckZipMembers(c.bytes).ok(), c.ok) << CheckZipMembers(c.bytes).ToString();
  }
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000004.MO0", link).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_TRUE(fs_.Exists("C:\\ARC\\BAD\\00000004.MO0"));
  EXPECT_NE(Output().find("ZIP member 0000ABCD.PKT is a symbolic link"), std::string::npos)
      << Output();
}

// The listing of a large bundle is walked too, a piece at a time: the unsafe
// name sits past the first 64 MiB.
TEST_F(TossTest, LargeBundlesAreCheckedWhole) {
  // 65u << 20 is 65 MiB, so the second member's header starts just over one MiB past the 64 MiB
  // mark.
  const std::string big(65u << 20, 'x');
  std::string arc = ArcBytes("A.PKT", big);
  arc.resize(arc.size() - 2);  // the end marker goes after the second member
  ASSERT_TRUE(fs_.WriteFile("C:\\ARC\\00000004.MO0", arc + ArcBytes("../EVIL.PKT")).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_TRUE(fs_.Exists("C:\\ARC\\BAD\\00000004.MO0"));
  EXPECT_NE(Output().find("unsafe ARC member name"), std::string::npos) << Output();
}

// Folders of a vxutil killed while it unpacked bundles are removed at the
// next start, unless another vxutil holds the run lock.
TEST_F(TossTest, TempFoldersLeftByACrashAreRemovedAtTheNextStart) {
  // The three folders differ in content: a packet, another file, and nothing. All of them must go.
  ASSERT_TRUE(fs_.WriteFile("C:\\TMP\\VXT00001\\29CF6600.PKT", "half").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\TMP\\VXT00002\\README", "x").ok());
  ASSERT_TRUE(fs_.MakeDir("C:\\TMP\\VXT00003").ok());
  // The folder's own name decides: KEEP stays although the file in it begins with VXT.
  ASSERT_TRUE(fs_.WriteFile("C:\\TMP\\KEEP\\VXT.TXT", "not ours").ok());
  {
    // Another vxutil is running: its folders are in use. IMPORT waits for it
    // and gives up without touching anything.
    auto other = RunLock::Take(fs_, platform::Wait::kNoWait);
    ASSERT_TRUE(other.ok()) << other.status().ToString();
    ASSERT_EQ(Run({"IMPORT"}), kExitBusy) << Output();
    EXPECT_TRUE(fs_.Exists("C:\\TMP\\VXT00001\\29CF6600.PKT"));
    EXPECT_NE(Output().find("Another VXUTIL is still working on this board"), std::string::npos)
        << Output();
    // The tosser on its own, run by a caller without the lock, leaves them too.
    msgbase::AreasBbs cfg;
    ASSERT_TRUE(msgbase::ReadAreasBbs(fs_, "AREAS.BBS", &cfg).ok());
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath(cfg.message_path);
    std::ostringstream lines;
    PlainTossDisplay display(lines);
    // Default options leave run_lock_held false, so Import has to find out for itself whether the
    // lock is free. When it is not, the import still succeeds and just leaves the folders alone.
    Tosser t(p_, cfg, vx, display, ImportOptions());
    ASSERT_TRUE(t.Import().ok());
    EXPECT_TRUE(fs_.Exists("C:\\TMP\\VXT00001\\29CF6600.PKT"));
    EXPECT_NE(lines.str().find("Another vxutil is running"), std::string::npos) << lines.str();
  }
  // The other holder's lock ended with the block above, so this run gets the lock and may clean
  // up.
  ASSERT_EQ(Run({"IMPORT"}), 0) << Output();
  for (const char* gone : {"C:\\TMP\\VXT00001", "C:\\TMP\\VXT00002", "C:\\TMP\\VXT00003"}) {
    EXPECT_FALSE(fs_.Exists(gone)) << gone;
  }
  EXPECT_TRUE(fs_.Exists("C:\\TMP\\KEEP\\VXT.TXT"));
  EXPECT_NE(Output().find("Removed 3 temporary folder(s) left by an earlier run"),
            std::string::npos)
      << Output();
  EXPECT_EQ(Highest("GENERAL"), 0);  // what the folder held is not mail of its own
}

TEST(TossTextTest, Rewrap) {
  // 69 + 1 + 30 makes 100 characters. The line is broken at its one space, and the CR takes the
  // place of that space.
  std::string hundred = std::string(69, 'a') + " " + std::string(30, 'b');
  // This line and the PATH line below have a space near their end where ordinary text might be
  // broken. Control lines must come through whole, since the nodes on a continuation line would
  // lose their keyword.
  std::string seen = "SEEN-BY: " + std::string(68, '1');
  ASSERT_EQ(seen.size(), 77u);
  std::string kludge =
      "\x01"
      "PATH: " +
      std::string(90, 'x') + " y";
  // Text without a final CR gets one, as the 90 unbroken letters show, but empty text stays empty.
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"break at the last space", hundred + "\r",
       std::string(69, 'a') + "\r" + std::string(30, 'b') + "\r"},
      {"lf and soft return dropped",
       "a\r\nb\x8d"
       "c\n",
       "a\rbc\r"},
      {"no space, no break", std::string(90, 'z'), std::string(90, 'z') + "\r"},
      {"control lines untouched", seen + " 2\r" + kludge + "\r", seen + " 2\r" + kludge + "\r"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RewrapPackedText(c.in), c.want);
  }
}

TEST(TossTextTest, SoftReturnsDependOnTheCharacterSet) {
  const std::string utf8_eto = "\xD1\x8D\xD1\x82\xD0\xBE";  // "это"
  // Byte 0x8D is a soft return only in CP437 text, which includes IBMPC and text that names no
  // character set. In UTF-8 it can be half of a letter, as in D1 8D, and in CP866 it is a letter
  // itself, so dropping it there would damage words. The "\x01" stands apart because the C of CHRS
  // is a hex digit and would join the escape.
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"no CHRS: soft return dropped", "ab\x8D" "cd\r", "abcd\r"},
      {"IBMPC", "\x01" "CHRS: IBMPC 2\rab\x8D" "cd\r", "\x01" "CHRS: IBMPC 2\rabcd\r"},
      {"CP437", "\x01" "CHRS: CP437 2\rab\x8D" "cd\r", "\x01" "CHRS: CP437 2\rabcd\r"},
      {"UTF-8 keeps the byte", "\x01" "CHRS: UTF-8 4\r" + utf8_eto + "\r",
       "\x01" "CHRS: UTF-8 4\r" + utf8_eto + "\r"},
      {"CP866 keeps it", "\x01" "CHRS: CP866 2\r\x8D\r", "\x01" "CHRS: CP866 2\r\x8D\r"},
      {"LATIN-1 in a long line", "\x01" "CHARSET: LATIN-1\r" + std::string(80, 'x') + "\x8D\r",
       "\x01" "CHARSET: LATIN-1\r" + std::string(80, 'x') + "\x8D\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RewrapPackedText(c.in), c.want);
  }
  // The name comes back in upper case and without the level number after it. It also counts when
  // the line is not the first of the text.
  EXPECT_EQ(CharacterSet("Hi\r\x01" "CHRS: utf-8 4\r"), "UTF-8");
  // The marker sits inside a line here, so quoted text does not change how the message is read.
  EXPECT_EQ(CharacterSet("quoting \x01" "CHRS: UTF-8 in a line\r"), "");
}

TEST(TossTextTest, SafeTagsAndWireForm) {
  EXPECT_TRUE(IsSafeAreaTag("COMP.LANG.C++") == false);
  EXPECT_TRUE(IsSafeAreaTag("FIDO_SYSOP-2$"));
  EXPECT_FALSE(IsSafeAreaTag(".."));
  EXPECT_FALSE(IsSafeAreaTag("A/B"));
  EXPECT_FALSE(IsSafeAreaTag(""));
  // The wire form drops the control byte from AREA and SEEN-BY, keeps it on PATH, and puts SEEN-BY
  // before PATH whatever the stored order was. The tag is written in upper case, and a CHRS line
  // is added when the text has none.
  std::string stored =
      "\x01"
      "AREA:GENERAL\rHello\r\x01PATH: 100/9\r\x01SEEN-BY: 100/5 9\r";
  EXPECT_EQ(WireEchomailText(stored, "general"),
            "AREA:GENERAL\r\x01"
            "CHRS: IBMPC 2\rHello\rSEEN-BY: 100/5 9\r\x01PATH: 100/9\r");
  // A message that came in with its own character set keeps it.
  EXPECT_EQ(WireEchomailText("\x01"
                             "CHRS: LATIN-1 2\rHi\r",
                             "general"),
            "AREA:GENERAL\r\x01"
            "CHRS: LATIN-1 2\rHi\r");
  // The blank before the CR is not part of the value; left in, it would make two copies of one
  // MSGID differ.
  EXPECT_EQ(FindMsgId("x\r\x01MSGID: 2:100/5 abcd \rq"), "2:100/5 abcd");
  // The value ends at the first CR or LF, or with the text; a marker inside a
  // line is no kludge.
  EXPECT_EQ(FindMsgId("\x01MSGID: 2:100/5 1\n2\r"), "2:100/5 1");
  EXPECT_EQ(FindMsgId("\x01MSGID: 2:100/5 1\r\n"), "2:100/5 1");
  EXPECT_EQ(FindMsgId("a\n\x01MSGID:  2:100/5 9"), "2:100/5 9");
  // The first marker is inside a line and is skipped, and the search goes on to the one that
  // starts a line.
  EXPECT_EQ(FindMsgId("a \x01MSGID: 1\r\x01MSGID: 2\r"), "2");
  EXPECT_EQ(FindMsgId("a \x01MSGID: 1\r"), "");
}

}  // namespace
}  // namespace kite::util

namespace kite::util {
namespace {

// A write failing anywhere in a toss stops it; the packet is deleted only when
// everything in it was stored, so a failed run loses nothing.
TEST(TossFaultTest, FailedWriteKeepsThePacket) {
  const std::string pkt =
      testing::PacketBytes({testing::Echo("GENERAL", "one", "a"), testing::Echo("TECH", "two", "b"),
                            testing::Net("n", "hello\r")});
  bool saw_failure = false, saw_success = false;
  // Each round makes a later write fail. Once n is higher than the number of writes a toss needs,
  // the run succeeds and the loop ends; 200 merely keeps a toss that never succeeds from looping
  // forever.
  for (int n = 1; n < 200 && !saw_success; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    // A new board for each round, so that nothing a failed run left behind affects the next.
    // TestBody is pure virtual in the GoogleTest base class and needs a body before the fixture
    // can be used as a plain object.
    struct Board : testing::UtilFixture {
      void TestBody() override {}
    } b;
    // Written before the fault is set, so that it does not count toward n.
    ASSERT_TRUE(b.fs_.WriteFile("C:\\IN\\A.PKT", pkt).ok());
    b.fs_.FailAfter(n, platform::MemFileSystem::Fault::kIo);
    int rc = b.Run({"IMPORT"});
    // The fault is lifted before the checks below use the file system.
    b.fs_.ClearFault();
    if (rc == 0) {
      saw_success = true;
      EXPECT_FALSE(b.fs_.Exists("C:\\IN\\A.PKT"));
      EXPECT_EQ(b.Highest("GENERAL"), 1);
      EXPECT_EQ(b.Highest("TECH"), 1);
    } else {
      saw_failure = true;
      EXPECT_TRUE(b.fs_.Exists("C:\\IN\\A.PKT")) << b.Output();
      EXPECT_NE(b.Output().find("Run-time error"), std::string::npos);
    }
  }
  // Without a failure the fault was never reached, and without a success the limit was too low;
  // either way the loop would have proved nothing.
  EXPECT_TRUE(saw_failure);
  EXPECT_TRUE(saw_success);
}

}  // namespace
}  // namespace kite::util
