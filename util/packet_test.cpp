/*
 * Checks the FidoNet packet codec against byte tables written by hand, so that a mistake made
 * alike in encoder and decoder still shows. SampleHeader and Msg supply fixed input, and Packet
 * sends it through a PacketWriter into a StringFile, then puts a tail of the test's choice where
 * the end marker was. On the reading side the order of calls is ReadHeader, then ReadMessage
 * message by message, and DataAfterEnd only once kEnd has come.
 */
#include "util/packet.h"

#include <gtest/gtest.h>

#include "util/testing/string_file.h"

namespace kite::util {
namespace {

using testing::StringFile;

PacketHeader SampleHeader() {
  PacketHeader h;
  h.orig_node = 205;
  h.dest_node = 206;
  h.year = 2026;
  h.month = 11;
  h.day = 21;
  h.hour = 14;
  h.minute = 5;
  h.second = 9;
  h.baud = 0;
  h.orig_net = 171;
  // Two different non-zero bytes, so the golden table catches a lost high byte as well as a
  // swapped order.
  h.dest_net = 0x1234;
  h.product_code = 5;
  h.password = "SECRET";
  h.orig_zone = 2;
  h.dest_zone = 2;
  return h;
}

// Words go out low byte first: year 2026 is 0x07EA and becomes 0xEA, 0x07. The month is written as
// given, 11. Two NULs fill the six-letter password up to eight bytes, and the last 20 bytes stay
// zero because SetTypeTwoPlus was not called.
TEST(PacketHeaderTest, GoldenBytes) {
  std::array<uint8_t, kPacketHeaderSize> b;
  EncodePacketHeader(SampleHeader(), b);
  const uint8_t want[kPacketHeaderSize] = {
      205, 0, 206, 0,   0xEA, 0x07, 11,   0,    21, 0, 14, 0, 5, 0, 9, 0,  // node..second
      0,   0, 2,   0,   171,  0,    0x34, 0x12,                            // baud, type, nets
      5,   0, 'S', 'E', 'C',  'R',  'E',  'T',  0,  0,                     // product, rev, pw
      2,   0, 2,   0,                                                      // zones
      0,   0, 0,   0,   0,    0,    0,    0,    0,  0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), std::vector<uint8_t>(want, want + 58));
  PacketHeader back = DecodePacketHeader(b);
  EXPECT_EQ(back.dest_net, 0x1234);
  EXPECT_EQ(back.password, "SECRET");
  EXPECT_EQ(back.month, 11);
  EXPECT_EQ(back.orig_zone, 2);
}

TEST(PacketHeaderTest, TypeTwoPlusGoldenBytes) {
  PacketHeader h = SampleHeader();
  h.dest_zone = 3;
  // The origin point 4 is written as 4, 0 and the destination point 0x0102 as 2, 1. They lie in
  // the 20 bytes from offset 38 on, which a plain header leaves zero.
  SetTypeTwoPlus(&h, 4, 0x0102);
  std::array<uint8_t, kPacketHeaderSize> b;
  EncodePacketHeader(h, b);
  const uint8_t want[20] = {
      0, 0,        // aux net: the net words are the real nets
      0, 1,        // capability word, byte-swapped
      0, 0,        // product code high, minor revision
      1, 0,        // capability word: type 2+
      2, 0, 3, 0,  // origin and destination zones
      4, 0, 2, 1,  // origin and destination points
      0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 38, b.end()), std::vector<uint8_t>(want, want + 20));
  // The classic part stays as it was.
  std::array<uint8_t, kPacketHeaderSize> classic;
  EncodePacketHeader(SampleHeader(), classic);
  // Stops at 36 because the destination zone at offsets 36 and 37 does differ: 3 here, 2 in the
  // sample.
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 36, classic.begin()));
}

TEST(PacketHeaderTest, LongPasswordIsCutToEightWithoutNul) {
  PacketHeader h;
  h.password = "ABCDEFGHIJ";
  std::array<uint8_t, kPacketHeaderSize> b;
  EncodePacketHeader(h, b);
  // Ten letters fill the eight-byte field and leave no room for a NUL, so the decoder has to stop
  // at the end of the field instead of searching for one.
  EXPECT_EQ(DecodePacketHeader(b).password, "ABCDEFGH");
}

PackedMessage Msg(std::string text) {
  PackedMessage m;
  m.orig_node = 1;
  m.dest_node = 2;
  m.orig_net = 100;
  m.dest_net = 200;
  m.attribute = 0x0101;
  m.cost = 7;
  m.date = "21 Dec 26  14:05:09";
  m.to = "All";
  m.from = "Sysop";
  m.subject = "Hello";
  m.text = std::move(text);
  return m;
}

// Finish ends the packet with a two-byte zero word, which is dropped here and replaced by `tail`;
// an empty tail thus gives a packet without an end marker. The checks are EXPECT because ASSERT
// returns without a value, which does not compile in a function that returns a string.
std::string Packet(const std::vector<PackedMessage>& msgs,
                   std::string tail = std::string(2, '\0')) {
  StringFile f;
  PacketWriter w(&f);
  EXPECT_TRUE(w.WriteHeader(SampleHeader()).ok());
  for (const auto& m : msgs) EXPECT_TRUE(w.WriteMessage(m).ok());
  std::string d = f.data();
  EXPECT_TRUE(w.Finish().ok());
  d = f.data();
  d.resize(d.size() - 2);
  return d + tail;
}

TEST(PackedMessageTest, GoldenBytes) {
  std::string b = EncodePackedMessage(Msg("AREA:X\r"));
  // Seven words make 14 bytes, and the five NUL-ended strings take 20 + 4 + 6 + 6 + 8 = 44. The
  // lengths are given because the literals contain NULs, where a plain conversion to std::string
  // would stop.
  const std::string want =
      std::string("\x02\x00\x01\x00\x02\x00\x64\x00\xC8\x00\x01\x01\x07\x00", 14) +
      std::string("21 Dec 26  14:05:09\0All\0Sysop\0Hello\0AREA:X\r\0", 44);
  EXPECT_EQ(b, want);
}

TEST(PacketWriterTest, EndsWithZeroWordAndNothingAfter) {
  StringFile f(std::string(100000, 'x'));  // an old, longer file at the same name
  PacketWriter w(&f);
  ASSERT_TRUE(w.WriteHeader(SampleHeader()).ok());
  std::string big(20000, 'a');
  ASSERT_TRUE(w.WriteMessage(Msg(big)).ok());
  ASSERT_TRUE(w.WriteMessage(Msg("short\r")).ok());
  ASSERT_TRUE(w.Finish().ok());
  const std::string& d = f.data();
  // 58 + 20051 + 57 + 2 = 20168 bytes, far below the 100000 that were there, so this fails if the
  // writer overwrites the old file without cutting it.
  EXPECT_EQ(d.size(), 58 + EncodePackedMessage(Msg(big)).size() +
                          EncodePackedMessage(Msg("short\r")).size() + 2);
  EXPECT_EQ(d.substr(d.size() - 2), std::string(2, '\0'));
}

TEST(PacketReaderTest, RoundTripsMessagesLongerThanTheBlock) {
  std::string big;
  for (int i = 0; i < 1000; ++i) big += "line " + std::to_string(i) + "\r";
  // The empty text comes after one of 8890 characters, so a reader that left old text in the
  // reused `m` would fail the comparison at the end.
  std::string data = Packet({Msg("one\r"), Msg(big), Msg("")});
  StringFile f(data);
  PacketReader r(&f);
  PacketHeader h;
  ASSERT_TRUE(r.ReadHeader(&h).ok());
  EXPECT_EQ(h.orig_net, 171);
  PackedMessage m;
  std::vector<std::string> texts;
  for (;;) {
    auto n = r.ReadMessage(&m);
    ASSERT_TRUE(n.ok());
    if (*n != PacketReader::Next::kMessage) {
      EXPECT_EQ(*n, PacketReader::Next::kEnd);
      break;
    }
    texts.push_back(m.text);
    EXPECT_EQ(m.from, "Sysop");
    EXPECT_EQ(m.attribute, 0x0101);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"one\r", big, ""}));
}

TEST(PacketReaderTest, EndsAndDamage) {
  // 58 header bytes and a 53-byte message make 111. Taking 40 off leaves 13 of the message's 14
  // fixed bytes; taking 2 off removes the last text character and the closing NUL.
  std::string one = Packet({Msg("a\r")}, "");
  struct Case {
    const char* name;
    std::string data;
    std::vector<PacketReader::Next> want;
    uint64_t after = 0;  // what DataAfterEnd finds after a zero end marker
  } cases[] = {
      {"zero word", Packet({Msg("a\r")}), {PacketReader::Next::kMessage, PacketReader::Next::kEnd}},
      {"no end marker", one, {PacketReader::Next::kMessage, PacketReader::Next::kEnd}},
      {"half a zero word",
       one + std::string(1, '\0'),
       {PacketReader::Next::kMessage, PacketReader::Next::kEnd}},
      {"first type 0",
       Packet({}, std::string("\0\0", 2)) + EncodePackedMessage(Msg("x")),
       {PacketReader::Next::kEnd},
       EncodePackedMessage(Msg("x")).size()},
      {"padding after the end",
       Packet({Msg("a\r")}) + std::string(300, '\x1a') + std::string(300, '\0'),
       {PacketReader::Next::kMessage, PacketReader::Next::kEnd}},
      {"data after padding past the block",
       Packet({Msg("a\r")}) + std::string(20000, '\x1a') + "X",
       {PacketReader::Next::kMessage, PacketReader::Next::kEnd},
       20001},
      {"other type ends", Packet({}, std::string("\x01\x00", 2)), {PacketReader::Next::kEnd}},
      {"cut in header", one.substr(0, one.size() - 40), {PacketReader::Next::kTruncated}},
      {"cut in text", one.substr(0, one.size() - 2), {PacketReader::Next::kTruncated}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringFile f(c.data);
    PacketReader r(&f);
    PacketHeader h;
    ASSERT_TRUE(r.ReadHeader(&h).ok());
    PackedMessage m;
    std::vector<PacketReader::Next> got;
    for (;;) {
      auto n = r.ReadMessage(&m);
      // A cut message still gives an ok status: the damage is told by the value kTruncated, not by
      // an error.
      ASSERT_TRUE(n.ok());
      got.push_back(*n);
      if (*n != PacketReader::Next::kMessage) break;
    }
    EXPECT_EQ(got, c.want);
    // What follows is counted only after a zero end word. Padding of 0x1A and NUL alone counts as
    // 0, but one other byte makes the padding before it count too: 20000 + 1 = 20001.
    if (got.back() == PacketReader::Next::kEnd && r.end_type() == 0) {
      auto after = r.DataAfterEnd();
      ASSERT_TRUE(after.ok());
      EXPECT_EQ(*after, c.after);
    }
  }
}

TEST(PacketReaderTest, ShortHeaderIsCorruption) {
  // One byte less than a full header. Unlike a cut message, this is an error status.
  StringFile f(std::string(57, '\0'));
  PacketReader r(&f);
  PacketHeader h;
  EXPECT_TRUE(r.ReadHeader(&h).IsCorruption());
}

// Each string is cut to its kept length but must be read on to its NUL. If reading stopped after
// 35 of the 50 letters in `to`, the other 15 would turn up at the start of `from`.
TEST(PacketReaderTest, OverlongStringsAreCutAndTextLimitIsDamage) {
  PackedMessage m = Msg("0123456789");
  std::string raw = EncodePackedMessage(m);
  // Hand-build a message whose names and subject are longer than kept.
  std::string longer = raw.substr(0, 14) + std::string(30, 'D') + '\0' + std::string(50, 'T') +
                       '\0' + std::string(40, 'F') + '\0' + std::string(100, 'S') + '\0' +
                       "0123456789" + '\0';
  // With no messages and an empty tail, Packet gives just the 58-byte header, so the hand-built
  // message comes first.
  std::string data = Packet({}, "") + longer + std::string(2, '\0');
  {
    StringFile f(data);
    PacketReader r(&f);
    PacketHeader h;
    ASSERT_TRUE(r.ReadHeader(&h).ok());
    PackedMessage got;
    ASSERT_EQ(*r.ReadMessage(&got), PacketReader::Next::kMessage);
    EXPECT_EQ(got.date, std::string(20, 'D'));
    EXPECT_EQ(got.to, std::string(35, 'T'));
    EXPECT_EQ(got.from, std::string(35, 'F'));
    EXPECT_EQ(got.subject, std::string(72, 'S'));
    EXPECT_EQ(got.text, "0123456789");
    EXPECT_EQ(*r.ReadMessage(&got), PacketReader::Next::kEnd);
  }
  {
    StringFile f(data);
    // The text has ten characters, one over this limit, so the message counts as damaged instead
    // of being cut as the names are.
    PacketReader r(&f, 9);
    PacketHeader h;
    ASSERT_TRUE(r.ReadHeader(&h).ok());
    PackedMessage got;
    EXPECT_EQ(*r.ReadMessage(&got), PacketReader::Next::kTruncated);
  }
}

}  // namespace
}  // namespace kite::util
