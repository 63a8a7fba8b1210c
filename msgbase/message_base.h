// The format-neutral message-base operations all three programs call.
//
// An area is named by both its VX tag and its Fido directory (without trailing
// "\"); the selected AreaFormat decides which one is used, the other is ignored.
// Expected conditions are data: a missing or deleted message reads as From
// "DELETED". A Status is an I/O failure or a refused argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/fido/fido_message.h"
#include "msgbase/text/message_header.h"
#include "msgbase/vx/vx_base.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

enum class AreaFormat : uint8_t { kVx = 0, kFido = 1 };

// The kind of one area of a board: the board's kind, except that netmail is
// always a Fido folder (the one the tosser fills, the reader shows and the
// mailer's packer reads).
inline AreaFormat BoardAreaFormat(bool vx_board, bool netmail_area) {
  return vx_board && !netmail_area ? AreaFormat::kVx : AreaFormat::kFido;
}

// A reply chain is followed this many links at most; a longer one is left alone.
inline constexpr int kMaxReplyChainSteps = 50;

class MessageBase {
 public:
  explicit MessageBase(platform::FileSystem& fs);

  void SetAreaFormat(AreaFormat format) { format_ = format; }
  AreaFormat area_format() const { return format_; }
  void SetMessageBasePath(std::string_view path) { vx_.SetMessageBasePath(path); }
  // The VX side, for the low-level operations of packing, tossing and export.
  VxBase& vx() { return vx_; }

  // Header and text of n; deleted or missing: From "DELETED", line_count 0.
  Status ReadMessage(std::string_view tag, std::string_view dir, int32_t n, MessageHeader* out);
  // Header fields of n; line_count 0, lines untouched.
  Status ReadMessageHeader(std::string_view tag, std::string_view dir, int32_t n,
                           MessageHeader* out);
  // Header fields of n (line_count 0) and its whole stored text as it stands, for
  // showing a text longer than the in-memory lines hold: VX up to kRawTextCapacity
  // bytes, Fido up to the first NUL. Deleted or missing: From "DELETED", empty text.
  Status ReadRawMessage(std::string_view tag, std::string_view dir, int32_t n,
                        MessageHeader* out, std::string* text);
  // Stores the message as number n (new or replacing). Use WriteNewMessage for a
  // new message; this is for rewriting a known number.
  Status WriteMessage(std::string_view tag, std::string_view dir, int32_t n,
                      const MessageHeader& in);

  // Stores a NEW message and returns its number. Every writer of new messages
  // calls this (never HighestMessage + 1 and WriteMessage, which races with other
  // nodes).
  //   tag, dir  the area (VX tag / Fido directory; the selected format decides)
  //   in        header fields; the text is in.lines[0 .. line_count) unless
  //   raw_text  is given: a ready raw text (CR line ends, no NUL), as tossed
  // VX: under an exclusive lock on the area (byte kWholeFileLockByte of the
  // ".IDX") reads the highest number, appends the body and writes record
  // highest + 1. Fido: creates "<highest + 1>.MSG" exclusively, moving to the next
  // number while the name is taken.
  // Returns the new number, Full when the area has given out kMaxMessageNumber,
  // InvalidArgument when the text cannot be stored, IOError from the files.
  Result<int32_t> WriteNewMessage(std::string_view tag, std::string_view dir,
                                  const MessageHeader& in, const std::string* raw_text = nullptr);

  // Rewrites the header fields of n and keeps its text. A stored NextReply is kept
  // when `in` carries 0; what MessageHeader does not carry (a Fido message's zones
  // and points) stays as stored. The header is read again under the record's lock:
  // NotFound when n does not exist or was deleted meanwhile (nothing written, so a
  // deleted message never comes back).
  Status UpdateMessageHeader(std::string_view tag, std::string_view dir, int32_t n,
                             const MessageHeader& in);
  // Sets the Received bit of n and changes nothing else: the header is read again
  // under the record's lock and only the bit is added, so replies linked, zones and
  // points kept by another process meanwhile stay. A message missing or deleted
  // meanwhile is left as it is (OK, *marked false). `marked` may be null.
  Status MarkReceived(std::string_view tag, std::string_view dir, int32_t n,
                      bool* marked = nullptr);
  // Appends `reply` to the end of the reply chain of `original` (sets NextReply of
  // the chain's last message). Nothing is linked (OK, *linked false) when the chain
  // has kMaxReplyChainSteps or more links, reaches a deleted or missing message, or
  // already holds `reply` (linking it again would make a loop).
  // The last record is locked while it is checked and rewritten; when another
  // process linked to it meanwhile the walk goes on from there.
  Status LinkReply(std::string_view tag, std::string_view dir, int32_t reply, int32_t original,
                   bool* linked = nullptr);
  // VX: marks n deleted (the number stays). Fido: erases n's file. A missing
  // message is left alone (OK).
  Status DeleteMessage(std::string_view tag, std::string_view dir, int32_t n);
  // The highest message number, 0 when none.
  Result<int32_t> HighestMessage(std::string_view tag, std::string_view dir);

 private:
  Status SetNextReplyIfEnd(std::string_view tag, std::string_view dir, int32_t n, int16_t reply,
                           int16_t* found_next);

  platform::FileSystem& fs_;
  VxBase vx_;
  AreaFormat format_ = AreaFormat::kVx;
};

}  // namespace kite::msgbase
