/*
 * Runs NetListener against NetClient over loopback, in one process and with real sockets.
 * Listeners that must succeed use port 0 and ask for the port they got, so the tests need no fixed
 * port to be free.
 */
#include "platform/linux/net_socket.h"

#include <gtest/gtest.h>

namespace kite::platform {
namespace {

TEST(NetListener, AcceptsWithThePeerAddressAndSaysWhenNothingWaits) {
  auto l = NetListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(l.ok()) << l.status().ToString();
  EXPECT_GT((*l)->port(), 0);
  EXPECT_TRUE((*l)->Accept().status().IsNotFound());

  auto c = NetClient::Connect("127.0.0.1", (*l)->port(), 5000);
  ASSERT_TRUE(c.ok());
  // The listener is non-blocking, so Accept could still say NotFound right after connect; waiting
  // for it to become readable removes that race.
  ASSERT_EQ(WaitReadable({(*l)->fd()}, 5000).size(), 1u);
  auto a = (*l)->Accept();
  ASSERT_TRUE(a.ok()) << a.status().ToString();
  EXPECT_FALSE(a->peer.is_v6);
  EXPECT_EQ(a->peer.ip, "127.0.0.1");
  EXPECT_EQ(a->peer.bytes[0], 127);
  EXPECT_EQ(a->peer.Text(), "127.0.0.1:" + std::to_string(a->peer.port));

  SendNotice(a->fd, "busy\r\n");
  HangUpSocket(a->fd);
  CloseDescriptor(a->fd);
  // Text sent before the shutdown is still delivered, then end of file follows. With closed_ set,
  // a needle that never came gives NotFound at once instead of a timeout.
  EXPECT_TRUE((*c)->ReadUntil("busy\r\n", 5000).ok());
  EXPECT_TRUE((*c)->WaitClosed(5000));
  EXPECT_TRUE((*c)->ReadUntil("more", 5000).status().IsNotFound());
}

TEST(NetListener, DualStackListenerSeesIpv4CallersAsIpv4) {
  auto l = NetListener::Open("::", 0);
  if (!l.ok()) GTEST_SKIP() << "no IPv6 here: " << l.status().ToString();
  auto c = NetClient::Connect("127.0.0.1", (*l)->port(), 5000);
  ASSERT_TRUE(c.ok());
  ASSERT_EQ(WaitReadable({(*l)->fd()}, 5000).size(), 1u);
  auto a = (*l)->Accept();
  ASSERT_TRUE(a.ok());
  EXPECT_FALSE(a->peer.is_v6) << "an IPv4-mapped address is an IPv4 caller";
  EXPECT_EQ(a->peer.ip, "127.0.0.1");
  CloseDescriptor(a->fd);

  auto c6 = NetClient::Connect("::1", (*l)->port(), 5000);
  ASSERT_TRUE(c6.ok());
  ASSERT_EQ(WaitReadable({(*l)->fd()}, 5000).size(), 1u);
  auto a6 = (*l)->Accept();
  ASSERT_TRUE(a6.ok());
  EXPECT_TRUE(a6->peer.is_v6);
  EXPECT_EQ(a6->peer.Text(), "[::1]:" + std::to_string(a6->peer.port));
  CloseDescriptor(a6->fd);
}

TEST(NetListener, RefusesAnAddressInUseOrUnknown) {
  auto first = NetListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(first.ok());
  // SO_REUSEADDR does not help here, because the first listener is still open on that port.
  auto second = NetListener::Open("127.0.0.1", (*first)->port());
  ASSERT_FALSE(second.ok());
  EXPECT_TRUE(second.status().IsIOError());
  EXPECT_FALSE(NetListener::Open("no-such-host.invalid", 0).ok());
}

}  // namespace
}  // namespace kite::platform
