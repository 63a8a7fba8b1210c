/*
 * Checks the header codec against bytes laid out by hand, because a round trip alone would not
 * notice a position that is wrong in both directions. The first test compares the whole 190-byte
 * image each way. The second tries texts longer than the codec writes, then a subject that fills
 * its field.
 */
#include "msgbase/fido/fido_msg_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kite::msgbase {
namespace {

TEST(FidoMsgHeaderTest, GoldenBytes) {
  FidoMsgHeader h;
  h.from = std::string(36, 'F');  // fills the field: no NUL
  h.to = "Bo";
  h.subject = "Re: hi";
  h.date = "22 Dec 26  01:02:03";
  h.times_read = 1;
  h.dest_node = 0x0102;
  h.orig_node = -1;
  h.cost = 5;
  h.orig_net = 250;
  h.dest_net = 0x1234;
  h.dest_zone = 2;
  h.orig_zone = 3;
  h.dest_point = 4;
  h.orig_point = 5;
  h.reply_to = 7;
  h.attribute = 0x8101;
  h.next_reply = -2;

  std::array<uint8_t, kFidoMsgHeaderSize> want{};
  auto put = [&](size_t off, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) want[off++] = b;
  };
  std::memset(&want[0], 'F', 36);
  put(36, {'B', 'o'});
  std::memcpy(&want[72], "Re: hi", 6);
  std::memcpy(&want[144], "22 Dec 26  01:02:03", 19);
  put(164, {1, 0});
  // 0x0102 is stored low byte first, as 02 01.
  put(166, {0x02, 0x01});
  put(168, {0xFF, 0xFF});
  put(170, {5, 0});
  put(172, {0xFA, 0});
  put(174, {0x34, 0x12});
  // One run covers bytes 176 to 183: both zones, then both points.
  put(176, {2, 0, 3, 0, 4, 0, 5, 0});
  put(184, {7, 0});
  put(186, {0x01, 0x81});
  put(188, {0xFE, 0xFF});

  std::array<uint8_t, kFidoMsgHeaderSize> got{};
  // No expected byte is 0x77, so a byte the encoder left unwritten would show up as a difference.
  got.fill(0x77);
  EncodeFidoMsgHeader(h, got);
  EXPECT_EQ(got, want);
  EXPECT_EQ(DecodeFidoMsgHeader(want), h);
}

TEST(FidoMsgHeaderTest, FieldLimits) {
  FidoMsgHeader h;
  h.from = std::string(40, 'f');
  h.subject = std::string(72, 's');
  h.date = std::string(25, 'd');
  std::array<uint8_t, kFidoMsgHeaderSize> b{};
  EncodeFidoMsgHeader(h, b);
  EXPECT_EQ(b[36], 0);  // From cut to its field
  EXPECT_EQ(b[72 + 70], 's');
  EXPECT_EQ(b[72 + 71], 0);  // Subject written as 71
  EXPECT_EQ(b[164], 0);      // Date cut to its field
  FidoMsgHeader back = DecodeFidoMsgHeader(b);
  EXPECT_EQ(back.from, std::string(36, 'f'));
  EXPECT_EQ(back.subject, std::string(71, 's'));
  EXPECT_EQ(back.date, std::string(20, 'd'));
  // A full 72-byte subject of a foreign writer reads whole.
  std::memset(&b[72], 'x', 72);
  // The date follows with no NUL between, so this also shows that the read stops at the field's
  // width.
  EXPECT_EQ(DecodeFidoMsgHeader(b).subject, std::string(72, 'x'));
}

}  // namespace
}  // namespace kite::msgbase
