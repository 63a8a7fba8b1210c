// CHAT.KT3: one 1,123-byte mailbox record per node (record n is node n), with
// one slot per sending node 1..10 for the line waiting from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kite::host {

inline constexpr size_t kChatRecordSize = 1123;
inline constexpr int kChatSlots = 10;        // senders and receivers: nodes 1..10
inline constexpr int kChatFileRecords = 20;  // records 0..19 when the file is made
inline constexpr char kChatFileName[] = "CHAT.KT3";

struct ChatRecord {
  uint8_t in_chat = 0;  // 1 while the node is in the chat
  uint8_t channel = 0;  // 1..255
  uint8_t reserved = 0;
  std::array<std::string, kChatSlots> lines;  // [k-1]: line waiting from node k (80)
  std::array<std::string, kChatSlots> names;  // [k-1]: its sender's name (30)

  bool operator==(const ChatRecord&) const = default;
};

namespace chat_layout {
inline constexpr size_t kInChat = 0;                              // u8
inline constexpr size_t kChannel = kInChat + 1;                   // u8
inline constexpr size_t kReserved = kChannel + 1;                 // u8
inline constexpr size_t kLines = kReserved + 1;                   // 10 x str[80]
inline constexpr size_t kLineWidth = 80;
inline constexpr size_t kNames = kLines + kChatSlots * (kLineWidth + 1);  // 10 x str[30]
inline constexpr size_t kNameWidth = 30;
inline constexpr size_t kEnd = kNames + kChatSlots * (kNameWidth + 1);
static_assert(kLines == 3 && kNames == 813);
static_assert(kEnd == kChatRecordSize);
}  // namespace chat_layout

void EncodeChatRecord(const ChatRecord& r, std::span<uint8_t, kChatRecordSize> out);
ChatRecord DecodeChatRecord(std::span<const uint8_t, kChatRecordSize> in);

struct ChatCodec {
  using Record = ChatRecord;
  static constexpr size_t kSize = kChatRecordSize;
  static void Encode(const Record& r, std::span<uint8_t, kSize> out) { EncodeChatRecord(r, out); }
  static Record Decode(std::span<const uint8_t, kSize> in) { return DecodeChatRecord(in); }
};

}  // namespace kite::host
