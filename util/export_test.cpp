#include "util/export.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <functional>

#include "msgbase/fido/fido_message.h"
#include "util/bundle.h"
#include "util/himark.h"
#include "util/testing/hook_file_system.h"
#include "util/testing/util_fixture.h"

namespace kite::util {
namespace {

using testing::ReadPacket;

// A stored ARC archive: each member's 29-byte header, then its bytes.
std::string ArcOf(const std::map<std::string, std::string>& members) {
  std::string arc;
  for (const auto& [name, bytes] : members) {
    std::string n = name;
    n.resize(13, '\0');
    std::string size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>(bytes.size() >> (8 * i));
    arc += std::string("\x1a\x02", 2) + n + size + std::string(6, '\0') + size + bytes;
  }
  return arc + std::string("\x1a\0", 2);
}

std::map<std::string, std::string> MembersOf(std::string_view arc) {
  std::map<std::string, std::string> members;
  size_t pos = 0;
  while (pos + 29 <= arc.size() && arc[pos] == '\x1a' && arc[pos + 1] != 0) {
    std::string_view name = arc.substr(pos + 2, 13);
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<uint8_t>(arc[pos + 15 + i])) << (8 * i);
    members[std::string(name.substr(0, name.find('\0')))] = std::string(arc.substr(pos + 29, size));
    pos += 29 + size;
  }
  return members;
}

using testing::Killed;

// The archiver stand-in, "arc a" as it behaves: the packet becomes a member of
// the bundle (one of the same name is replaced) and stays where it is; each
// packet it is given is kept in `*packets`.
platform::RecordingRunner::SideEffect ArcAdd(platform::MemFileSystem& fs,
                                             std::vector<std::string>* packets) {
  return [&fs, packets](const platform::RecordingRunner::Call& call) {
    ASSERT_GE(call.argv.size(), 4u);
    const std::string& bundle = call.argv[call.argv.size() - 2];
    const std::string& packet = call.argv.back();
    auto bytes = fs.ReadFile(packet);
    ASSERT_TRUE(bytes.ok());
    packets->push_back(*bytes);
    auto old = fs.ReadFile(bundle);
    std::map<std::string, std::string> members = MembersOf(old.ok() ? *old : "");
    members[packet.substr(packet.find_last_of("/\\") + 1)] = *bytes;
    ASSERT_TRUE(fs.WriteFile(bundle, ArcOf(members)).ok());
  };
}

class ExportTest : public testing::UtilFixture {
 protected:
  void FakeArchiver() { runner_.OnRun(ArcAdd(fs_, &packets_)); }
  // Subject -> how many times the packets of a bundle carry it.
  std::map<std::string, int> SubjectsIn(const std::string& bundle) {
    std::map<std::string, int> subjects;
    auto bytes = fs_.ReadFile(bundle);
    EXPECT_TRUE(bytes.ok()) << bundle;
    if (!bytes.ok()) return subjects;
    for (const auto& [name, packet] : MembersOf(*bytes)) {
      PacketHeader h;
      for (const PackedMessage& m : ReadPacket(packet, &h)) ++subjects[m.subject];
    }
    return subjects;
  }
  std::vector<std::string> packets_;
};

TEST_F(ExportTest, ScanListsNewMessagesForLinksThatHaveNotSeenThem) {
  for (int i = 1; i <= 12; ++i) Post("TECH", "m" + std::to_string(i), "text\r");
  ASSERT_TRUE(SetHighMark(fs_, "C:\\MSG\\", "TECH", 10).ok());
  // Makes MAKEPACKET a no-op so the lists stay to be looked at.
  ASSERT_EQ(Run({"EXPORT"}), 0);
  EXPECT_NE(Output().find("Processing messages 11 to 12 in area: TECH."), std::string::npos)
      << Output();
  EXPECT_NE(Output().find("No messages to process in area: GENERAL."), std::string::npos);
  EXPECT_NE(Output().find("  Area: TECH  Num: 11 --> 171/205"), std::string::npos);
  EXPECT_NE(Output().find("  Area: TECH  Num: 12 --> Additional path added for 100/9."),
            std::string::npos);
  EXPECT_EQ(*GetHighMark(fs_, "C:\\MSG\\", "TECH"), 12);
  EXPECT_EQ(Body("TECH", 11), "text\r\x01PATH: 100/9\r\x01SEEN-BY: 100/9 171/205 206\r");
  EXPECT_EQ(Body("TECH", 10), "text\r");
  ASSERT_EQ(runner_.calls().size(), 2u);  // one bundle per link
}

TEST_F(ExportTest, ListsHoldTagAndNumberPerLink) {
  FakeArchiver();
  runner_.SetDefaultExit(0);
  for (int i = 1; i <= 2; ++i) Post("TECH", "m" + std::to_string(i), "text\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  ASSERT_EQ(packets_.size(), 2u);
  PacketHeader h;
  auto msgs = ReadPacket(packets_[0], &h);
  EXPECT_EQ(h.orig_net, 100);
  EXPECT_EQ(h.orig_node, 9);
  EXPECT_EQ(h.dest_net, 171);
  EXPECT_EQ(h.dest_node, 205);
  EXPECT_EQ(h.year, 2026);
  EXPECT_EQ(h.month, 0);  // January
  EXPECT_EQ(h.product_code, 5);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1].subject, "m2");
  EXPECT_EQ(msgs[1].dest_net, 171);
  EXPECT_EQ(msgs[1].dest_node, 205);
  EXPECT_EQ(msgs[0].text, "AREA:TECH\r\x01" "CHRS: IBMPC 2\rtext\rSEEN-BY: 100/9 171/205 206\r\x01PATH: 100/9\r");
  EXPECT_EQ(msgs[0].attribute, 0);  // the local bit stays home
  // The stored message keeps no area line.
  EXPECT_EQ(Body("TECH", 1).find("AREA:"), std::string::npos);
  EXPECT_NE(Output().find("  Message 1  in area TECH [NEW AREA]"), std::string::npos) << Output();
  EXPECT_TRUE(Names("C:\\MSG", "*.EXP").empty());
}

TEST_F(ExportTest, LinkPasswordAndOutboundDirectoryFromAreasBbs) {
  FakeArchiver();
  ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", std::string(testing::kAreasBbs) +
                                             "-OUTBOUND C:\\BINKD\\OUT\r\n"
                                             "-ARCHIVER zip\r\n")
                  .ok());
  Post("GENERAL", "m", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0) << Output();
  ASSERT_EQ(packets_.size(), 2u);
  PacketHeader h;
  ReadPacket(packets_[0], &h);
  EXPECT_EQ(h.dest_node, 5);
  EXPECT_EQ(h.password, "SESAME");
  ReadPacket(packets_[1], &h);
  EXPECT_EQ(h.dest_node, 7);
  EXPECT_EQ(h.password, "");
  EXPECT_TRUE(fs_.Exists("C:\\BINKD\\OUT\\00640005.FLO"));
  EXPECT_FALSE(fs_.Exists("C:\\OUT\\00640005.FLO"));
  EXPECT_EQ(runner_.calls()[0].argv[0], "zip");
}

TEST_F(ExportTest, MessageSeenByEveryoneIsLeftAlone) {
  int n = Post("TECH", "m", "text\r\x01SEEN-BY: 100/9 171/205 206\r\x01PATH: 171/205\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  EXPECT_EQ(Body("TECH", n), "text\r\x01SEEN-BY: 100/9 171/205 206\r\x01PATH: 171/205\r");
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Output().find("Num: 1 -->"), std::string::npos);
}

TEST_F(ExportTest, MarkAboveHighestIsReset) {
  Post("TECH", "m", "x\r");
  ASSERT_TRUE(SetHighMark(fs_, "C:\\MSG\\", "TECH", 40).ok());
  ASSERT_EQ(Run({"EXPORT"}), 0);
  EXPECT_NE(Output().find("No messages to process in area: TECH."), std::string::npos);
  EXPECT_EQ(*GetHighMark(fs_, "C:\\MSG\\", "TECH"), 1);
}

TEST_F(ExportTest, NewBundleGetsAttachAndFlowLineOnce) {
  FakeArchiver();
  Post("TECH", "m1", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  Post("TECH", "m2", "y\r");
  clock_.AdvanceSeconds(1);
  ASSERT_EQ(Run({"EXPORT"}), 0);
  std::string bundle = "C:\\OUT\\" + BundleFileName(100, 9, 171, 205, clock_.Now().weekday);
  EXPECT_EQ(MembersOf(*fs_.ReadFile(bundle)).size(), 2u);
  // One attach message per bundle (two links, so two messages in all).
  auto top = msgbase::HighestFidoMessage(fs_, "C:\\OUT");
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(*top, 2);
  msgbase::MessageHeader h;
  ASSERT_TRUE(msgbase::ReadFidoHeader(fs_, "C:\\OUT\\1.MSG", &h).ok());
  EXPECT_EQ(h.from, "VXUTIL");
  EXPECT_EQ(h.to, "SYSOP");
  EXPECT_EQ(h.attribute, 401);  // private, file attached, kill/sent, local
  EXPECT_EQ(h.dest_net, 171);
  EXPECT_EQ(h.subject.substr(h.subject.size() - 12), BundleFileName(100, 9, 171, 205, 4));
  auto flo = fs_.ReadFile("C:\\OUT\\00AB00CD.FLO");
  ASSERT_TRUE(flo.ok());
  EXPECT_EQ(*flo, "^" + fs_.RealPath(bundle) + "\n");
}

// While binkd is in session with a link (its .BSY beside the flow files) its
// flow file gets nothing: binkd rewrites it when the session ends. The list
// waits, from the start of the run or from a session begun while the bundle
// was made, and the next run sends it once.
TEST_F(ExportTest, ALinkInSessionGetsItsMailAfterTheSession) {
  FakeArchiver();
  const std::string bsy = "C:\\OUT\\00AB00CD.BSY";
  const std::string bundle = "C:\\OUT\\" + BundleFileName(100, 9, 171, 205, clock_.Now().weekday);
  Post("TECH", "m1", "x\r");
  ASSERT_TRUE(fs_.WriteFile(bsy, "").ok());
  ASSERT_EQ(Run({"EXPORT"}), 0);
  EXPECT_NE(Output().find("Mail for 171/205 waits: the mailer is in session with it (" + bsy +
                          "); its export list stays for the next run."),
            std::string::npos)
      << Output();
  EXPECT_FALSE(fs_.Exists("C:\\OUT\\00AB00CD.FLO"));
  EXPECT_TRUE(fs_.Exists("C:\\MSG\\00AB00CD.EXP"));
  EXPECT_TRUE(fs_.Exists("C:\\OUT\\00AB00CE.FLO"));  // the other link is not held up
  ASSERT_TRUE(fs_.Remove(bsy).ok());

  // The session begins while the archiver adds the packet.
  Post("TECH", "m2", "y\r");
  runner_.OnRun([&, add = ArcAdd(fs_, &packets_)](const platform::RecordingRunner::Call& call) {
    add(call);
    EXPECT_TRUE(fs_.WriteFile(bsy, "").ok());
  });
  ASSERT_EQ(Run({"EXPORT"}), 0);
  EXPECT_FALSE(fs_.Exists("C:\\OUT\\00AB00CD.FLO"));
  EXPECT_TRUE(fs_.Exists("C:\\MSG\\00AB00CD.EXS"));
  ASSERT_TRUE(fs_.Remove(bsy).ok());
  FakeArchiver();
  ASSERT_EQ(Run({"EXPORT"}), 0) << Output();
  EXPECT_EQ(*fs_.ReadFile("C:\\OUT\\00AB00CD.FLO"), "^" + fs_.RealPath(bundle) + "\n");
  EXPECT_EQ(SubjectsIn(bundle), (std::map<std::string, int>{{"m1", 1}, {"m2", 1}}));
  EXPECT_TRUE(Names("C:\\MSG", "*.EX?").empty());
}

TEST_F(ExportTest, PacketsInOneSecondNeverShareAName) {
  // An archiver that leaves every packet where it is.
  runner_.SetDefaultExit(0);
  Post("TECH", "m1", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  auto pkts = Names("C:\\OUT", "*.PKT");
  EXPECT_EQ(pkts.size(), 2u);
  // A failed archiver leaves the packet and sends it loose.
  auto flo = fs_.ReadFile("C:\\OUT\\00AB00CE.FLO");
  ASSERT_TRUE(flo.ok());
  EXPECT_NE(flo->find(".PKT"), std::string::npos) << *flo;
}

// A run killed with its packet's name in the journal; meanwhile a netmail
// packet took that name in the outbound. When the archiver then fails, the
// packet goes out loose under another name, not over the netmail.
TEST_F(ExportTest, ALoosePacketNeverReplacesOneThatTookItsJournalName) {
  runner_.SetDefaultExit(0);  // an archiver that adds nothing
  Post("TECH", "m1", "x\r");
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\00AB00CD.EXP", "TECH 1\r\n").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\00AB00CD.EXS", "P 19060000.PKT 1\r\nC:\\OUT\\X.TH0\r\n").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\19060000.PKT", "the netmail packet").ok());
  ASSERT_EQ(Run({"MAKEPACKET"}), 0) << Output();
  EXPECT_EQ(*fs_.ReadFile("C:\\OUT\\19060000.PKT"), "the netmail packet");
  auto flo = fs_.ReadFile("C:\\OUT\\00AB00CD.FLO");
  ASSERT_TRUE(flo.ok());
  const std::string loose = flo->substr(flo->find_last_of('/') + 1, 12);
  EXPECT_NE(loose, "19060000.PKT");
  PacketHeader h;
  auto msgs = ReadPacket(*fs_.ReadFile("C:\\OUT\\" + loose), &h);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].subject, "m1");
  EXPECT_TRUE(Names("C:\\MSG", "*.EX?").empty());
}

TEST_F(ExportTest, APacketNeverTakesTheNameOfOneInsideItsBundle) {
  FakeArchiver();
  // Two exports in the same second (the clock stands still).
  Post("TECH", "first", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  Post("TECH", "second", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  // Each link's bundle holds both packets, under two names.
  for (uint16_t node : {205, 206}) {
    const std::string bundle = "C:\\OUT\\" + BundleFileName(100, 9, 171, node, clock_.Now().weekday);
    SCOPED_TRACE(bundle);
    EXPECT_EQ(MembersOf(*fs_.ReadFile(bundle)).size(), 2u);
    EXPECT_EQ(SubjectsIn(bundle), (std::map<std::string, int>{{"first", 1}, {"second", 1}}));
  }
}

TEST_F(ExportTest, KillOldArcmailKeepsNamedBundles) {
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\0000FFFC.MO0", "a").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\0000FFFD.TU1", "b").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\0000FFFE.WE0", "c").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\0000FFFF.PKT", "d").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\REPORT.MON", "not mail").ok());
  msgbase::MessageHeader h;
  h.from = "VXUTIL";
  h.subject = "C:\\OUT\\0000FFFC.MO0";
  ASSERT_TRUE(msgbase::WriteFidoMessage(fs_, "C:\\NET\\1.MSG", h).ok());
  h.subject = "/srv/ftn/out/0000fffd.tu1";
  ASSERT_TRUE(msgbase::WriteFidoMessage(fs_, "C:\\NET\\2.MSG", h).ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\00640005.FLO", "^/elsewhere/0000FFFE.WE0\r\n").ok());
  ASSERT_EQ(Run({"KILLOLDARCMAIL"}), 0);
  EXPECT_EQ(Names("C:\\OUT"),
            (std::vector<std::string>{"0000FFFC.MO0", "0000FFFD.TU1", "0000FFFE.WE0",
                                      "0000FFFF.PKT", "00640005.FLO", "REPORT.MON"}));
  ASSERT_TRUE(fs_.Remove("C:\\NET\\1.MSG").ok());
  ASSERT_TRUE(fs_.WriteFile("C:\\OUT\\00640005.FLO", "").ok());
  ASSERT_EQ(Run({"KILLOLDARCMAIL"}), 0);
  EXPECT_NE(Output().find("Deleting 0000FFFC.MO0."), std::string::npos) << Output();
  EXPECT_EQ(Names("C:\\OUT"), (std::vector<std::string>{"0000FFFD.TU1", "0000FFFF.PKT",
                                                        "00640005.FLO", "REPORT.MON"}));
}

TEST_F(ExportTest, ListLineForAMessageDeletedMeanwhileSendsNothingOfIt) {
  FakeArchiver();
  Post("TECH", "kept", "x\r");
  int gone = Post("TECH", "gone", "y\r");
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\00AB00CD.EXP", "TECH 1\r\nTECH 2\r\n").ok());
  msgbase::VxBase vx(fs_);
  vx.SetMessageBasePath("C:\\MSG\\");
  ASSERT_TRUE(vx.DeleteMessage("TECH", gone).ok());
  ASSERT_EQ(Run({"MAKEPACKET"}), 0);
  ASSERT_EQ(packets_.size(), 1u);
  PacketHeader h;
  auto msgs = ReadPacket(packets_[0], &h);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].subject, "kept");
  EXPECT_NE(Output().find("  Message 2  in area TECH [deleted, not sent]"), std::string::npos)
      << Output();
}

TEST_F(ExportTest, MailWrittenDuringTheScanWaitsForTheNextRun) {
  Post("TECH", "before", "x\r");
  int opens = 0;
  // A node posts after TECH was scanned but before its mark is set (opens of
  // HIMARK.DAT: GENERAL get and set, TECH get, TECH set).
  testing::HookFileSystem hook(fs_, [&](std::string_view call, std::string_view path) {
    if (call == "Open" && path.find("HIMARK.DAT") != std::string_view::npos && ++opens == 4) {  // TECH's SetHighMark
      Post("TECH", "during", "y\r");
    }
  });
  p_.fs = &hook;
  ASSERT_EQ(Run({"EXPORT"}), 0);
  p_.fs = &fs_;
  ASSERT_EQ(Highest("TECH"), 2);
  EXPECT_EQ(*GetHighMark(fs_, "C:\\MSG\\", "TECH"), 1);
  ASSERT_EQ(Run({"EXPORT"}), 0);
  EXPECT_NE(Output().find("Processing messages 2 to 2 in area: TECH."), std::string::npos)
      << Output();
  EXPECT_NE(Body("TECH", 2).find("171/205 206"), std::string::npos);
}

// arc writes the new archive elsewhere, removes the old one and renames the
// new one in: killed between the two, every packet the bundle held was gone.
TEST_F(ExportTest, AnArchiverKilledHalfwayNeverCostsTheBundle) {
  FakeArchiver();
  Post("TECH", "first", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  Post("TECH", "second", "x\r");
  runner_.OnRun([&](const platform::RecordingRunner::Call& call) {
    ASSERT_TRUE(fs_.Remove(call.argv[call.argv.size() - 2]).ok());
    throw Killed{};
  });
  EXPECT_THROW(Run({"EXPORT"}), Killed);
  FakeArchiver();
  ASSERT_EQ(Run({"EXPORT"}), 0) << Output();
  const std::string bundle = "C:\\OUT\\" + BundleFileName(100, 9, 171, 205, clock_.Now().weekday);
  EXPECT_EQ(SubjectsIn(bundle), (std::map<std::string, int>{{"first", 1}, {"second", 1}}));
}

// A run killed at each step of sending a list, then a normal run: the far side
// gets every message once, from one bundle named once in the flow file, and
// nothing is left half done.
TEST_F(ExportTest, ARunKilledWhileSendingAListIsFinishedByTheNextWithoutDoubles) {
  struct Moment {
    const char* what;
    const char* call;
    const char* path_part;
  } moments[] = {
      {"packet made, not yet in the bundle", "Rename", "VXUTIL.WRK"},
      {"bundle made, not yet in the flow file", "Open", ".FLO"},
      {"flow file written, list not yet removed", "Remove", ".EXP"},
      {"list removed, journal not yet", "Remove", ".EXS"},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    struct Board : testing::UtilFixture {
      void TestBody() override {}
    } board;
    std::vector<std::string> packets;
    board.runner_.OnRun(ArcAdd(board.fs_, &packets));
    board.Post("TECH", "first", "x\r");
    ASSERT_EQ(board.Run({"EXPORT"}), 0);
    board.Post("TECH", "second", "x\r");
    bool killed = false;
    testing::HookFileSystem hook(board.fs_, [&](std::string_view call, std::string_view path) {
      if (!killed && call == m.call && path.find(m.path_part) != std::string_view::npos) {
        killed = true;
        throw Killed{};
      }
    });
    board.p_.fs = &hook;
    EXPECT_THROW(board.Run({"EXPORT"}), Killed);
    board.p_.fs = &board.fs_;
    ASSERT_EQ(board.Run({"EXPORT"}), 0) << board.Output();
    for (uint16_t node : {205, 206}) {
      const std::string name = BundleFileName(100, 9, 171, node, board.clock_.Now().weekday);
      std::map<std::string, int> subjects;
      for (const auto& [member, packet] : MembersOf(*board.fs_.ReadFile("C:\\OUT\\" + name))) {
        PacketHeader h;
        for (const PackedMessage& pm : ReadPacket(packet, &h)) ++subjects[pm.subject];
      }
      EXPECT_EQ(subjects, (std::map<std::string, int>{{"first", 1}, {"second", 1}})) << name;
      auto flo = board.fs_.ReadFile("C:\\OUT\\" + NetNodeFileName(171, node, "FLO"));
      ASSERT_TRUE(flo.ok());
      EXPECT_EQ(*flo, "^" + board.fs_.RealPath("C:\\OUT\\" + name) + "\n");
    }
    EXPECT_TRUE(board.Names("C:\\MSG", "*.EX?").empty());
    EXPECT_TRUE(board.Names("C:\\OUT", "*.PKT").empty());
    EXPECT_TRUE(board.Names("C:\\OUT\\VXUTIL.WRK").empty());
  }
}

TEST(BundleNamesTest, Names) {
  EXPECT_EQ(NetNodeFileName(171, 205, "EXP"), "00AB00CD.EXP");
  EXPECT_EQ(PacketFileName(21, 14, 5, 9), "150E0509.PKT");
  EXPECT_EQ(BundleFileName(100, 5, 100, 9, 1), "0000FFFC.MO0");
  EXPECT_EQ(BundleFileName(100, 9, 171, 205, 0), "FFB9FF3C.SU0");
  for (const char* yes : {"A1B2C3D4.MO1", "0000FFFF.TH9", "0000ffff.sa0", "X.SUZ"})
    EXPECT_TRUE(IsBundleName(yes)) << yes;
  for (const char* no : {"0000FFFF.PKT", "0000FFFF.ZIP", "NODOT", "A.M"})
    EXPECT_FALSE(IsBundleName(no)) << no;
  EXPECT_TRUE(IsOutgoingBundleName("0000fffc.mo0"));
  for (const char* no : {"REPORT.MON", "0000FFFC.MO", "0000FFFG.MO0", "0000FFFC.MO0.BAK"})
    EXPECT_FALSE(IsOutgoingBundleName(no)) << no;
  EXPECT_EQ(DetectBundleKind(std::string("PK\x03\x04", 4)), BundleKind::kZip);
  EXPECT_EQ(DetectBundleKind(std::string("\x1a\x08", 2)), BundleKind::kArc);
  EXPECT_EQ(DetectBundleKind("hello"), BundleKind::kUnknown);
}

}  // namespace
}  // namespace kite::util
