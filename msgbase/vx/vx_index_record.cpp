/*
 * Turns the 195 bytes of an index record into a VxIndexRecord and back, and gives a view that
 * reads the header fields without copying them. All of them take their offsets from
 * vx_index_layout, so a field moved there moves for each. Both record forms decide deletion
 * through one helper, so a scan over raw bytes agrees with a decoded record.
 */
#include "msgbase/vx/vx_index_record.h"

#include "msgbase/text/message_header.h"
#include "msgbase/util/bytes.h"

namespace kite::msgbase {

namespace L = vx_index_layout;

namespace {
// Empty names alone are not enough: a record without names but with a 5-byte body still counts as
// a message. The mark in From is enough by itself, whatever To and the length hold.
bool DeletedFields(std::string_view from, std::string_view to, uint16_t body_length) {
  return from == kDeletedName || (from.empty() && to.empty() && body_length == 0);
}
}  // namespace

bool VxIndexRecord::IsDeleted() const { return DeletedFields(from, to, body_length); }

bool VxIndexHeaderView::IsDeleted() const { return DeletedFields(from, to, body_length); }

VxIndexHeaderView ViewVxIndexHeader(std::span<const uint8_t, kVxIndexRecordSize> b) {
  // The values go in by position, so they must follow the member order of VxIndexHeaderView; two
  // swapped strings would still compile.
  return {PascalView(b, L::kFrom, kVxFromWidth), PascalView(b, L::kTo, kVxToWidth),
          PascalView(b, L::kSubject, kVxSubjectWidth), PascalView(b, L::kDate, kVxDateWidth),
          GetI32LE(b, L::kBodyOffset), GetU16LE(b, L::kBodyLength)};
}

// Writes every byte of b, string padding included, so the caller need not clear the buffer first.
void EncodeVxIndexRecord(const VxIndexRecord& r, std::span<uint8_t, kVxIndexRecordSize> b) {
  PutPascal(b, L::kFrom, kVxFromWidth, r.from);
  PutPascal(b, L::kTo, kVxToWidth, r.to);
  PutPascal(b, L::kSubject, kVxSubjectWidth, r.subject);
  PutPascal(b, L::kDate, kVxDateWidth, r.date);
  b[L::kReserved1] = r.reserved1[0];
  b[L::kReserved1 + 1] = r.reserved1[1];
  PutI16LE(b, L::kDestNode, r.dest_node);
  PutI16LE(b, L::kOrigNode, r.orig_node);
  PutI16LE(b, L::kCost, r.cost);
  PutI16LE(b, L::kOrigNet, r.orig_net);
  PutI16LE(b, L::kDestNet, r.dest_net);
  PutI16LE(b, L::kReplyTo, r.reply_to);
  PutU16LE(b, L::kAttribute, r.attribute);
  PutI16LE(b, L::kNextReply, r.next_reply);
  for (size_t i = 0; i < r.reserved2.size(); ++i) b[L::kReserved2 + i] = r.reserved2[i];
  PutI32LE(b, L::kBodyOffset, r.body_offset);
  PutU16LE(b, L::kBodyLength, r.body_length);
}

// Padding behind a string is not kept: decoding and encoding again may change those bytes, but no
// field.
VxIndexRecord DecodeVxIndexRecord(std::span<const uint8_t, kVxIndexRecordSize> b) {
  VxIndexRecord r;
  r.from = GetPascal(b, L::kFrom, kVxFromWidth);
  r.to = GetPascal(b, L::kTo, kVxToWidth);
  r.subject = GetPascal(b, L::kSubject, kVxSubjectWidth);
  r.date = GetPascal(b, L::kDate, kVxDateWidth);
  r.reserved1 = {b[L::kReserved1], b[L::kReserved1 + 1]};
  r.dest_node = GetI16LE(b, L::kDestNode);
  r.orig_node = GetI16LE(b, L::kOrigNode);
  r.cost = GetI16LE(b, L::kCost);
  r.orig_net = GetI16LE(b, L::kOrigNet);
  r.dest_net = GetI16LE(b, L::kDestNet);
  r.reply_to = GetI16LE(b, L::kReplyTo);
  r.attribute = GetU16LE(b, L::kAttribute);
  r.next_reply = GetI16LE(b, L::kNextReply);
  for (size_t i = 0; i < r.reserved2.size(); ++i) r.reserved2[i] = b[L::kReserved2 + i];
  r.body_offset = GetI32LE(b, L::kBodyOffset);
  r.body_length = GetU16LE(b, L::kBodyLength);
  return r;
}

}  // namespace kite::msgbase
