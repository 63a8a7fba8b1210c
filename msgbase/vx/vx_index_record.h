// VxIndexRecord: one 195-byte record of a VX area's ".IDX" file. Record n describes
// message n; record 0 is never a message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kite::msgbase {

struct VxIndexRecord {
  std::string from;                    // up to 35
  std::string to;                      // up to 35
  std::string subject;                 // up to 72
  std::string date;                    // up to 19
  std::array<uint8_t, 2> reserved1{};  // kept as found, zeros when new
  int16_t dest_node = 0;
  int16_t orig_node = 0;
  int16_t cost = 0;
  int16_t orig_net = 0;
  int16_t dest_net = 0;
  int16_t reply_to = 0;
  uint16_t attribute = 0;
  int16_t next_reply = 0;
  std::array<uint8_t, 6> reserved2{};  // kept as found, zeros when new
  int32_t body_offset = 0;             // absolute byte offset of the text in the ".BDY" file
  uint16_t body_length = 0;            // text bytes

  // Deleted by DeleteMessage, or a zero record (filler, record 0, expired).
  bool IsDeleted() const;
  friend bool operator==(const VxIndexRecord&, const VxIndexRecord&) = default;
};

namespace vx_index_layout {
inline constexpr size_t kFrom = 0;                // str[35]
inline constexpr size_t kTo = kFrom + 36;         // str[35]
inline constexpr size_t kSubject = kTo + 36;      // str[72]
inline constexpr size_t kDate = kSubject + 73;    // str[19]
inline constexpr size_t kReserved1 = kDate + 20;  // 2 bytes
inline constexpr size_t kDestNode = kReserved1 + 2;
inline constexpr size_t kOrigNode = kDestNode + 2;
inline constexpr size_t kCost = kOrigNode + 2;
inline constexpr size_t kOrigNet = kCost + 2;
inline constexpr size_t kDestNet = kOrigNet + 2;
inline constexpr size_t kReplyTo = kDestNet + 2;
inline constexpr size_t kAttribute = kReplyTo + 2;
inline constexpr size_t kNextReply = kAttribute + 2;
inline constexpr size_t kReserved2 = kNextReply + 2;    // 6 bytes
inline constexpr size_t kBodyOffset = kReserved2 + 6;   // i32
inline constexpr size_t kBodyLength = kBodyOffset + 4;  // u16
inline constexpr size_t kEnd = kBodyLength + 2;
}  // namespace vx_index_layout

inline constexpr size_t kVxIndexRecordSize = 195;
static_assert(vx_index_layout::kEnd == kVxIndexRecordSize);

// The header fields of an encoded record, read in place (views into the
// bytes): for passes over a whole index that need no copy of each record.
struct VxIndexHeaderView {
  std::string_view from, to, subject, date;
  int32_t body_offset = 0;
  uint16_t body_length = 0;
  bool IsDeleted() const;
};
VxIndexHeaderView ViewVxIndexHeader(std::span<const uint8_t, kVxIndexRecordSize> b);
static_assert(vx_index_layout::kDate == 145 && vx_index_layout::kDestNode == 167 &&
              vx_index_layout::kBodyOffset == 189);

inline constexpr size_t kVxFromWidth = 35;
inline constexpr size_t kVxToWidth = 35;
inline constexpr size_t kVxSubjectWidth = 72;
inline constexpr size_t kVxDateWidth = 19;

void EncodeVxIndexRecord(const VxIndexRecord& r, std::span<uint8_t, kVxIndexRecordSize> out);
VxIndexRecord DecodeVxIndexRecord(std::span<const uint8_t, kVxIndexRecordSize> in);

}  // namespace kite::msgbase
