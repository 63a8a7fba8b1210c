// SessionIo on a real telnet connection over loopback.
#include <gtest/gtest.h>

#include <string>

#include "host/io/session_io.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_input_waiter.h"
#include "platform/linux/linux_line_telnet.h"
#include "platform/linux/net_socket.h"

namespace kite::host {
namespace {

// Joins a NetClient as the caller to a SessionIo over a real socket, with no console and null
// hooks.
class SessionIoTelnetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, which the client reads back from the listener.
    auto listener = platform::NetListener::Open("127.0.0.1", 0);
    ASSERT_TRUE(listener.ok());
    auto client = platform::NetClient::Connect("127.0.0.1", (*listener)->port(), 5000);
    ASSERT_TRUE(client.ok());
    client_ = std::move(*client);
    // Starts as a failure so that the loop runs at all. Up to 100 waits of 50 ms give the
    // connection about five seconds to arrive.
    Result<platform::AcceptedConnection> conn = Status::NotFound("");
    for (int i = 0; i < 100 && !conn.ok(); ++i) {
      platform::WaitReadable({(*listener)->fd()}, 50);
      conn = (*listener)->Accept();
    }
    ASSERT_TRUE(conn.ok());
    fd_ = conn->fd;
    line_ = std::make_unique<platform::LinuxTelnetLine>(fd_, /*stall_ms=*/100);
    platform::Platform p;
    p.clock = &clock_;
    p.line = line_.get();
    p.waiter = &waiter_;
    IoSettings settings;
    settings.port_speed = 19200;
    io_ = std::make_unique<SessionIo>(p, settings, nullptr);
    ASSERT_TRUE(io_->OpenPort().ok());
  }
  // SessionIo was given a raw pointer to the line, so it goes first. The descriptor is closed
  // last, and only if SetUp got far enough to set it.
  void TearDown() override {
    io_.reset();
    line_.reset();
    if (fd_ >= 0) platform::CloseDescriptor(fd_);
  }

  platform::LinuxClock clock_;
  platform::LinuxInputWaiter waiter_{&clock_};
  std::unique_ptr<platform::NetClient> client_;
  int fd_ = -1;
  std::unique_ptr<platform::LinuxTelnetLine> line_;
  std::unique_ptr<SessionIo> io_;
};

TEST_F(SessionIoTelnetTest, TypedLineComesBackEchoed) {
  // The 0x7F erases the o before it, so J, o, DEL, o, h, n reads as John.
  ASSERT_TRUE(client_->Send("Jo\x7fohn\r\n").ok());
  EXPECT_EQ(io_->InputText(), "John");
  io_->ClosePort();
  auto got = client_->ReadUntil("ohn\r\n", 5000);
  ASSERT_TRUE(got.ok()) << client_->pending();
  EXPECT_NE(got->find("Jo\b \bohn\r\n"), std::string::npos);
}

TEST_F(SessionIoTelnetTest, CallerWhoStopsReadingIsCutOff) {
  // 100000 lines of 200 bytes are about 20 MB, meant to overfill the socket buffers while the
  // client reads nothing, so that a send stalls past the line's 100 ms.
  const std::string line(200, 'x');
  io_->SetPagePause(false);
  bool ended = false;
  try {
    for (int i = 0; i < 100000; ++i) io_->SendLine(line);
  } catch (const SessionEnded& e) {
    ended = true;
    EXPECT_EQ(e.reason, EndReason::kCarrierLost);
  }
  ASSERT_TRUE(ended);
  // This process still holds the descriptor: the caller sees the end only
  // because the connection was shut down.
  EXPECT_TRUE(client_->WaitClosed(5000));
}

TEST_F(SessionIoTelnetTest, HangUpOfTheCallerEndsTheWait) {
  client_->Close();
  try {
    io_->WaitKey();
    ADD_FAILURE() << "WaitKey returned";
  } catch (const SessionEnded& e) {
    EXPECT_EQ(e.reason, EndReason::kCarrierLost);
  }
}

}  // namespace
}  // namespace kite::host
