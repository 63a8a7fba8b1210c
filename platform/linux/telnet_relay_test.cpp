/*
 * Drives the relay over a local socket pair, with sv[0] as the board's end and sv[1] as the
 * caller's. The tests run in one thread, so the caller's input is written and shut down before the
 * relay starts, and its output is read after the relay returns.
 */
#include "platform/linux/telnet_relay.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/telnet_binary.h"

namespace kite::platform {
namespace {

// Views the string without copying; a temporary passed in lasts until the end of the calling
// statement.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The caller's side sends every byte value (IAC doubled, a negotiation in
// between) to `cat` behind the relay and gets every byte value back.
TEST(TelnetRelayTest, EveryByteValueCrossesBothWays) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string data;
  // 40 rounds of 256 values make 10240 bytes, more than one 4096-byte read below can take.
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<char>(b));
  }
  std::string wire;
  TelnetBinaryStream::Encode(Bytes(data.substr(0, 5000)), &wire);
  wire += "\xff\xfb\x18";  // WILL TERMINAL-TYPE: not data
  TelnetBinaryStream::Encode(Bytes(data.substr(5000)), &wire);
  ASSERT_EQ(write(sv[1], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
  // End of input makes cat finish, which in turn lets the relay return.
  shutdown(sv[1], SHUT_WR);

  Result<int> code = RunTelnetRelay(sv[0], sv[0], {"cat"});
  ASSERT_TRUE(code.ok()) << code.status().ToString();
  EXPECT_EQ(*code, 0);
  // Without this close the read loop below would wait forever instead of seeing end of file.
  close(sv[0]);

  std::string back;
  char buf[4096];
  ssize_t got;
  while ((got = read(sv[1], buf, sizeof buf)) > 0) back.append(buf, static_cast<size_t>(got));
  close(sv[1]);
  TelnetBinaryStream in;
  std::string decoded;
  in.Decode(Bytes(back), &decoded);
  // 10240 data bytes plus 40 doubled ones make 10280.
  EXPECT_EQ(back.size(), data.size() + 40);  // each 255 doubled on the wire
  EXPECT_EQ(decoded, data);
}

TEST(TelnetRelayTest, ExitStatusAndMissingProgram) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  shutdown(sv[1], SHUT_WR);
  Result<int> code = RunTelnetRelay(sv[0], sv[0], {"sh", "-c", "exit 3"});
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 3);
  // The same socket serves again, since the relay leaves the network descriptors open.
  Result<int> missing = RunTelnetRelay(sv[0], sv[0], {"no-such-program-kite"});
  EXPECT_TRUE(missing.status().IsNotFound());
  close(sv[0]);
  close(sv[1]);
}

TEST(TelnetRelayTest, OnlyTelnetLinesAreRelayed) {
  EXPECT_TRUE(LineIsTelnet("telnet:0"));
  EXPECT_FALSE(LineIsTelnet("stdio"));
  EXPECT_FALSE(LineIsTelnet("tty:/dev/ttyS0"));
  EXPECT_FALSE(LineIsTelnet(nullptr));
}

}  // namespace
}  // namespace kite::platform
