#include "util/export.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <functional>

#include "msgbase/fido/fido_message.h"
#include "util/bundle.h"
#include "util/himark.h"
#include "util/testing/util_fixture.h"

namespace kite::util {
namespace {

using testing::ReadPacket;

class ExportTest : public testing::UtilFixture {
 protected:
  // The archiver stand-in: keeps each packet it is asked to move, creates the
  // bundle and removes the packet as "arc m" does.
  void FakeArchiver() {
    runner_.OnRun([this](const platform::RecordingRunner::Call& call) {
      ASSERT_GE(call.argv.size(), 4u);
      const std::string& bundle = call.argv[call.argv.size() - 2];
      const std::string& packet = call.argv.back();
      auto bytes = fs_.ReadFile(packet);
      ASSERT_TRUE(bytes.ok());
      packets_.push_back(*bytes);
      auto old = fs_.ReadFile(bundle);
      ASSERT_TRUE(fs_.WriteFile(bundle, (old.ok() ? *old : std::string("\x1a\x08", 2)) + "+").ok());
      ASSERT_TRUE(fs_.Remove(packet).ok());
    });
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
  EXPECT_EQ(*fs_.ReadFile(bundle), std::string("\x1a\x08++", 4));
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

TEST_F(ExportTest, APacketNeverTakesTheNameOfOneInsideItsBundle) {
  // "arc m" as it behaves: the packet becomes a member of the bundle, and a
  // member of the same name is replaced.
  std::map<std::string, std::vector<std::string>> bundles;  // bundle -> members
  runner_.OnRun([&](const platform::RecordingRunner::Call& call) {
    const std::string& bundle = call.argv[call.argv.size() - 2];
    const std::string& packet = call.argv.back();
    std::vector<std::string>& members = bundles[bundle];
    std::erase(members, packet.substr(packet.find_last_of('/') + 1));
    members.push_back(packet.substr(packet.find_last_of('/') + 1));
    std::string arc;
    for (std::string n : members) {
      n.resize(13, '\0');
      arc += std::string("\x1a\x02", 2) + n + std::string("\x01\0\0\0", 4) + std::string(6, '\0') +
             std::string("\x01\0\0\0", 4) + "x";
    }
    ASSERT_TRUE(fs_.WriteFile(bundle, arc + std::string("\x1a\0", 2)).ok());
    ASSERT_TRUE(fs_.Remove(packet).ok());
  });
  runner_.SetDefaultExit(0);
  // Two exports in the same second (the clock stands still).
  Post("TECH", "first", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  Post("TECH", "second", "x\r");
  ASSERT_EQ(Run({"EXPORT"}), 0);
  // Each link's bundle holds both packets, under two names.
  ASSERT_EQ(bundles.size(), 2u);
  for (const auto& [bundle, members] : bundles) {
    SCOPED_TRACE(bundle);
    EXPECT_EQ(members.size(), 2u);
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

// Forwards to another FileSystem and calls `on_open` before every Open.
class HookFileSystem : public platform::FileSystem {
 public:
  HookFileSystem(platform::FileSystem& base, std::function<void(std::string_view)> on_open)
      : base_(base), on_open_(std::move(on_open)) {}
  Result<std::unique_ptr<platform::File>> Open(std::string_view path, platform::Access a,
                                               platform::Create c) override {
    on_open_(path);
    return base_.Open(path, a, c);
  }
  Status Remove(std::string_view p) override { return base_.Remove(p); }
  Status Rename(std::string_view f, std::string_view t) override { return base_.Rename(f, t); }
  Status List(std::string_view d, std::string_view pat,
              std::vector<platform::DirEntry>* out) override {
    return base_.List(d, pat, out);
  }
  Status Stat(std::string_view p, platform::DirEntry* out) override { return base_.Stat(p, out); }
  bool Exists(std::string_view p) override { return base_.Exists(p); }
  Status MakeDir(std::string_view p) override { return base_.MakeDir(p); }
  Status RemoveDir(std::string_view p) override { return base_.RemoveDir(p); }
  std::string RealPath(std::string_view p) override { return base_.RealPath(p); }

 private:
  platform::FileSystem& base_;
  std::function<void(std::string_view)> on_open_;
};

TEST_F(ExportTest, MailWrittenDuringTheScanWaitsForTheNextRun) {
  Post("TECH", "before", "x\r");
  int opens = 0;
  // A node posts after TECH was scanned but before its mark is set (opens of
  // HIMARK.DAT: GENERAL get and set, TECH get, TECH set).
  HookFileSystem hook(fs_, [&](std::string_view path) {
    if (path.find("HIMARK.DAT") != std::string_view::npos && ++opens == 4) {  // TECH's SetHighMark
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
