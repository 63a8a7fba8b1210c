#include "platform/linux/ssh_relay.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/telnet_codec.h"

namespace kite::platform {
namespace {

long RssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// A relay on one end of a socket pair, a libssh client on the other, and the
// board's end of the line read through the board's own telnet codec.
class SshRelayTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/ssh_relay_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    bool created = false;
    auto server = SshServer::Open(dir_ + "/host_key", &created);
    ASSERT_TRUE(server.ok()) << server.status().ToString();
    int tcp[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tcp), 0);
    auto line = MakeLinePair();
    ASSERT_TRUE(line.ok());
    board_fd_ = line->first;
    auto pid = (*server)->StartRelay(tcp[0], line->second, SshRelayOptions{});
    ASSERT_TRUE(pid.ok()) << pid.status().ToString();
    relay_pid_ = *pid;
    close(tcp[0]);
    close(line->second);

    session_ = ssh_new();
    ssh_options_set(session_, SSH_OPTIONS_FD, &tcp[1]);
    ssh_options_set(session_, SSH_OPTIONS_HOST, "relay");
    ssh_options_set(session_, SSH_OPTIONS_USER, "caller");
    const int no = 0;
    ssh_options_set(session_, SSH_OPTIONS_STRICTHOSTKEYCHECK, &no);
    ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ASSERT_EQ(ssh_connect(session_), SSH_OK) << ssh_get_error(session_);
    ASSERT_EQ(ssh_userauth_none(session_, nullptr), SSH_AUTH_SUCCESS);
    channel_ = ssh_channel_new(session_);
    ASSERT_EQ(ssh_channel_open_session(channel_), SSH_OK);
    ASSERT_EQ(ssh_channel_request_pty_size(channel_, "xterm", 100, 30), SSH_OK);
    ASSERT_EQ(ssh_channel_request_shell(channel_), SSH_OK);
  }

  void TearDown() override {
    if (channel_ != nullptr) ssh_channel_free(channel_);
    if (session_ != nullptr) {
      ssh_disconnect(session_);
      ssh_free(session_);
    }
    if (board_fd_ >= 0) close(board_fd_);
    if (relay_pid_ > 0) {
      kill(relay_pid_, SIGKILL);
      waitpid(relay_pid_, nullptr, 0);
    }
    std::remove((dir_ + "/host_key").c_str());
    rmdir(dir_.c_str());
  }

  // Reads the board's end until the window the codec knows is `columns` x
  // `rows`, or 20 s pass.
  bool BoardSeesWindow(int columns, int rows) {
    for (int waited = 0; waited < 20'000; waited += 10) {
      if (codec_.window_columns() == columns && codec_.window_rows() == rows) return true;
      pollfd p{board_fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[4096];
      const ssize_t n = read(board_fd_, buf, sizeof buf);
      if (n <= 0) return false;
      std::string data, reply;
      codec_.Decode({buf, static_cast<size_t>(n)}, &data, &reply);
    }
    return false;
  }

  std::string dir_;
  int board_fd_ = -1;
  int relay_pid_ = -1;
  ssh_session session_ = nullptr;
  ssh_channel channel_ = nullptr;
  TelnetCodec codec_;
};

TEST_F(SshRelayTest, TheBoardLearnsTheWindowAtTheStartAndWhenItChanges) {
  EXPECT_TRUE(BoardSeesWindow(100, 30));
  ASSERT_EQ(ssh_channel_change_pty_size(channel_, 132, 50), SSH_OK);
  ASSERT_EQ(ssh_blocking_flush(session_, 20'000), SSH_OK);
  EXPECT_TRUE(BoardSeesWindow(132, 50));
}

TEST_F(SshRelayTest, RequestsAfterTheShellOpenedAreNotKept) {
  ASSERT_TRUE(BoardSeesWindow(100, 30));
  const long before = RssKb(relay_pid_);
  // Each request wants no answer, so a caller can send them as fast as it
  // likes; the relay once kept every one (300 bytes each) for good.
  for (int i = 0; i < 150'000; ++i) {
    ASSERT_EQ(ssh_channel_change_pty_size(channel_, 100, 30), SSH_OK) << i;
  }
  ASSERT_EQ(ssh_channel_change_pty_size(channel_, 90, 20), SSH_OK);
  ASSERT_EQ(ssh_blocking_flush(session_, 20'000), SSH_OK);
  ASSERT_TRUE(BoardSeesWindow(90, 20));  // the relay has read them all
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory back in quarantine, so the relay's
  // size says nothing about what it keeps; the plain build measures it.
  (void)before;
#else
  EXPECT_LT(RssKb(relay_pid_) - before, 16 * 1024);
#endif
}

}  // namespace
}  // namespace kite::platform
