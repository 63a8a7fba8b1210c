/*
 * Checks that TelnetBinaryStream hands data through unchanged and drops telnet commands, by
 * feeding encoded or hand-written wire bytes to a fresh decoder in small pieces and comparing the
 * data collected over the calls.
 */
#include "platform/telnet_binary.h"

#include <gtest/gtest.h>

#include <string>

namespace kite::platform {
namespace {

using namespace std::string_literals;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(TelnetBinaryStreamTest, EveryByteValueSurvivesEncodeAndDecodeInAnySplit) {
  std::string all;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  }
  all += "\r\n\r\0\x7f";
  std::string wire;
  TelnetBinaryStream::Encode(Bytes(all), &wire);
  EXPECT_EQ(wire.size(), all.size() + 2);  // the two 255s doubled
  // Only the split of 1 parts the two halves of a doubled 255 here, so that round needs the
  // decoder to remember an IAC between calls.
  for (size_t split : {size_t{1}, size_t{7}, size_t{255}, wire.size()}) {
    SCOPED_TRACE(split);
    TelnetBinaryStream in;
    std::string data;
    for (size_t at = 0; at < wire.size(); at += split) {
      in.Decode(Bytes(wire.substr(at, split)), &data);
    }
    EXPECT_EQ(data, all);
  }
}

TEST(TelnetBinaryStreamTest, CommandsAreLeftOut) {
  struct Case {
    const char* name;
    std::string wire;
    std::string data;
  } cases[] = {
      {"negotiation", "a\xff\xfd\x01" "b\xff\xfb\x00" "c"s, "abc"},
      {"nop and go-ahead", std::string("a\xff\xf1" "b\xff\xf9" "c"), "abc"},
      {"subnegotiation", "a\xff\xfa\x18\x00VT100\xff\xf0" "b"s, "ab"},
      {"IAC inside subnegotiation",
       std::string("a\xff\xfa\x18\xff\xff" "x\xff\xf0" "b"), "ab"},
      {"doubled IAC", std::string("\xff\xff\xff\xff", 4), std::string("\xff\xff", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetBinaryStream in;
    std::string data;
    // One byte per call makes every command cross call boundaries, including its option byte and
    // the closing IAC SE pair.
    for (char ch : c.wire) in.Decode(Bytes(std::string(1, ch)), &data);
    EXPECT_EQ(data, c.data);
  }
}

}  // namespace
}  // namespace kite::platform
