// Mail made by Debian's crashmail and crashwrite, whole and damaged, through
// IMPORT, IMPORTFIDO, COUNT, SHOW, PACK and EXPORT: every message is stored
// once, or kept in BAD with a report, and nothing stored before is lost. The
// fixtures are made when the test runs, so they are what crashmail writes today.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/fido/fido_message.h"
#include "msgbase/vx/vx_base.h"
#include "platform/linux/linux_file_system.h"
#include "util/testing/interop_test_util.h"

namespace kite::util {
namespace {

using namespace testing;

// crashmail's mail committed with the sources (util/testdata/make-crashmail-mail.sh
// made it), for the checks that need no crashmail to run.
const fs::path kTestData = fs::path(KITE_SOURCE_DIR) / "util" / "testdata";

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class CrashmailMailTest : public InteropFixture {
 public:
  // Subjects of the undeleted messages of a VX area, in number order.
  std::vector<std::string> Subjects(const fs::path& board, const std::string& tag) {
    std::vector<std::string> out;
    platform::LinuxFileSystem lfs;
    msgbase::VxBase vx(lfs);
    vx.SetMessageBasePath((board / "msg").string() + "/");
    auto top = vx.HighestVxMessage(tag);
    if (!top.ok() || *top == 0) return out;
    EXPECT_TRUE(vx.OpenVxArea(tag).ok());
    for (int n = 1; n <= *top; ++n) {
      msgbase::VxIndexRecord r;
      EXPECT_TRUE(vx.ReadVxIndex(n, &r).ok());
      if (!r.IsDeleted()) out.push_back(r.subject);
    }
    return out;
  }

  // Subjects of the messages of a *.MSG directory (crashmail's areas, our netmail).
  std::vector<std::string> FidoSubjects(const fs::path& dir) {
    std::vector<std::string> out;
    platform::LinuxFileSystem lfs;
    for (const fs::path& f : Files(dir, ".msg")) {
      msgbase::MessageHeader h;
      EXPECT_TRUE(msgbase::ReadFidoHeader(lfs, f.string(), &h).ok());
      out.push_back(h.subject);
    }
    return out;
  }

  // What a mailer does with crashmail's mail for us: packets into the packet
  // inbound, bundles into the bundle inbound, a name already there bumped as
  // binkd does (the last character counts up).
  void Deliver(const std::vector<fs::path>& mail, const fs::path& board) {
    for (const fs::path& f : mail) {
      std::string ext = f.extension().string();
      for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      fs::path to = board / (ext == ".pkt" ? "in" : "arc") / f.filename();
      while (fs::exists(to)) {
        std::string name = to.filename().string();
        ++name.back();
        to = to.parent_path() / name;
      }
      fs::copy_file(f, to);
    }
  }

  // IMPORTFIDO of crashmail's *.MSG area `dir` into a new VX area: `subjects`
  // in order, from "User 1" on, each once, counted, shown and kept by PACK.
  void ExpectImportFido(const fs::path& dir, const std::vector<std::string>& subjects) {
    fs::path b = Board("vx_fido", "2:100/9", "/fido/general GENERAL 2:100/5\n");
    std::string out;
    ASSERT_EQ(Vxutil(b, {"IMPORTFIDO", dir.string(), "GENERAL"}, &out), 0) << out;
    EXPECT_EQ(Subjects(b, "GENERAL"), subjects) << out;
    ASSERT_EQ(Vxutil(b, {"COUNT", "GENERAL"}, &out), 0) << out;
    EXPECT_TRUE(
        out.ends_with("\n" + std::to_string(subjects.size()) + " undeleted messages present.\n"))
        << out;
    const int first = VxHighest(b, "GENERAL") - static_cast<int>(subjects.size()) + 1;
    for (size_t k = 0; k < subjects.size(); ++k) {
      ASSERT_EQ(Vxutil(b, {"SHOW", "GENERAL", std::to_string(first + k)}, &out), 0) << out;
      EXPECT_NE(out.find("Subject: " + subjects[k] + "\n"), std::string::npos) << out;
      EXPECT_NE(out.find("   From: User " + std::to_string(k + 1) + "\n"), std::string::npos);
      EXPECT_NE(out.find("\nHello from crashmail land\nsecond line\n"), std::string::npos) << out;
    }
    ASSERT_EQ(Vxutil(b, {"PACK", "GENERAL"}, &out), 0) << out;
    EXPECT_EQ(VxHighest(b, "GENERAL"), static_cast<int>(subjects.size())) << out;
    EXPECT_EQ(Subjects(b, "GENERAL"), subjects) << out;
    fs::remove_all(b);
  }

  // One crashwrite message per call into the `src` of system `c`: echomail when
  // `area` is given, else netmail to us. crashwrite numbers its MSGIDs by the
  // free packet names of its folder, so all write into one folder first: two
  // systems never send the same MSGID.
  void Write(const fs::path& c, const std::string& from, const std::string& subject,
             const std::string& area) {
    std::vector<std::string> args = {"FROMNAME", from,    "FROMADDR", "2:100/5",
                                     "SUBJECT",  subject, "TEXT",     (c / "text.txt").string()};
    if (area.empty()) {
      args.insert(args.end(), {"TONAME", "Vx Sysop", "TOADDR", "2:100/9"});
    } else {
      args.insert(args.end(), {"TONAME", "All", "AREA", area, "ORIGIN", "Crash origin"});
    }
    const fs::path written = root_ / "crashwrite";
    fs::create_directories(written);
    std::vector<fs::path> before = Files(written, ".pkt");
    Crashwrite(written, args);
    for (const fs::path& f : Files(written, ".pkt")) {
      if (std::find(before.begin(), before.end(), f) == before.end()) {
        fs::copy_file(f, c / "src" / f.filename());
        return;
      }
    }
    ADD_FAILURE() << "crashwrite wrote no packet";
  }
};

TEST_F(CrashmailMailTest, PacketsAndBundlesAreStoredOnceShownPackedAndPassedOnWhole) {
  REQUIRE_PROGRAMS("crashmail", "crashwrite", "arc", "zip", "unzip", "timeout");
  fs::path b =
      Board("vx", "2:100/9", "/fido/general GENERAL 2:100/5 2:100/8\n/fido/tech TECH 2:100/5\n");
  std::vector<std::string> general, tech, netmail;
  std::vector<fs::path> mail;
  // The same kind of mail from three crashmail systems: loose packets, ARC and ZIP.
  for (const std::string packer : {"", "ARC", "ZIP"}) {
    const std::string kind = packer.empty() ? "loose" : packer;
    SCOPED_TRACE(kind);
    fs::path c = CrashmailSystem("crash_" + kind, "2:100/5",
                                 {{"2:100/9", packer}, {"2:100/7", packer}}, {"GENERAL", "TECH"});
    for (int i = 1; i <= 5; ++i) {
      general.push_back(kind + " general " + std::to_string(i));
      Write(c, "Crash User", general.back(), "GENERAL");
    }
    for (int i = 1; i <= 2; ++i) {
      tech.push_back(kind + " tech " + std::to_string(i));
      Write(c, "Tech User", tech.back(), "TECH");
    }
    netmail.push_back(kind + " netmail");
    Write(c, "Crash Sysop", netmail.back(), "");
    RunCrashmail(c, {"TOSSDIR", (c / "src").string(), "NOSECURITY"});
    std::vector<fs::path> ours = FlowBundles(c / "outb" / "00640009.flo");
    ASSERT_FALSE(ours.empty()) << ReadFile(c / "crashmail.log");
    for (const fs::path& f : ours) {
      EXPECT_EQ(f.extension() == ".pkt", packer.empty()) << f;
      mail.push_back(f);
    }
  }
  Deliver(mail, b);
  std::string out;
  ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;
  EXPECT_EQ(Sorted(Subjects(b, "GENERAL")), Sorted(general)) << out;
  EXPECT_EQ(Sorted(Subjects(b, "TECH")), Sorted(tech)) << out;
  EXPECT_EQ(Sorted(FidoSubjects(b / "net")), Sorted(netmail)) << out;
  EXPECT_TRUE(Subjects(b, "BADMAIL").empty()) << out;
  EXPECT_TRUE(Files(b / "in").empty()) << out;
  EXPECT_TRUE(Files(b / "arc").empty()) << out;
  EXPECT_FALSE(fs::exists(b / "in" / "BAD")) << out;
  EXPECT_FALSE(fs::exists(b / "arc" / "BAD")) << out;

  ASSERT_EQ(Vxutil(b, {"COUNT", "GENERAL"}, &out), 0) << out;
  EXPECT_TRUE(
      out.ends_with("\n" + std::to_string(general.size()) + " undeleted messages present.\n"))
      << out;
  const std::vector<std::string> stored = Subjects(b, "GENERAL");
  for (size_t n = 1; n <= stored.size(); ++n) {
    ASSERT_EQ(Vxutil(b, {"SHOW", "GENERAL", std::to_string(n)}, &out), 0) << out;
    EXPECT_NE(out.find("Subject: " + stored[n - 1] + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   From: Crash User\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nHello from crashmail land\nsecond line\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" * Origin: Crash origin (2:100/5"), std::string::npos) << out;
  }

  // The same mail once more: all of it is known already.
  Deliver(mail, b);
  ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;
  EXPECT_EQ(Subjects(b, "GENERAL"), stored) << out;
  EXPECT_EQ(Sorted(Subjects(b, "TECH")), Sorted(tech)) << out;
  EXPECT_EQ(FidoSubjects(b / "net").size(), netmail.size()) << out;
  EXPECT_TRUE(Files(b / "in").empty() && Files(b / "arc").empty()) << out;

  // Passed on to 2:100/8, another crashmail, never back to 2:100/5.
  fs::path far = CrashmailSystem("far", "2:100/8", {{"2:100/9", "ARC"}}, {"GENERAL"});
  ASSERT_EQ(Vxutil(b, {"EXPORT"}, &out), 0) << out;
  EXPECT_FALSE(fs::exists(b / "out" / "00640005.FLO")) << out;
  std::vector<fs::path> sent = FlowBundles(b / "out" / "00640008.FLO");
  ASSERT_FALSE(sent.empty()) << out;
  for (const fs::path& f : sent) fs::copy_file(f, far / "inb" / f.filename());
  RunCrashmail(far, {"TOSS"});
  const std::string log = ReadFile(far / "crashmail.log");
  EXPECT_EQ(Sorted(FidoSubjects(far / "msg/GENERAL")), Sorted(general)) << log;
  EXPECT_TRUE(Files(far / "msg/BAD", ".msg").empty()) << log;
  for (const fs::path& f : Files(far / "msg/GENERAL", ".msg")) {
    const std::string text = FidoText(f);
    EXPECT_NE(text.find("Hello from crashmail land\rsecond line\r"), std::string::npos) << text;
    EXPECT_NE(text.find("\x01PATH: 100/5 9 8\r"), std::string::npos) << text;
  }

  // A pack keeps every one of them, in order.
  ASSERT_EQ(Vxutil(b, {"PACK", "GENERAL"}, &out), 0) << out;
  EXPECT_EQ(Subjects(b, "GENERAL"), stored) << out;
  ASSERT_EQ(Vxutil(b, {"COUNT", "GENERAL"}, &out), 0) << out;
  EXPECT_TRUE(
      out.ends_with("\n" + std::to_string(general.size()) + " undeleted messages present.\n"))
      << out;
}

// Where message k of a crashmail packet starts: its 14 header bytes come before
// the 20-byte date, then "All" and "User k".
size_t MessageStart(const std::string& pkt, int k) {
  const std::string names = std::string("All\0User ", 9) + std::to_string(k) + '\0';
  const size_t at = pkt.find(names);
  EXPECT_NE(at, std::string::npos) << k;
  if (at == std::string::npos || at < 34) return 0;
  const size_t start = at - 20 - 14;
  EXPECT_EQ(pkt.substr(start, 2), std::string("\x02\0", 2)) << k;
  return start;
}
size_t DateOf(const std::string& pkt, int k) { return MessageStart(pkt, k) + 14; }

struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
  std::vector<int> stored;  // the messages of the four that must be in GENERAL
  const char* report;       // in the output when the packet is kept in BAD, else null
  std::function<void(CrashmailMailTest&, const fs::path&)> check = nullptr;
};

// Each damage of a crashmail packet of four messages ("User k", "Subj k"), as
// a loose packet and inside a ZIP bundle, on the committed packet and on one
// crashmail makes now where it is installed.
TEST_F(CrashmailMailTest, DamagedPacketsKeepTheirGoodMessagesAndTheRestInBad) {
  REQUIRE_PROGRAMS("zip", "unzip", "timeout");
  std::vector<fs::path> packets = {kTestData / "general.pkt"};
  if (Installed("crashmail") && Installed("crashwrite")) {
    fs::path c = CrashmailSystem("crash", "2:100/5", {{"2:100/9", ""}}, {"GENERAL"});
    for (int k = 1; k <= 4; ++k)
      Write(c, "User " + std::to_string(k), "Subj " + std::to_string(k), "GENERAL");
    RunCrashmail(c, {"TOSSDIR", (c / "src").string(), "NOSECURITY"});
    std::vector<fs::path> made = FlowBundles(c / "outb" / "00640009.flo");
    ASSERT_EQ(made.size(), 1u) << ReadFile(c / "crashmail.log");
    packets.push_back(made[0]);
  }

  const std::vector<Damage> damages = {
      {"an empty file", [](std::string& p) { p.clear(); }, {}, "packet header ends early"},
      {"a header cut short", [](std::string& p) { p.resize(40); }, {}, "packet header ends early"},
      {"a message cut short",
       [](std::string& p) { p.resize(MessageStart(p, 3) + 60); },
       {1, 2},
       "packet ends inside message 3"},
      {"an unknown message type",
       [](std::string& p) { p[MessageStart(p, 3)] = 7; },
       {1, 2},
       "message type 7 after message 2"},
      {"bytes after the end marker",
       [](std::string& p) { p += std::string("\x02\0more mail?\0\x01\xff", 16); },
       {1, 2, 3, 4},
       "bytes after the packet's end marker"},
      {"XMODEM padding after the end marker",
       [](std::string& p) { p += std::string(100, '\x1a'); },
       {1, 2, 3, 4},
       nullptr},
      {"dates nobody can read",
       [](std::string& p) {
         p.replace(DateOf(p, 4), 19, "99 Zzz 99  99:99:99");
         p.replace(DateOf(p, 3), 19, "");
         p.replace(DateOf(p, 2), 19, "yesterday noon");
       },
       {1, 2, 3, 4},
       nullptr,
       [](CrashmailMailTest& t, const fs::path& b) {
         EXPECT_EQ(t.VxMessage(b, "GENERAL", 3).first.date, "yesterday noon");
         EXPECT_EQ(t.VxMessage(b, "GENERAL", 4).first.date, "");
         // A date that cannot be read is never old: the shortest limit keeps them.
         std::string out;
         ASSERT_EQ(t.Vxutil(b, {"PACK", "GENERAL", "/D", "1"}, &out), 0) << out;
         std::vector<std::string> kept = t.Subjects(b, "GENERAL");
         ASSERT_GE(kept.size(), 3u) << out;
         EXPECT_EQ(std::vector<std::string>(kept.end() - 3, kept.end()),
                   (std::vector<std::string>{"Subj 2", "Subj 3", "Subj 4"}))
             << out;
         ASSERT_EQ(t.Vxutil(b, {"SHOW", "GENERAL", std::to_string(kept.size())}, &out), 0);
         EXPECT_NE(out.find("   Date: 99 Zzz 99  99:99:99\n"), std::string::npos) << out;
       }},
      {"names and a date longer than the fields",
       [](std::string& p) {
         const size_t date = DateOf(p, 2);
         p.replace(date + 20 + 4, 6, std::string(200, 'F'));  // "User 2"
         p.replace(date, 19, std::string(60, 'D'));
       },
       {1, 2, 3, 4},
       nullptr,
       [](CrashmailMailTest& t, const fs::path& b) {
         auto rec = t.VxMessage(b, "GENERAL", 3).first;
         EXPECT_EQ(rec.from, std::string(msgbase::kVxFromWidth, 'F'));
         EXPECT_EQ(rec.date, std::string(msgbase::kVxDateWidth, 'D'));
         EXPECT_EQ(rec.to, "All");
         EXPECT_EQ(t.VxMessage(b, "GENERAL", 4).first.from, "User 3");
       }},
      {"a subject longer than any writer makes",
       [](std::string& p) {
         const size_t subject = DateOf(p, 2) + 20 + 4 + 7;
         p.replace(subject, 6, std::string(5000, 'S'));  // "Subj 2"
       },
       {1},
       "packet ends inside message 2"},
  };
  int round = 0;
  for (const fs::path& packet : packets) {
    SCOPED_TRACE(packet);
    const std::string whole = ReadFile(packet);
    for (int k = 1; k <= 4; ++k) ASSERT_GT(MessageStart(whole, k), 0u);
    for (const Damage& d : damages) {
      for (const bool bundled : {false, true}) {
        SCOPED_TRACE(std::string(d.what) + (bundled ? " in a ZIP bundle" : " as a loose packet"));
        std::string pkt = whole;
        d.apply(pkt);
        fs::path b =
            Board("vx" + std::to_string(++round), "2:100/9", "/fido/general GENERAL 2:100/5\n");
        VxPost(b, "GENERAL", "Stored before", "Local text\r");
        const std::string name = packet.filename().string();
        fs::path bad = b / "in" / "BAD" / name;
        if (bundled) {
          WriteFile(root_ / "zip" / name, pkt);
          ASSERT_EQ(Program({"zip", "-j", "-q", (b / "arc" / "0000abcd.mo0").string(),
                             (root_ / "zip" / name).string()}),
                    0);
          fs::remove_all(root_ / "zip");
          bad = b / "arc" / "BAD" / name;
        } else {
          WriteFile(b / "in" / name, pkt);
        }
        std::string out;
        ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;
        std::vector<std::string> want = {"Stored before"};
        for (int k : d.stored) want.push_back("Subj " + std::to_string(k));
        EXPECT_EQ(Subjects(b, "GENERAL"), want) << out;
        EXPECT_TRUE(Files(b / "in").empty() && Files(b / "arc").empty()) << out;
        if (d.report) {
          ASSERT_TRUE(fs::exists(bad)) << out;
          EXPECT_EQ(ReadFile(bad), pkt) << "kept whole";
          EXPECT_NE(out.find(d.report), std::string::npos) << out;
        } else {
          EXPECT_FALSE(fs::exists(bad.parent_path())) << out;
        }
        if (d.check) d.check(*this, b);
        fs::remove_all(b);
      }
    }
  }
}

// crashmail's *.MSG areas (message 1 left free, or its high-water mark there)
// copied with IMPORTFIDO.
TEST_F(CrashmailMailTest, ImportFidoTakesCrashmailsMsgAreas) {
  REQUIRE_PROGRAMS("crashmail", "crashwrite", "timeout");
  for (const bool highwater : {false, true}) {
    SCOPED_TRACE(highwater ? "with the high-water mark" : "without a high-water mark");
    fs::path c = CrashmailSystem(highwater ? "crash_hw" : "crash", "2:100/5", {{"2:100/9", ""}},
                                 {"GENERAL"}, highwater ? "MSG_HIGHWATER\n" : "");
    std::vector<std::string> subjects;
    for (int k = 1; k <= 6; ++k) {
      subjects.push_back("Fido " + std::to_string(k));
      Write(c, "User " + std::to_string(k), subjects.back(), "GENERAL");
    }
    RunCrashmail(c, {"TOSSDIR", (c / "src").string(), "NOSECURITY"});
    RunCrashmail(c, {"SCAN"});
    const fs::path dir = c / "msg" / "GENERAL";
    ASSERT_EQ(fs::exists(dir / "1.msg"), highwater);
    ASSERT_EQ(Files(dir, ".msg").size(), subjects.size() + (highwater ? 1 : 0));
    ExpectImportFido(dir, subjects);
  }
}

// The committed crashmail mail: a loose packet, an ARC and a ZIP bundle and a
// *.MSG area with its high-water mark, where no crashmail is installed. Copies
// of the bundles cut short cannot be unpacked and are kept whole in BAD.
TEST_F(CrashmailMailTest, CommittedCrashmailMailIsStoredOnceEach) {
  REQUIRE_PROGRAMS("arc", "unzip");
  fs::path b = Board("vx", "2:100/9", "/fido/general GENERAL 2:100/5\n");
  Deliver({kTestData / "general.pkt", kTestData / "arcmail.su0", kTestData / "zipmail.mo0"}, b);
  const std::string arc_cut = ReadFile(kTestData / "arcmail.su0").substr(0, 500);
  const std::string zip_cut = ReadFile(kTestData / "zipmail.mo0").substr(0, 300);
  WriteFile(b / "arc" / "0000dead.we0", arc_cut);
  WriteFile(b / "arc" / "0000dead.th0", zip_cut);
  std::string out;
  ASSERT_EQ(Vxutil(b, {"IMPORT"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(b / "arc" / "BAD" / "0000dead.we0"), arc_cut) << out;
  EXPECT_EQ(ReadFile(b / "arc" / "BAD" / "0000dead.th0"), zip_cut) << out;
  EXPECT_TRUE(Files(b / "tmp").empty()) << out;
  EXPECT_EQ(Sorted(Subjects(b, "GENERAL")), Sorted({"Subj 1", "Subj 2", "Subj 3", "Subj 4", "ARC 1",
                                                    "ARC 2", "ARC 3", "ZIP 1", "ZIP 2", "ZIP 3"}))
      << out;
  EXPECT_EQ(FidoSubjects(b / "net"), std::vector<std::string>{"ARC netmail"}) << out;
  EXPECT_TRUE(Files(b / "in").empty() && Files(b / "arc").empty()) << out;
  EXPECT_FALSE(fs::exists(b / "in" / "BAD")) << out;
  ASSERT_EQ(Vxutil(b, {"COUNT", "GENERAL"}, &out), 0) << out;
  EXPECT_TRUE(out.ends_with("\n10 undeleted messages present.\n")) << out;
  ExpectImportFido(kTestData / "msgarea", {"Fido 1", "Fido 2", "Fido 3"});
}

}  // namespace
}  // namespace kite::util
