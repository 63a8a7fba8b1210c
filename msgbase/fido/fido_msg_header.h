// FidoMsgHeader: the 190-byte FTS-0001 stored-message header at the start of every
// "<n>.MSG" file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kite::msgbase {

struct FidoMsgHeader {
  std::string from;     // up to 36; a value filling the field has no NUL
  std::string to;       // up to 36
  std::string subject;  // up to 72 read, written cut to 71
  std::string date;     // up to 20
  uint16_t times_read = 0;
  int16_t dest_node = 0;
  int16_t orig_node = 0;
  int16_t cost = 0;
  int16_t orig_net = 0;
  int16_t dest_net = 0;
  int16_t dest_zone = 0;
  int16_t orig_zone = 0;
  int16_t dest_point = 0;
  int16_t orig_point = 0;
  int16_t reply_to = 0;
  uint16_t attribute = 0;
  int16_t next_reply = 0;
  friend bool operator==(const FidoMsgHeader&, const FidoMsgHeader&) = default;
};

namespace fido_msg_layout {
inline constexpr size_t kFrom = 0;              // char[36]
inline constexpr size_t kTo = kFrom + 36;       // char[36]
inline constexpr size_t kSubject = kTo + 36;    // char[72]
inline constexpr size_t kDate = kSubject + 72;  // char[20]
inline constexpr size_t kTimesRead = kDate + 20;
inline constexpr size_t kDestNode = kTimesRead + 2;
inline constexpr size_t kOrigNode = kDestNode + 2;
inline constexpr size_t kCost = kOrigNode + 2;
inline constexpr size_t kOrigNet = kCost + 2;
inline constexpr size_t kDestNet = kOrigNet + 2;
inline constexpr size_t kDestZone = kDestNet + 2;
inline constexpr size_t kOrigZone = kDestZone + 2;
inline constexpr size_t kDestPoint = kOrigZone + 2;
inline constexpr size_t kOrigPoint = kDestPoint + 2;
inline constexpr size_t kReplyTo = kOrigPoint + 2;
inline constexpr size_t kAttribute = kReplyTo + 2;
inline constexpr size_t kNextReply = kAttribute + 2;
inline constexpr size_t kEnd = kNextReply + 2;
}  // namespace fido_msg_layout

inline constexpr size_t kFidoMsgHeaderSize = 190;
static_assert(fido_msg_layout::kEnd == kFidoMsgHeaderSize);
static_assert(fido_msg_layout::kTimesRead == 164 && fido_msg_layout::kReplyTo == 184);

inline constexpr size_t kFidoSubjectWriteWidth = 71;

// Subject longer than 71 characters is cut; From, To and Date to their fields.
void EncodeFidoMsgHeader(const FidoMsgHeader& h, std::span<uint8_t, kFidoMsgHeaderSize> out);
FidoMsgHeader DecodeFidoMsgHeader(std::span<const uint8_t, kFidoMsgHeaderSize> in);

}  // namespace kite::msgbase
