/*
 * Converts a mailbox record to and from its fixed byte layout, with both directions using the same
 * offsets so that they stay mirror images.
 */
#include "host/nodes/chat_record.h"

#include "msgbase/util/bytes.h"

namespace kite::host {

using namespace chat_layout;
using msgbase::GetPascal;
using msgbase::GetU8;
using msgbase::PutPascal;
using msgbase::PutU8;

void EncodeChatRecord(const ChatRecord& r, std::span<uint8_t, kChatRecordSize> out) {
  std::fill(out.begin(), out.end(), 0);
  PutU8(out, kInChat, r.in_chat);
  PutU8(out, kChannel, r.channel);
  PutU8(out, kReserved, r.reserved);
  for (int k = 0; k < kChatSlots; ++k) {
    // Each slot is one byte wider than its text, for the length. Node 2's line therefore starts at
    // 3 + 81 = 84 and its name at 813 + 31 = 844.
    PutPascal(out, kLines + k * (kLineWidth + 1), kLineWidth, r.lines[k]);
    PutPascal(out, kNames + k * (kNameWidth + 1), kNameWidth, r.names[k]);
  }
}

ChatRecord DecodeChatRecord(std::span<const uint8_t, kChatRecordSize> in) {
  ChatRecord r;
  r.in_chat = GetU8(in, kInChat);
  r.channel = GetU8(in, kChannel);
  r.reserved = GetU8(in, kReserved);
  for (int k = 0; k < kChatSlots; ++k) {
    r.lines[k] = GetPascal(in, kLines + k * (kLineWidth + 1), kLineWidth);
    r.names[k] = GetPascal(in, kNames + k * (kNameWidth + 1), kNameWidth);
  }
  return r;
}

}  // namespace kite::host
