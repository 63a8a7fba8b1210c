// NODES.KT3: one record per node (record n is node n), read by the other nodes
// for who's-on, paging and chat, and by kite-telnetd to find a free node.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kite::msgbase {

inline constexpr size_t kNodeRecordSize = 417;
inline constexpr int kNodeFileRecords = 51;  // nodes 0..50 when the file is created
inline constexpr char kNodeFileName[] = "NODES.KT3";

struct NodeRecord {
  bool in_use = false;    // a caller is on this node
  bool in_chat = false;   // in multi-user chat
  bool at_menu = false;   // at a menu prompt: may be paged
  std::string user_name;  // 30
  std::string door_name;  // 80: description of the door the caller is in
  std::array<uint8_t, 20> reserved_115{};
  uint8_t chat_channel = 0;  // 1..255 while in chat
  uint8_t paged_by = 0;      // node that paged this one, 0 for none
  uint16_t activity = 0;     // command number, or 500 + menu number at a menu
  std::string logon_time;    // 20: the caller-log time stamp
  uint8_t access_level = 0;
  uint8_t reserved_161 = 0;  // set to 0 at logon
  std::array<uint8_t, 255> reserved_162{};

  bool operator==(const NodeRecord &) const = default;
};

namespace node_layout {
inline constexpr size_t kInUse = 0;                        // bool
inline constexpr size_t kInChat = kInUse + 1;              // bool
inline constexpr size_t kAtMenu = kInChat + 1;             // bool
inline constexpr size_t kUserName = kAtMenu + 1;           // str[30]
inline constexpr size_t kDoorName = kUserName + 31;        // str[80]
inline constexpr size_t kReserved115 = kDoorName + 81;     // 20 bytes
inline constexpr size_t kChatChannel = kReserved115 + 20;  // u8
inline constexpr size_t kPagedBy = kChatChannel + 1;       // u8
inline constexpr size_t kActivity = kPagedBy + 1;          // u16
inline constexpr size_t kLogonTime = kActivity + 2;        // str[20]
inline constexpr size_t kAccessLevel = kLogonTime + 21;    // u8
inline constexpr size_t kReserved161 = kAccessLevel + 1;   // u8
inline constexpr size_t kReserved162 = kReserved161 + 1;   // 255 bytes
inline constexpr size_t kEnd = kReserved162 + 255;
static_assert(kReserved115 == 115 && kActivity == 137 && kAccessLevel == 160);
static_assert(kEnd == kNodeRecordSize);
}  // namespace node_layout

void EncodeNodeRecord(const NodeRecord &r, std::span<uint8_t, kNodeRecordSize> out);
NodeRecord DecodeNodeRecord(std::span<const uint8_t, kNodeRecordSize> in);

struct NodeCodec {
  using Record = NodeRecord;
  static constexpr size_t kSize = kNodeRecordSize;
  static void Encode(const Record &r, std::span<uint8_t, kSize> out) { EncodeNodeRecord(r, out); }
  static Record Decode(std::span<const uint8_t, kSize> in) { return DecodeNodeRecord(in); }
};

}  // namespace kite::msgbase
