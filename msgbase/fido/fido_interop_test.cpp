// *.MSG files against independent FidoNet software: Debian's crashmail scans and
// exports messages we wrote, and we read the messages it tosses. Skipped only when
// crashmail is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "msgbase/fido/fido_message.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_process_runner.h"

namespace kite::msgbase {
namespace {

namespace stdfs = std::filesystem;

bool Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && stdfs::exists(stdfs::path(dir) / program)) return true;
  }
  return false;
}

std::string ReadAll(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FidoInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("crashmail") || !Installed("crashwrite")) GTEST_SKIP() << "no crashmail";
    std::string tmpl = (stdfs::temp_directory_path() / "kite-fido-interop-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    for (const char* d : {"inb", "outb", "tmp", "pkt", "src", "GENERAL", "NETMAIL", "BAD"}) {
      stdfs::create_directories(root_ / d);
    }
    // crashmail at 2:100/5 carrying GENERAL as a *.MSG directory, fed to 2:100/9.
    std::string s;
    auto dir = [&](const char* d) { return "\"" + (root_ / d).string() + "\""; };
    s += "SYSOP \"Crash Sysop\"\nLOGFILE " + dir("crashmail.log") + "\nLOGLEVEL 3\n";
    s += "DUPEFILE " + dir("dupes") + " 1000\nDUPEMODE KILL\nDEFAULTZONE 2\n";
    s += "INBOUND " + dir("inb") + "\nOUTBOUND " + dir("outb") + "\n";
    s += "TEMPDIR " + dir("tmp") + "\nCREATEPKTDIR " + dir("tmp") + "\n";
    s += "PACKETDIR " + dir("pkt") + "\nSTATSFILE " + dir("stats") + "\n";
    s += "AKA 2:100/5\nDOMAIN \"FidoNet\"\nNODE 2:100/9 \"\" \"\" PACKNETMAIL\n";
    s += "ROUTE \"2:100/9.0\" \"2:100/9.0\" 2:100/5\n";
    s += "NETMAIL \"NETMAIL\" 2:100/5 MSG " + dir("NETMAIL") + "\n";
    s += "AREA \"BAD\" 2:100/5 MSG " + dir("BAD") + "\n";
    s += "AREA \"GENERAL\" 2:100/5 MSG " + dir("GENERAL") + "\nEXPORT 2:100/9\n";
    std::ofstream(root_ / "crashmail.prefs") << s;
    platform::DriveMap map;
    map.board_dir = root_.string();
    fs_ = std::make_unique<platform::LinuxFileSystem>(map);
  }
  void TearDown() override {
    if (!root_.empty()) stdfs::remove_all(root_);
  }
  int Run(std::vector<std::string> argv) {
    platform::RunOptions options;
    options.cwd = root_.string();
    auto rc = runner_.RunArgv(argv, options);
    EXPECT_TRUE(rc.ok()) << rc.status().ToString();
    return rc.ok() ? *rc : -1;
  }
  std::string Log() { return ReadAll(root_ / "crashmail.log"); }

  stdfs::path root_;
  std::unique_ptr<platform::LinuxFileSystem> fs_;
  platform::LinuxProcessRunner runner_;
};

// crashmail tosses a message into GENERAL, we read it, add our own message after
// it, and crashmail exports ours. (crashmail keeps 1.msg of an echo directory for
// itself, so our message follows one of its own, as on a live system.)
TEST_F(FidoInteropTest, MessagesPassBothWays) {
  std::ofstream(root_ / "text.txt") << "Hello from crashmail land\nsecond line\n";
  ASSERT_EQ(Run({"crashwrite", "DIR", (root_ / "src").string(), "FROMNAME", "Crash User",
                 "FROMADDR", "2:100/5", "TONAME", "All", "SUBJECT", "From crash", "AREA", "GENERAL",
                 "ORIGIN", "Crash origin", "TEXT", (root_ / "text.txt").string()}),
            0);
  const std::string prefs = (root_ / "crashmail.prefs").string();
  ASSERT_EQ(
      Run({"crashmail", "SETTINGS", prefs, "TOSSDIR", (root_ / "src").string(), "NOSECURITY"}), 0);
  auto theirs = HighestFidoMessage(*fs_, "GENERAL");
  ASSERT_TRUE(theirs.ok());
  ASSERT_GT(*theirs, 0) << Log();
  MessageHeader h;
  ASSERT_TRUE(ReadFidoMessage(*fs_, FidoMessagePath("GENERAL", *theirs), &h).ok());
  // crashmail leaves stray bytes after the NUL of its fields; they are not read.
  EXPECT_EQ(h.from, "Crash User");
  EXPECT_EQ(h.to, "All");
  EXPECT_EQ(h.subject, "From crash");
  std::vector<std::string> lines(h.lines.begin(), h.lines.begin() + h.line_count);
  auto has = [&](const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
  };
  EXPECT_TRUE(has("Hello from crashmail land"));
  EXPECT_TRUE(has("second line"));
  EXPECT_TRUE(has(" * Origin: Crash origin (2:100/5.0)"));
  EXPECT_TRUE(has("\x01PATH: 100/5"));
  for (const auto& e : stdfs::directory_iterator(root_ / "pkt")) stdfs::remove(e.path());

  MessageHeader ours;
  ours.from = "Kite User";
  ours.to = "All";
  ours.subject = "From kite";
  ours.date = "22 Dec 26  01:40:00";
  ours.attribute = attr::kLocal;
  // As the editors leave it: hard ends carry CR, the blank line too.
  const std::vector<std::string> text = {"Hello from", "Kite\r", "\r", "--- Kite-3\r",
                                         " * Origin: Interop (2:100/5)\r"};
  for (size_t i = 0; i < text.size(); ++i) ours.lines[i] = text[i];
  ours.line_count = static_cast<int16_t>(text.size());
  auto n = WriteNewFidoMessage(*fs_, "GENERAL", ours);
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  EXPECT_EQ(*n, *theirs + 1);

  ASSERT_EQ(Run({"crashmail", "SETTINGS", prefs, "SCAN"}), 0);
  std::vector<stdfs::path> packets;
  for (const auto& e : stdfs::directory_iterator(root_ / "pkt")) packets.push_back(e.path());
  ASSERT_EQ(packets.size(), 1u) << Log();
  const std::string pkt = ReadAll(packets[0]);
  EXPECT_NE(pkt.find("Kite User"), std::string::npos);
  EXPECT_NE(pkt.find("From kite"), std::string::npos);
  EXPECT_NE(pkt.find("AREA:GENERAL\r"), std::string::npos);
  EXPECT_NE(pkt.find("Hello from Kite\r\r--- Kite-3\r * Origin: Interop (2:100/5)\r"),
            std::string::npos);
  EXPECT_EQ(pkt.find("From crash"), std::string::npos);  // theirs was not sent again

  // crashmail marked our file sent in its header; the rest reads as we wrote it.
  MessageHeader back;
  ASSERT_TRUE(ReadFidoMessage(*fs_, FidoMessagePath("GENERAL", *n), &back).ok());
  EXPECT_EQ(back.from, "Kite User");
  EXPECT_EQ(back.subject, "From kite");
  EXPECT_TRUE(back.attribute & attr::kSent);
  EXPECT_TRUE(back.attribute & attr::kLocal);
  ASSERT_GE(back.line_count, 4);
  EXPECT_EQ(back.lines[0], "Hello from Kite");
  EXPECT_EQ(back.lines[1], "");
  EXPECT_EQ(back.lines[2], "--- Kite-3");

  // Our rewrite of their header keeps the file good for crashmail: still sent,
  // nothing exported again.
  h.subject = "From crash (seen)";
  h.attribute |= attr::kSent;
  ASSERT_TRUE(UpdateFidoHeader(*fs_, FidoMessagePath("GENERAL", *theirs), h).ok());
  for (const auto& e : stdfs::directory_iterator(root_ / "pkt")) stdfs::remove(e.path());
  ASSERT_EQ(Run({"crashmail", "SETTINGS", prefs, "SCAN"}), 0);
  EXPECT_TRUE(stdfs::is_empty(root_ / "pkt")) << Log();
}

}  // namespace
}  // namespace kite::msgbase
