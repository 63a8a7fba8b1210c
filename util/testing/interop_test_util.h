// vxutil against real FidoNet software (crashmail, crashwrite, arc, zip, binkd)
// on real files in a temporary directory: boards, crashmail systems and the
// helpers that run and read them. A test needing a program that is not
// installed is skipped with REQUIRE_PROGRAMS.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/vx/vx_base.h"
#include "platform/dos_path.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_process_runner.h"
#include "platform/platform.h"
#include "util/vxutil.h"

namespace kite::util::testing {

namespace fs = std::filesystem;

inline bool Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  dirs += ":/usr/sbin:/sbin";
  std::stringstream ss(dirs);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (!dir.empty() && fs::exists(fs::path(dir) / program)) return true;
  }
  return false;
}

#define REQUIRE_PROGRAMS(...)            \
  for (const char* prog : {__VA_ARGS__}) \
    if (!Installed(prog)) GTEST_SKIP() << prog << " is not installed"

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// The text of a stored Fido message (after the 190-byte header, up to its NUL).
inline std::string FidoText(const fs::path& p) {
  std::string s = ReadFile(p);
  if (s.size() < 190) return {};
  s.erase(0, 190);
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

inline std::vector<fs::path> Files(const fs::path& dir, const std::string& ext_lower = "") {
  std::vector<fs::path> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext_lower.empty() || ext == ext_lower) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class InteropFixture : public ::testing::Test {
 public:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("kite_interop_" + std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Runs a program (bounded by coreutils' timeout) with stdin from /dev/null.
  int Program(std::vector<std::string> argv, int seconds = 60) {
    argv.insert(argv.begin(), {"timeout", std::to_string(seconds)});
    platform::RunOptions o;
    o.stdio = platform::ChildStdio::kNull;
    auto rc = runner_.RunArgv(argv, o);
    EXPECT_TRUE(rc.ok()) << rc.status().ToString();
    return rc.ok() ? *rc : -1;
  }

  // vxutil in the board directory `board` (where its AREAS.BBS is).
  int Vxutil(const fs::path& board, std::vector<std::string> args, std::string* out = nullptr) {
    platform::DriveMap drives;
    drives.board_dir = board.string();
    platform::LinuxFileSystem lfs(drives);
    platform::LinuxClock clock;
    platform::Platform p;
    p.fs = &lfs;
    p.clock = &clock;
    p.runner = &runner_;
    std::ostringstream o;
    int rc = RunVxutil(p, args, o);
    if (out) *out = o.str();
    return rc;
  }

  // A board: directories and AREAS.BBS. `areas` are the area lines.
  fs::path Board(const std::string& name, const std::string& own, const std::string& areas,
                 const std::string& extra = "") {
    fs::path b = root_ / name;
    for (const char* d : {"in", "arc", "tmp", "out", "net", "msg"}) fs::create_directories(b / d);
    std::string cfg = "Interop board\n";
    cfg += "-INPACKETPATH " + (b / "in").string() + "\n";
    cfg += "-INARCMAILPATH " + (b / "arc").string() + "\n";
    cfg += "-TEMPPATH " + (b / "tmp").string() + "\n";
    cfg += "-OUTPACKETPATH " + (b / "out").string() + "\n";
    cfg += "-NETMAIL " + (b / "net").string() + "\n";
    cfg += "-MESSAGEPATH " + (b / "msg").string() + "\n";
    cfg += "-NODE " + own + "\n" + extra + areas;
    WriteFile(b / "AREAS.BBS", cfg);
    return b;
  }

  // Message n of a VX area of `board` as index record and raw text.
  std::pair<msgbase::VxIndexRecord, std::string> VxMessage(const fs::path& board,
                                                           const std::string& tag, int n) {
    platform::LinuxFileSystem lfs;
    msgbase::VxBase vx(lfs);
    vx.SetMessageBasePath((board / "msg").string() + "/");
    EXPECT_TRUE(vx.OpenVxArea(tag).ok());
    msgbase::VxIndexRecord r;
    EXPECT_TRUE(vx.ReadVxIndex(n, &r).ok());
    std::string text;
    EXPECT_TRUE(vx.ReadVxBody(r.body_offset, r.body_length, &text).ok());
    return {r, text};
  }
  int VxHighest(const fs::path& board, const std::string& tag) {
    platform::LinuxFileSystem lfs;
    msgbase::VxBase vx(lfs);
    vx.SetMessageBasePath((board / "msg").string() + "/");
    auto h = vx.HighestVxMessage(tag);
    return h.ok() ? *h : -1;
  }
  void VxPost(const fs::path& board, const std::string& tag, const std::string& subject,
              const std::string& text) {
    platform::LinuxFileSystem lfs;
    msgbase::VxBase vx(lfs);
    vx.SetMessageBasePath((board / "msg").string() + "/");
    msgbase::MessageHeader h;
    h.from = "Kite Sysop";
    h.to = "All";
    h.subject = subject;
    h.date = "22 Dec 26  10:00:00";
    h.orig_net = 100;
    h.orig_node = 9;
    h.attribute = msgbase::attr::kLocal;
    ASSERT_TRUE(vx.WriteNewMessage(tag, h, &text).ok());
  }

  // A crashmail system in root_/<name>: address `aka`, `links` with their packers
  // ("" for loose packets), the echo areas `areas` (each fed to every link) and
  // BAD and NETMAIL, all as *.MSG directories under msg/. `extra` goes into the
  // settings as it is (MSG_HIGHWATER, ...).
  struct CrashmailLink {
    std::string address;
    std::string packer;
  };
  fs::path CrashmailSystem(const std::string& name, const std::string& aka,
                           const std::vector<CrashmailLink>& links,
                           const std::vector<std::string>& areas, const std::string& extra = "") {
    fs::path c = root_ / name;
    for (const char* d : {"inb", "outb", "tmp", "pkt", "src", "msg/BAD", "msg/NETMAIL"})
      fs::create_directories(c / d);
    std::string s;
    s += "SYSOP \"Crash Sysop\"\n";
    s += "LOGFILE \"" + (c / "crashmail.log").string() + "\"\nLOGLEVEL 3\n";
    s += "DUPEFILE \"" + (c / "dupes").string() + "\" 1000\nDUPEMODE KILL\n";
    s += "DEFAULTZONE 2\n" + extra;
    s += "INBOUND \"" + (c / "inb").string() + "\"\n";
    s += "OUTBOUND \"" + (c / "outb").string() + "\"\n";
    s += "TEMPDIR \"" + (c / "tmp").string() + "\"\n";
    s += "CREATEPKTDIR \"" + (c / "tmp").string() + "\"\n";
    s += "PACKETDIR \"" + (c / "pkt").string() + "\"\n";
    s += "STATSFILE \"" + (c / "stats").string() + "\"\n";
    s += "CHECKSEENBY\nIMPORTSEENBY\n";
    s += "PACKER \"ARC\" \"arc a %a %f\" \"arc xo %a\" \"\x1a\"\n";
    s += "PACKER \"ZIP\" \"zip -j -q %a %f\" \"unzip -j -o -qq %a\" \"PK\"\n";
    s += "AKA " + aka + "\nDOMAIN \"FidoNet\"\n";
    std::string exports = "EXPORT";
    for (const CrashmailLink& l : links) {
      s += "NODE " + l.address + " \"" + l.packer + "\" \"\" PACKNETMAIL\n";
      s += "ROUTE \"" + l.address + ".0\" \"" + l.address + ".0\" " + aka + "\n";
      exports += " " + l.address;
    }
    s += "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + (c / "msg/NETMAIL").string() + "\"\n";
    s += "AREA \"BAD\" " + aka + " MSG \"" + (c / "msg/BAD").string() + "\"\n";
    for (const std::string& area : areas) {
      fs::create_directories(c / "msg" / area);
      s += "AREA \"" + area + "\" " + aka + " MSG \"" + (c / "msg" / area).string() + "\"\n";
      s += exports + "\n";
    }
    WriteFile(c / "crashmail.prefs", s);
    WriteFile(c / "text.txt", "Hello from crashmail land\nsecond line\n");
    return c;
  }

  // A crashmail system 2:100/5 with links 2:100/9 (us) and 2:100/7, area GENERAL;
  // `packer` for both links ("ARC" or "ZIP").
  fs::path Crashmail(const std::string& packer) {
    return CrashmailSystem("crash", "2:100/5", {{"2:100/9", packer}, {"2:100/7", packer}},
                           {"GENERAL"});
  }

  // crashwrite's packet of one message into `dir`; `args` are its keywords.
  void Crashwrite(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"crashwrite", "DIR", dir.string()});
    ASSERT_EQ(Program(args), 0);
  }

  // crashmail of system `c` run with `args` after its settings.
  void RunCrashmail(const fs::path& c, std::vector<std::string> args) {
    args.insert(args.begin(), {"crashmail", "SETTINGS", (c / "crashmail.prefs").string()});
    ASSERT_EQ(Program(args), 0) << ReadFile(c / "crashmail.log");
  }

  // The bundles crashmail's flow file for a node names.
  std::vector<fs::path> FlowBundles(const fs::path& flo) {
    std::vector<fs::path> out;
    std::stringstream ss(ReadFile(flo));
    std::string line;
    while (std::getline(ss, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }

  fs::path root_;
  platform::LinuxProcessRunner runner_;
};

}  // namespace kite::util::testing
