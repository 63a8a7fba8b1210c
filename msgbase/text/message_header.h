// MessageHeader: the in-memory message shared by both storage formats and by all
// three programs. Despite its name it also carries the text, as lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kite::msgbase {

// From (and, for a number past the end of a VX index, To) of a deleted or
// missing message.
inline constexpr std::string_view kDeletedName = "DELETED";

inline constexpr size_t kMaxMessageLines = 100;
inline constexpr size_t kMaxLineLength = 85;
inline constexpr size_t kMaxNameLength = 36;  // From, To
inline constexpr size_t kMaxSubjectLength = 72;
inline constexpr size_t kMaxDateLength = 20;
// The largest number a new message gets: message numbers are 16-bit words in
// reply links and lastread pointers.
inline constexpr int32_t kMaxMessageNumber = 32767;

// FTS-0001 attribute bits.
namespace attr {
inline constexpr uint16_t kPrivate = 1 << 0;
inline constexpr uint16_t kCrash = 1 << 1;
inline constexpr uint16_t kReceived = 1 << 2;
inline constexpr uint16_t kSent = 1 << 3;
inline constexpr uint16_t kFileAttached = 1 << 4;
inline constexpr uint16_t kInTransit = 1 << 5;
inline constexpr uint16_t kOrphan = 1 << 6;
inline constexpr uint16_t kKillSent = 1 << 7;
inline constexpr uint16_t kLocal = 1 << 8;
inline constexpr uint16_t kHold = 1 << 9;
inline constexpr uint16_t kFileRequest = 1 << 11;
inline constexpr uint16_t kReturnReceiptRequest = 1 << 12;
inline constexpr uint16_t kIsReturnReceipt = 1 << 13;
inline constexpr uint16_t kAuditRequest = 1 << 14;
inline constexpr uint16_t kFileUpdateRequest = 1 << 15;
}  // namespace attr

struct MessageHeader {
  std::string from;     // up to 36; "DELETED" marks a deleted or missing message
  std::string to;       // up to 36
  std::string subject;  // up to 72
  std::string date;     // up to 20, "DD Mon YY  HH:MM:SS"; carried, never parsed
  // The five address words in FTS-0001 order.
  int16_t dest_node = 0;
  int16_t orig_node = 0;
  int16_t cost = 0;
  int16_t orig_net = 0;
  int16_t dest_net = 0;
  uint16_t attribute = 0;
  // The text: lines[0 .. line_count). A line may end in CR (a hard line end).
  std::array<std::string, kMaxMessageLines> lines;
  int16_t line_count = 0;
  int16_t reply_to = 0;    // the message this one answers, 0 = none
  int16_t next_reply = 0;  // the next message of the reply chain, 0 = none

  bool IsDeleted() const { return from == kDeletedName; }
};

// Copies the fields every stored header shares with MessageHeader (names, subject,
// date, the five address words, links, attribute) between any two of them; an
// rvalue source gives up its strings. Values are copied whole; the record encoders
// cut them to their fields.
template <typename Src, typename Dst>
void CopyHeaderFields(Src&& src, Dst* dst) {
  dst->from = std::forward<Src>(src).from;
  dst->to = std::forward<Src>(src).to;
  dst->subject = std::forward<Src>(src).subject;
  dst->date = std::forward<Src>(src).date;
  dst->dest_node = src.dest_node;
  dst->orig_node = src.orig_node;
  dst->cost = src.cost;
  dst->orig_net = src.orig_net;
  dst->dest_net = src.dest_net;
  dst->reply_to = src.reply_to;
  dst->attribute = src.attribute;
  dst->next_reply = src.next_reply;
}

}  // namespace kite::msgbase
