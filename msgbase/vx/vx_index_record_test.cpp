/*
 * Pins the index record's byte layout and checks that encoder, decoder and in-place view agree on
 * it. One sample record is compared with bytes laid out by hand; the other tests feed in dirty
 * padding, lengths over the width and overlong strings. The last runs the deletion rule on both
 * the struct and its encoded form.
 */
#include "msgbase/vx/vx_index_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kite::msgbase {
namespace {

// The two bytes of most numbers differ, so a swapped byte order shows. The negative values and
// those with the top bit set catch a mix-up of signed and unsigned fields.
VxIndexRecord Sample() {
  VxIndexRecord r;
  r.from = "Al";
  r.to = "Bo";
  r.subject = "Hi";
  r.date = "01 Jan 26  10:00:00";
  r.reserved1 = {0xAA, 0xBB};
  r.dest_node = 0x0102;
  r.orig_node = -1;
  r.cost = 3;
  r.orig_net = 250;
  r.dest_net = 0x1234;
  r.reply_to = 7;
  r.attribute = 0x8101;
  r.next_reply = -2;
  r.reserved2 = {1, 2, 3, 4, 5, 6};
  r.body_offset = 0x01020304;
  r.body_length = 0xABCD;
  return r;
}

// The offsets are literals on purpose: taken from vx_index_layout, they would move along with a
// wrong layout and the test would still pass.
TEST(VxIndexRecordTest, GoldenBytes) {
  std::array<uint8_t, kVxIndexRecordSize> want{};
  auto put = [&](size_t off, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) want[off++] = b;
  };
  put(0, {2, 'A', 'l'});
  put(36, {2, 'B', 'o'});
  put(72, {2, 'H', 'i'});
  want[145] = 19;
  // The date fills its field: length byte at 145, text at 146 to 164, and the reserved bytes
  // follow at 165 with no padding between.
  std::memcpy(&want[146], "01 Jan 26  10:00:00", 19);
  put(165, {0xAA, 0xBB});
  put(167, {0x02, 0x01});  // DestNode
  put(169, {0xFF, 0xFF});  // OrigNode -1
  put(171, {0x03, 0x00});  // Cost
  put(173, {0xFA, 0x00});  // OrigNet 250
  put(175, {0x34, 0x12});  // DestNet
  put(177, {0x07, 0x00});  // ReplyTo
  put(179, {0x01, 0x81});  // Attribute
  put(181, {0xFE, 0xFF});  // NextReply -2
  put(183, {1, 2, 3, 4, 5, 6});
  put(189, {0x04, 0x03, 0x02, 0x01});  // body offset
  put(193, {0xCD, 0xAB});              // body length

  std::array<uint8_t, kVxIndexRecordSize> got{};
  // Starts from a dirty buffer, so a byte the encoder leaves out stays 0x5A and fails the
  // comparison.
  got.fill(0x5A);
  EncodeVxIndexRecord(Sample(), got);
  EXPECT_EQ(got, want);
  EXPECT_EQ(DecodeVxIndexRecord(want), Sample());
}

TEST(VxIndexRecordTest, DecodeUsesOnlyTheLengthByte) {
  std::array<uint8_t, kVxIndexRecordSize> b{};
  b.fill('x');  // padding of old writers is whatever followed
  b[0] = 3;
  b[36] = 200;  // over the width: clipped
  b[72] = 0;
  b[145] = 0;
  VxIndexRecord r = DecodeVxIndexRecord(b);
  EXPECT_EQ(r.from, "xxx");
  EXPECT_EQ(r.to, std::string(35, 'x'));
  EXPECT_EQ(r.subject, "");
  EXPECT_EQ(r.date, "");
  // The view must clip and stop exactly as the decoder does; the numbers, made of 'x' bytes, are
  // compared too.
  const VxIndexHeaderView v = ViewVxIndexHeader(b);
  EXPECT_EQ(v.from, r.from);
  EXPECT_EQ(v.to, r.to);
  EXPECT_EQ(v.subject, r.subject);
  EXPECT_EQ(v.date, r.date);
  EXPECT_EQ(v.body_offset, r.body_offset);
  EXPECT_EQ(v.body_length, r.body_length);
}

TEST(VxIndexRecordTest, EncodeCutsLongValues) {
  VxIndexRecord r;
  r.from = std::string(36, 'f');
  r.subject = std::string(80, 's');
  r.date = std::string(20, 'd');
  std::array<uint8_t, kVxIndexRecordSize> b{};
  EncodeVxIndexRecord(r, b);
  VxIndexRecord back = DecodeVxIndexRecord(b);
  EXPECT_EQ(back.from, std::string(35, 'f'));
  EXPECT_EQ(back.subject, std::string(72, 's'));
  EXPECT_EQ(back.date, std::string(19, 'd'));
  // From takes bytes 0 to 35, so a 36th 'f' would land on To's length byte.
  EXPECT_EQ(b[36], 0);  // To untouched by the long From
}

TEST(VxIndexRecordTest, DeletedForms) {
  struct Case {
    const char* name;
    std::string from, to;
    uint16_t length;
    bool deleted;
  } const kCases[] = {
      {"DELETED mark", "DELETED", "x", 10, true},
      {"zero record", "", "", 0, true},
      {"empty names with a body", "", "", 5, false},
      {"empty From only", "", "Bo", 0, false},
      {"ordinary", "Al", "Bo", 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VxIndexRecord r;
    r.from = c.from;
    r.to = c.to;
    r.body_length = c.length;
    EXPECT_EQ(r.IsDeleted(), c.deleted);
    // The in-place view of the encoded record tells the same.
    std::array<uint8_t, kVxIndexRecordSize> b{};
    EncodeVxIndexRecord(r, b);
    EXPECT_EQ(ViewVxIndexHeader(b).IsDeleted(), c.deleted);
  }
}

}  // namespace
}  // namespace kite::msgbase
