/*
 * Runs SocketConsole against real Unix sockets in a temporary folder, with plain client sockets
 * playing the attached consoles. The node's side has no thread here: after a client connects,
 * types or closes, a test calls Wake() to wait for the event and then KeyWaiting() or ReadKey() to
 * have it handled, and checks the outcome after that. The fixture opens one console per test,
 * which the last test closes again to try the socket's name in different states.
 */
#include "platform/linux/socket_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/linux/console_client.h"

namespace kite::platform {
namespace {

namespace stdfs = std::filesystem;

class SocketConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the real name over the X's in place, so it needs this string's own buffer.
    std::string tmpl = (stdfs::temp_directory_path() / "kite-con-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/KITECON1.SCK";
    auto c = SocketConsole::Open(path_);
    ASSERT_TRUE(c.ok()) << c.status().ToString();
    console_ = std::move(c.value());
  }
  void TearDown() override {
    // The console removes its socket when it closes, so it goes before the folder.
    console_.reset();
    stdfs::remove_all(dir_);
  }

  int Connect() {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path_.c_str());
    // Succeeds as soon as the kernel has queued the connection; the node need not have accepted it
    // yet.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  // What the node sent within `ms`.
  std::string Received(int fd, int ms = 200) {
    std::string got;
    char buf[8192];
    pollfd p{fd, POLLIN, 0};
    // The full wait is for the first bytes only; after them a pause of 20 ms ends the answer.
    // Nothing sent gives an empty string.
    while (poll(&p, 1, ms) > 0) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      ms = 20;
    }
    return got;
  }
  // The node notices what happened on its socket the next time it looks.
  void Wake() {
    pollfd p{console_->fd(), POLLIN, 0};
    poll(&p, 1, 200);
  }

  std::string dir_, path_;
  std::unique_ptr<SocketConsole> console_;
};

TEST_F(SocketConsoleTest, OnlyTheOwnerMayOpenTheSocket) {
  struct stat st {};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(ConsoleListening(path_));
}

TEST_F(SocketConsoleTest, AnAttachingConsoleSeesTheScreenAndTypesConsoleKeys) {
  ScreenBuffer screen(25);
  for (char c : std::string("Hello sysop")) screen.WriteChar(static_cast<uint8_t>(c));
  console_->Show(screen);  // nobody attached yet
  const int a = Connect();
  Wake();
  EXPECT_FALSE(console_->KeyWaiting());  // the attach, no key
  EXPECT_EQ(console_->attached(), 1u);
  EXPECT_NE(Received(a).find("Hello sysop"), std::string::npos);
  const int b = Connect();
  Wake();
  console_->KeyWaiting();
  EXPECT_EQ(console_->attached(), 2u);
  EXPECT_NE(Received(b).find("Hello sysop"), std::string::npos);

  // Three bytes make two keys: x alone, then ESC and c together as Alt-C.
  ASSERT_EQ(write(a, "x\033c", 3), 3);
  Wake();
  auto k = console_->ReadKey();
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->ch, 'x');
  k = console_->ReadKey();
  ASSERT_TRUE(k.has_value());
  EXPECT_TRUE(k->extended());
  EXPECT_EQ(k->scan, scan::kAltC);

  console_->Bell();
  EXPECT_EQ(Received(a), "\a");
  EXPECT_EQ(Received(b), "\a");
  for (char c : std::string(" more")) screen.WriteChar(static_cast<uint8_t>(c));
  console_->Show(screen);
  const std::string update = Received(a);
  EXPECT_NE(update.find("more"), std::string::npos);
  EXPECT_EQ(update.find("Hello"), std::string::npos);  // only what changed

  close(a);  // detaching never disturbs the node
  Wake();
  EXPECT_FALSE(console_->KeyWaiting());
  EXPECT_EQ(console_->attached(), 1u);
  close(b);
}

TEST_F(SocketConsoleTest, ALeftOverSocketIsReplacedAndOtherFilesAreNot) {
  console_.reset();
  EXPECT_FALSE(stdfs::exists(path_));  // removed by its node
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path_.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing a bound socket leaves its name in the folder, just as a node that died would.
  close(stale);
  auto again = SocketConsole::Open(path_);
  ASSERT_TRUE(again.ok()) << again.status().ToString();
  // Takes the socket away again so that fopen() can make a plain file by that name.
  again->reset();
  { FILE* f = std::fopen(path_.c_str(), "w"); std::fclose(f); }
  EXPECT_FALSE(SocketConsole::Open(path_).ok());
  EXPECT_TRUE(stdfs::exists(path_));
}

}  // namespace
}  // namespace kite::platform
