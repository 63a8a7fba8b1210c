// Runs the built vxreader in a tmux pane: keys go in with send-keys, the
// screen comes back with capture-pane. The reader works on a board directory
// whose areas were written the way the board and the utility write them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/util/bytes.h"
#include "platform/linux/linux_file_system.h"
#include "reader/user_files.h"

namespace kite::reader {
namespace {

namespace fs = std::filesystem;

// Wraps `s` in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so `it's` becomes `'it'\''s'`. The result can itself be quoted again,
// which the TmuxReader constructor relies on.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Reads until the command closes its output. The exit status is dropped, so a command that cannot
// start and one that prints nothing both give an empty string.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// One tmux server of our own, one session running vxreader in `dir`.
class TmuxReader {
 public:
  TmuxReader(const fs::path& dir, const fs::path& binary) {
    // A server of its own per run: a second run on the same socket could reach
    // the first server while kill-server is still taking it down.
    static int runs = 0;
    socket_ = "vxreader-test-" + dir.filename().string() + "-" + std::to_string(++runs);
    // The inner quotes are for the shell inside the pane, the outer ones for the shell that
    // std::system starts. The `;` prints the marker whatever status the reader exits with, and the
    // sleep keeps the pane alive long enough for the marker to be captured.
    Tmux("new-session -d -s reader -x 80 -y 25 " +
         Quote("cd " + Quote(dir.string()) + " && " + Quote(binary.string()) +
               "; echo READER-EXITED; sleep 60"));
  }
  ~TmuxReader() { Tmux("kill-server"); }

  // `keys` stays unquoted on purpose: the shell splits "Down Enter" into two arguments, which tmux
  // sends as two key presses.
  void Keys(const std::string& keys) { Tmux("send-keys -t reader " + keys); }
  // From the message screen through the area list to the area `downs` rows below.
  bool OpenArea(const std::string& downs) {
    // Keys sent before the program is ready for them could be lost or land on the wrong screen, so
    // each step waits for its prompt first. The true at the end means only that the keys went out;
    // callers still wait for the area's contents.
    if (!WaitFor("[By Larkspur]")) return false;
    Keys("M-a");
    if (!WaitFor("Use up/down arrows to move bar")) return false;
    Keys(downs + " Enter");
    return true;
  }
  // With -l tmux sends the characters literally, so a word such as "Enter" in the text is not
  // taken for a key name.
  void Text(const std::string& text) { Tmux("send-keys -t reader -l " + Quote(text)); }
  std::string Screen() { return Capture(Command("capture-pane -p -t reader")); }

  // Waits (bounded) until the screen shows `text`; the external program runs at
  // its own pace, so this polls.
  bool WaitFor(const std::string& text, int ms = 5000) {
    // Only the sleeps are counted: 5000 ms means 100 tries, and the time the captures take comes
    // on top.
    for (int waited = 0; waited < ms; waited += 50) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // ADD_FAILURE records the failure but does not stop the test, so callers wrap this in
    // ASSERT_TRUE.
    ADD_FAILURE() << "never shown: " << text << "\nscreen:\n" << Screen();
    return false;
  }

 private:
  std::string Command(const std::string& args) {
    // Errors from tmux are hidden here; a server that never started shows up as an empty screen
    // and a WaitFor that times out.
    return "tmux -L " + Quote(socket_) + " " + args + " 2>/dev/null";
  }
  void Tmux(const std::string& args) { std::system(Command(args).c_str()); }
  std::string socket_;
};

msgbase::MessageHeader Msg(const std::string& from, const std::string& subject,
                           const std::string& text) {
  msgbase::MessageHeader m;
  m.from = from;
  m.to = "All";
  m.subject = subject;
  m.date = "21 Dec 26  20:00:00";
  // The first test looks for this attribute as "Flags: Local" on the reader's screen.
  m.attribute = msgbase::attr::kLocal;
  m.lines[0] = text + "\r";
  // Has to agree with the number of entries filled in `lines`.
  m.line_count = 1;
  return m;
}

// An FTS-0001 type-2 packet with one echomail message for `tag`.
std::string Packet(const std::string& tag, const std::string& from, const std::string& subject,
                   const std::string& body) {
  // The 58-byte packet header starts as zeros, so fields not set below stay zero.
  std::string p(58, '\0');
  // Stores the low byte first: 2026 is 0x07EA and goes in as EA 07.
  auto u16 = [](std::string& s, size_t off, uint16_t v) {
    s[off] = static_cast<char>(v & 0xFF);
    s[off + 1] = static_cast<char>(v >> 8);
  };
  u16(p, 0, 1);  // from node 250/1
  u16(p, 2, 9);  // to node 250/9
  u16(p, 4, 2026);
  u16(p, 18, 2);
  u16(p, 20, 250);
  u16(p, 22, 250);
  std::string m(14, '\0');
  u16(m, 0, 2);
  u16(m, 2, 1);
  u16(m, 4, 9);
  u16(m, 6, 250);
  u16(m, 8, 250);
  // The terminating zero is appended by hand because a std::string built from a literal leaves it
  // out. The date has 19 characters, 20 bytes with its zero.
  m += std::string("21 Dec 26  21:00:00") + '\0';
  m += std::string("All") + '\0';
  m += from + '\0';
  m += subject + '\0';
  m +=
      "AREA:" + tag + "\r" + body + "\r--- Tosser\r * Origin: Far (250/1)\rSEEN-BY: 250/1\r" + '\0';
  // Two zero bytes where the next message would start mark the end of the packet.
  return p + m + std::string(2, '\0');
}

class VxreaderTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KITE_BUILD_DIR");
    // GTEST_SKIP returns from SetUp at once, so after this or the skips below `dir_` is still
    // empty, which TearDown checks.
    if (!build) GTEST_SKIP() << "KITE_BUILD_DIR is not set (ctest sets it)";
    binary_ = fs::path(build) / "reader" / "vxreader";
    vxutil_ = fs::path(build) / "util" / "vxutil";
    if (!fs::exists(binary_)) GTEST_SKIP() << binary_ << " is not built";
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    dir_ =
        fs::temp_directory_path() /
        ("vxrtmux_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         // Builds of several worktrees run this test at once: a folder each.
         "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(dir_);
    for (const char* d : {"MSG", "NET", "IN", "OUT", "TMP", "VXD"})
      fs::create_directories(dir_ / d);
    // The order of the two area lines matters: the tests reach ECHO1 with one Down and TOSSED with
    // two. The directories named here are the ones created above.
    Write("AREAS.BBS",
          "Test Board\r\n-SYSNAME sysop\r\n-NODE 250/9\r\n-MESSAGEPATH MSG\r\n-NETMAIL NET\r\n"
          "-INPACKETPATH IN\r\n-INARCMAILPATH IN\r\n-OUTPACKETPATH OUT\r\n-TEMPPATH TMP\r\n"
          "-VX\r\nVXD ECHO1 250/1\r\nVXD TOSSED 250/1\r\n");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& data) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // program is started on it.
    std::ofstream(dir_ / name, std::ios::binary) << data;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    // A missing file reads as an empty string, so the caller's comparison fails instead of the
    // read.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs `fn` on the board's VX base from inside the board directory.
  template <typename Fn>
  void WithBase(Fn fn) {
    // The message base path is relative, so the working directory has to be the board's while `fn`
    // runs. It belongs to the whole process and is put back afterwards.
    fs::path old = fs::current_path();
    fs::current_path(dir_);
    platform::LinuxFileSystem lfs;
    msgbase::MessageBase base(lfs);
    base.SetMessageBasePath("MSG\\");
    base.SetAreaFormat(msgbase::AreaFormat::kVx);
    fn(base);
    fs::current_path(old);
  }
  // The board posts through the shared library, exactly as here.
  void PostAsBoard(const std::string& tag, const msgbase::MessageHeader& m) {
    WithBase([&](msgbase::MessageBase& b) { EXPECT_TRUE(b.WriteNewMessage(tag, "VXD", m).ok()); });
  }
  msgbase::MessageHeader ReadMessage(const std::string& tag, int n) {
    msgbase::MessageHeader m;
    WithBase([&](msgbase::MessageBase& b) { EXPECT_TRUE(b.ReadMessage(tag, "VXD", n, &m).ok()); });
    return m;
  }

  fs::path binary_, vxutil_, dir_;
};

TEST_F(VxreaderTmux, FirstLoginReadReplyAndTheLastreadCarriesToTheNextRun) {
  PostAsBoard("ECHO1", Msg("Carol Caller", "Board news", "Posted on the board."));
  PostAsBoard("ECHO1", Msg("Dave Doe", "Second post", "Another one."));
  {
    TmuxReader t(dir_, binary_);
    // No user file exists yet, so the reader asks its first-login questions.
    ASSERT_TRUE(t.WaitFor("Password ?"));
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("BBS type ?"));
    t.Keys("1 Enter");
    ASSERT_TRUE(t.WaitFor("correct (Y/N)"));
    t.Keys("y");
    ASSERT_TRUE(t.OpenArea("Down"));
    ASSERT_TRUE(t.WaitFor("From: Carol Caller"));
    std::string screen = t.Screen();
    EXPECT_NE(screen.find("Subject: Board news"), std::string::npos);
    EXPECT_NE(screen.find("Flags: Local"), std::string::npos);
    EXPECT_NE(screen.find("Posted on the board."), std::string::npos);
    EXPECT_NE(screen.find("ECHO1     [1/2]"), std::string::npos);

    t.Keys("M-r");
    ASSERT_TRUE(t.WaitFor("Private:"));
    t.Keys("n");
    ASSERT_TRUE(t.WaitFor("Quote original message"));
    t.Keys("y");
    ASSERT_TRUE(t.WaitFor("Enter Message"));
    // The quote prefix is made of the initials of the sender, Carol Caller.
    ASSERT_TRUE(t.WaitFor("CC>Posted on the board."));
    t.Text("Thanks for the news.");
    // Seeing the typed text on the screen proves the editor has taken it before the save key
    // follows.
    ASSERT_TRUE(t.WaitFor("Thanks for the news."));
    t.Keys("M-s");
    ASSERT_TRUE(t.WaitFor("[1/3]"));
    // Moves to message 2, so that the stored lastread differs from both the first message and the
    // last.
    t.Keys("Right");
    ASSERT_TRUE(t.WaitFor("[2/3]"));
    t.Keys("Escape");
    // Waits for the reader to end before its files are read below.
    ASSERT_TRUE(t.WaitFor("READER-EXITED"));
  }
  msgbase::MessageHeader reply = ReadMessage("ECHO1", 3);
  EXPECT_EQ(reply.from, "SYSOP");
  EXPECT_EQ(reply.to, "Carol Caller");
  EXPECT_EQ(reply.subject, "Re: Board news");
  // An ASSERT, since the checks below index into the lines.
  ASSERT_GE(reply.line_count, 4);
  // The reply goes out with a MSGID as the board's own posts do.
  EXPECT_EQ(reply.lines[0].substr(0, 8), "\x01MSGID: ");
  EXPECT_NE(reply.lines[1].find("CC>Posted on the board."), std::string::npos);
  EXPECT_NE(Read("1.LST").find("ECHO1\r\n2\r\n"), std::string::npos);
  EXPECT_TRUE(ParseUdf(Read("1.UDF")).name == "SYSOP");

  // The user file now exists, so OpenArea finds the message screen without the login questions.
  TmuxReader again(dir_, binary_);
  ASSERT_TRUE(again.OpenArea("Down"));
  ASSERT_TRUE(again.WaitFor("ECHO1     [2/3]"));
  EXPECT_NE(again.Screen().find("From: Dave Doe"), std::string::npos);
  again.Keys("Escape");
  ASSERT_TRUE(again.WaitFor("READER-EXITED"));
}

TEST_F(VxreaderTmux, ShowsMailTossedByTheUtility) {
  if (!fs::exists(vxutil_)) GTEST_SKIP() << vxutil_ << " is not built";
  Write("IN/00000001.PKT", Packet("TOSSED", "Far Sender", "From afar", "Tossed text here."));
  // Written beforehand so that the reader skips the first-login questions.
  Write("1.UDF", FormatUdf({"SYSOP", "", "None", "", ""}));
  // Standard input is /dev/null, so the utility cannot sit waiting for a key; its output is kept
  // to explain a failure below.
  std::string log = Capture("cd " + Quote(dir_.string()) + " && " + Quote(vxutil_.string()) +
                            " IMPORT </dev/null 2>&1");
  ASSERT_TRUE(fs::exists(dir_ / "MSG" / "TOSSED.IDX")) << log;
  TmuxReader t(dir_, binary_);
  ASSERT_TRUE(t.OpenArea("Down Down"));
  ASSERT_TRUE(t.WaitFor("From: Far Sender"));
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("Subject: From afar"), std::string::npos);
  EXPECT_NE(screen.find("Tossed text here."), std::string::npos);
  // The routing lines were in the packet but stay hidden until M-i asks for them.
  EXPECT_EQ(screen.find("SEEN-BY"), std::string::npos);
  EXPECT_EQ(screen.find("AREA:"), std::string::npos);
  t.Keys("M-i");
  ASSERT_TRUE(t.WaitFor("SEEN-BY"));
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("READER-EXITED"));
}

}  // namespace
}  // namespace kite::reader
