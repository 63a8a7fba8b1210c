/*
 * Converts a node record to its fixed 417-byte image and back. Both directions take their offsets
 * and string widths from the same layout, so a field changed in one must be changed in the other.
 * Reserved ranges are copied through, which lets a read-modify-write keep bytes that have no named
 * meaning here.
 */
#include "msgbase/records/node_record.h"

#include <algorithm>

#include "msgbase/util/bytes.h"

namespace kite::msgbase {

void EncodeNodeRecord(const NodeRecord &r, std::span<uint8_t, kNodeRecordSize> out) {
  using namespace node_layout;
  std::span<uint8_t> b(out);
  PutBool(b, kInUse, r.in_use);
  PutBool(b, kInChat, r.in_chat);
  PutBool(b, kAtMenu, r.at_menu);
  // A length byte and 30 characters fill bytes 3 to 33, so the next string starts at 34.
  PutPascal(b, kUserName, 30, r.user_name);
  PutPascal(b, kDoorName, 80, r.door_name);
  std::copy(r.reserved_115.begin(), r.reserved_115.end(), b.begin() + kReserved115);
  PutU8(b, kChatChannel, r.chat_channel);
  PutU8(b, kPagedBy, r.paged_by);
  // Low byte first: 501 (0x01F5) becomes F5 01.
  PutU16LE(b, kActivity, r.activity);
  PutPascal(b, kLogonTime, 20, r.logon_time);
  PutU8(b, kAccessLevel, r.access_level);
  PutU8(b, kReserved161, r.reserved_161);
  std::copy(r.reserved_162.begin(), r.reserved_162.end(), b.begin() + kReserved162);
}

NodeRecord DecodeNodeRecord(std::span<const uint8_t, kNodeRecordSize> in) {
  using namespace node_layout;
  std::span<const uint8_t> b(in);
  NodeRecord r;
  r.in_use = GetBool(b, kInUse);
  r.in_chat = GetBool(b, kInChat);
  r.at_menu = GetBool(b, kAtMenu);
  r.user_name = GetPascal(b, kUserName, 30);
  r.door_name = GetPascal(b, kDoorName, 80);
  std::copy_n(b.begin() + kReserved115, r.reserved_115.size(), r.reserved_115.begin());
  r.chat_channel = GetU8(b, kChatChannel);
  r.paged_by = GetU8(b, kPagedBy);
  r.activity = GetU16LE(b, kActivity);
  r.logon_time = GetPascal(b, kLogonTime, 20);
  r.access_level = GetU8(b, kAccessLevel);
  r.reserved_161 = GetU8(b, kReserved161);
  std::copy_n(b.begin() + kReserved162, r.reserved_162.size(), r.reserved_162.begin());
  return r;
}

}  // namespace kite::msgbase
