/*
 * Converts a message header between its struct and its fixed 190-byte form. Both directions take
 * positions from fido_msg_layout but spell out the text widths themselves, so a change to a text
 * field has to be made in both functions and in the layout. Text is padded with zeros and numbers
 * are stored low byte first.
 */
#include "msgbase/fido/fido_msg_header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "msgbase/util/bytes.h"

namespace kite::msgbase {
namespace {

namespace L = fido_msg_layout;

// Unlike PutFixedZ, a value may fill the whole field without a NUL.
void PutFilled(std::span<uint8_t> b, size_t off, size_t width, std::string_view s) {
  size_t n = std::min(s.size(), width);
  // The test on n keeps an empty view, whose data() may be null, out of memcpy.
  if (n) std::memcpy(&b[off], s.data(), n);
  // Clears the rest of the field, so that nothing the caller's buffer held before ends up in the
  // header.
  std::memset(&b[off + n], 0, width - n);
}

}  // namespace

void EncodeFidoMsgHeader(const FidoMsgHeader& h, std::span<uint8_t, kFidoMsgHeaderSize> b) {
  PutFilled(b, L::kFrom, 36, h.from);
  PutFilled(b, L::kTo, 36, h.to);
  // The text is cut to 71 but the field stays 72 wide, so the padding writes at least one 0 after
  // it.
  PutFilled(
      b, L::kSubject, 72,
      std::string_view(h.subject).substr(0, std::min(h.subject.size(), kFidoSubjectWriteWidth)));
  PutFilled(b, L::kDate, 20, h.date);
  PutU16LE(b, L::kTimesRead, h.times_read);
  PutI16LE(b, L::kDestNode, h.dest_node);
  PutI16LE(b, L::kOrigNode, h.orig_node);
  PutI16LE(b, L::kCost, h.cost);
  PutI16LE(b, L::kOrigNet, h.orig_net);
  PutI16LE(b, L::kDestNet, h.dest_net);
  PutI16LE(b, L::kDestZone, h.dest_zone);
  PutI16LE(b, L::kOrigZone, h.orig_zone);
  PutI16LE(b, L::kDestPoint, h.dest_point);
  PutI16LE(b, L::kOrigPoint, h.orig_point);
  PutI16LE(b, L::kReplyTo, h.reply_to);
  PutU16LE(b, L::kAttribute, h.attribute);
  PutI16LE(b, L::kNextReply, h.next_reply);
}

// Decoding an encoded header does not always give back an equal one: a 72-character subject
// returns with 71.
FidoMsgHeader DecodeFidoMsgHeader(std::span<const uint8_t, kFidoMsgHeaderSize> b) {
  FidoMsgHeader h;
  h.from = GetFixedZ(b, L::kFrom, 36);
  h.to = GetFixedZ(b, L::kTo, 36);
  h.subject = GetFixedZ(b, L::kSubject, 72);
  h.date = GetFixedZ(b, L::kDate, 20);
  h.times_read = GetU16LE(b, L::kTimesRead);
  h.dest_node = GetI16LE(b, L::kDestNode);
  h.orig_node = GetI16LE(b, L::kOrigNode);
  h.cost = GetI16LE(b, L::kCost);
  h.orig_net = GetI16LE(b, L::kOrigNet);
  h.dest_net = GetI16LE(b, L::kDestNet);
  h.dest_zone = GetI16LE(b, L::kDestZone);
  h.orig_zone = GetI16LE(b, L::kOrigZone);
  h.dest_point = GetI16LE(b, L::kDestPoint);
  h.orig_point = GetI16LE(b, L::kOrigPoint);
  h.reply_to = GetI16LE(b, L::kReplyTo);
  h.attribute = GetU16LE(b, L::kAttribute);
  h.next_reply = GetI16LE(b, L::kNextReply);
  return h;
}

}  // namespace kite::msgbase
