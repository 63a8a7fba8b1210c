#include "platform/telnet_client.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/telnet_codec.h"

namespace kite::platform {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(TelnetClientSideTest, TheBoardReadsTheGreetingAndTheWindowSize) {
  std::string data, reply;
  TelnetCodec codec;
  codec.Start();
  codec.Decode(Bytes(TelnetClientSide::Greeting(80, 50)), &data, &reply);
  EXPECT_EQ(data, "");
  EXPECT_EQ(codec.window_columns(), 80);
  EXPECT_EQ(codec.window_rows(), 50);
  EXPECT_TRUE(codec.local_enabled(telnet::kOptBinary));
  EXPECT_TRUE(codec.remote_enabled(telnet::kOptBinary));
  codec.Decode(Bytes(TelnetClientSide::WindowSize(255, 30)), &data, &reply);
  EXPECT_EQ(codec.window_columns(), 255);
  EXPECT_EQ(codec.window_rows(), 30);
}

TEST(TelnetClientSideTest, BytesCrossUnchangedBothWays) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Caller to board: the board's codec gets every byte back (CR and DEL aside,
  // which it reads as line end and backspace).
  std::string wire;
  TelnetClientSide::ToBoard(Bytes(all), &wire);
  TelnetCodec codec;
  std::string data, reply;
  codec.Decode(Bytes(wire), &data, &reply);
  EXPECT_EQ(data.size(), all.size());
  // Board to caller: what the codec encodes comes out as it went in, even
  // cut into single bytes, with negotiation in between removed.
  TelnetCodec out_codec;
  std::string encoded = out_codec.Start();
  out_codec.Encode(Bytes(all), &encoded);
  encoded += std::string("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9) + "\xFF\xFB\x01" "end";
  TelnetClientSide client;
  std::string back;
  for (char c : encoded) client.FromBoard(Bytes(std::string(1, c)), &back);
  EXPECT_EQ(back, all + "end");
}

TEST(TelnetClientSideTest, CrNulIsACr) {
  TelnetClientSide client;
  std::string out;
  client.FromBoard(Bytes(std::string("a\r", 2)), &out);
  client.FromBoard(Bytes(std::string("\0b\r\n", 4)), &out);
  EXPECT_EQ(out, "a\rb\r\n");
}

TEST(TelnetClientSideTest, InBinaryEveryByteOfTheBoardReachesTheCaller) {
  // The relay's greeting agreed to binary both ways, so the board sends a
  // transfer's bytes as they are: CR NUL is data then, not a line end.
  TelnetClientSide client;
  TelnetCodec board;
  std::string wire = board.Start(), data, reply;
  const std::string hello = client.Start(80, 24);
  board.Decode(Bytes(hello), &data, &reply);
  ASSERT_TRUE(board.local_enabled(telnet::kOptBinary));
  const std::string transfer("\r\0\r\0\xFF\r\n\r", 9);
  board.Encode(Bytes(transfer), &wire);
  std::string out;
  for (char c : wire) client.FromBoard(Bytes(std::string(1, c)), &out);
  EXPECT_EQ(out, transfer);
  // The board switching binary off brings CR NUL back to a CR.
  out.clear();
  client.FromBoard(Bytes(std::string("\xFF\xFC\x00" "a\r\0b", 7)), &out);
  EXPECT_EQ(out, "a\rb");
}

}  // namespace
}  // namespace kite::platform
