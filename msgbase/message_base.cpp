/*
 * Sends each message operation to the VX base or to the Fido file functions, as the selected
 * format says. The format is tested before the number, so a VX area gets the number unchecked,
 * while the Fido branches deal with numbers below 1 themselves, before a path is made from them.
 * Changes to a stored header go through rewrite callbacks that work on the header as it stands in
 * the file, not on a copy the caller read earlier. Reply linking is built on top of this: it walks
 * the chain with plain header reads and leaves the final check to such a callback.
 */
#include "msgbase/message_base.h"

namespace kite::msgbase {

MessageBase::MessageBase(platform::FileSystem& fs) : fs_(fs), vx_(fs) {}

Status MessageBase::ReadMessage(std::string_view tag, std::string_view dir, int32_t n,
                                MessageHeader* out) {
  if (format_ == AreaFormat::kVx) return vx_.ReadMessage(tag, n, out);
  // No Fido file can have such a number, so it reads as deleted without touching the disk. Only
  // these two fields are set; the rest of `out` keeps what it held.
  if (n <= 0) {
    out->from = std::string(kDeletedName);
    out->line_count = 0;
    return Status::OK();
  }
  return ReadFidoMessage(fs_, FidoMessagePath(dir, n), out);
}

Status MessageBase::ReadMessageHeader(std::string_view tag, std::string_view dir, int32_t n,
                                      MessageHeader* out) {
  if (format_ == AreaFormat::kVx) return vx_.ReadMessageHeader(tag, n, out);
  if (n <= 0) {
    out->from = std::string(kDeletedName);
    out->line_count = 0;
    return Status::OK();
  }
  return ReadFidoHeader(fs_, FidoMessagePath(dir, n), out);
}

Status MessageBase::ReadRawMessage(std::string_view tag, std::string_view dir, int32_t n,
                                   MessageHeader* out, std::string* text) {
  if (format_ == AreaFormat::kVx) return vx_.ReadRawMessage(tag, n, out, text);
  if (n <= 0) {
    text->clear();
    out->from = std::string(kDeletedName);
    out->line_count = 0;
    return Status::OK();
  }
  return ReadFidoRawMessage(fs_, FidoMessagePath(dir, n), out, text);
}

Status MessageBase::WriteMessage(std::string_view tag, std::string_view dir, int32_t n,
                                 const MessageHeader& in) {
  if (format_ == AreaFormat::kVx) return vx_.WriteMessage(tag, n, in);
  // Reading such a number is harmless, but storing under it is refused.
  if (n <= 0) return Status::InvalidArgument("message number " + std::to_string(n));
  return WriteFidoMessage(fs_, FidoMessagePath(dir, n), in);
}

Result<int32_t> MessageBase::WriteNewMessage(std::string_view tag, std::string_view dir,
                                             const MessageHeader& in, const std::string* raw_text) {
  if (format_ == AreaFormat::kVx) return vx_.WriteNewMessage(tag, in, raw_text);
  return WriteNewFidoMessage(fs_, dir, in, raw_text);
}

namespace {

Status DeletedMeanwhile(int32_t n) {
  return Status::NotFound("message " + std::to_string(n) + " was deleted");
}

}  // namespace

Status MessageBase::UpdateMessageHeader(std::string_view tag, std::string_view dir, int32_t n,
                                        const MessageHeader& in) {
  if (format_ == AreaFormat::kVx) return vx_.UpdateMessageHeader(tag, n, in);
  if (n <= 0) return Status::NotFound("message " + std::to_string(n));
  return RewriteFidoHeader(fs_, FidoMessagePath(dir, n), [&in](FidoMsgHeader& h) {
    // Kept because the next line replaces the whole header, including fields `in` cannot supply.
    const FidoMsgHeader stored = h;
    h = FidoHeaderFor(in);
    // A 0 may only mean that the caller read the header before a reply was linked. With 12 stored,
    // 0 keeps 12 and 15 replaces it, so a link cannot be cleared this way.
    if (in.next_reply == 0) h.next_reply = stored.next_reply;
    // The in-memory header has no zones or points: without them a netmail
    // could no longer be routed or answered across zones.
    h.dest_zone = stored.dest_zone;
    h.orig_zone = stored.orig_zone;
    h.dest_point = stored.dest_point;
    h.orig_point = stored.orig_point;
    return Status::OK();
  });
}

Status MessageBase::MarkReceived(std::string_view tag, std::string_view dir, int32_t n,
                                 bool* marked) {
  bool dummy = false;
  // Lets the code below write through `marked` without testing it each time.
  if (marked == nullptr) marked = &dummy;
  *marked = false;
  if (n <= 0) return Status::OK();
  // Generic because the VX index record and the Fido header are different types that share these
  // field names.
  auto mark = [&](auto& header) {
    if (header.from == kDeletedName) return DeletedMeanwhile(n);
    header.attribute |= attr::kReceived;
    *marked = true;
    return Status::OK();
  };
  Status s;
  if (format_ == AreaFormat::kVx) {
    // RewriteVxIndex takes no tag, so the area has to be opened first.
    s = vx_.OpenVxArea(tag);
    if (s.ok()) {
      s = vx_.RewriteVxIndex(n, [&](VxIndexRecord& r) {
        if (r.IsDeleted()) return DeletedMeanwhile(n);
        return mark(r);
      });
    }
  } else {
    s = RewriteFidoHeader(fs_, FidoMessagePath(dir, n),
                          [&](FidoMsgHeader& h) { return mark(h); });
  }
  // Covers both a message that was never there and one the callbacks found deleted.
  if (s.IsNotFound()) {
    *marked = false;  // gone or deleted: it stays so
    return Status::OK();
  }
  return s;
}

// Sets the link only if it is still 0, testing and setting in one callback, so that two processes
// cannot both take the same end of a chain. `*found_next` is 0 when `reply` was put in, otherwise
// the link that was already there.
Status MessageBase::SetNextReplyIfEnd(std::string_view tag, std::string_view dir, int32_t n,
                                      int16_t reply, int16_t* found_next) {
  *found_next = 0;
  auto link = [&](int16_t& next) {
    if (next != 0) {
      *found_next = next;  // linked by somebody else since we read it
    } else {
      next = reply;
    }
    return Status::OK();
  };
  if (format_ == AreaFormat::kVx) {
    KITE_RETURN_IF_ERROR(vx_.OpenVxArea(tag));
    return vx_.RewriteVxIndex(n, [&](VxIndexRecord& r) { return link(r.next_reply); });
  }
  // Only the link word changes, so zones, points and times read stay as found.
  return RewriteFidoHeader(fs_, FidoMessagePath(dir, n),
                           [&](FidoMsgHeader& h) { return link(h.next_reply); });
}

Status MessageBase::LinkReply(std::string_view tag, std::string_view dir, int32_t reply,
                              int32_t original, bool* linked) {
  bool dummy = false;
  if (linked == nullptr) linked = &dummy;
  *linked = false;
  // The number is stored as an int16_t in which 0 means the end of the chain, so it must be in
  // range before the cast below.
  if (reply <= 0 || reply > kMaxMessageNumber || reply == original) return Status::OK();
  MessageHeader h;
  int32_t last = original;
  KITE_RETURN_IF_ERROR(ReadMessageHeader(tag, dir, last, &h));
  if (h.IsDeleted()) return Status::OK();
  int steps = 0;
  for (;;) {
    while (h.next_reply != 0) {
      // The count runs on across retries of the outer loop, and it also ends the walk in a chain
      // that loops. After 49 links the new one can still be added; at the 50th the walk gives up.
      if (++steps >= kMaxReplyChainSteps) return Status::OK();
      last = h.next_reply;
      if (last == reply) return Status::OK();  // already in the chain: no loop made
      KITE_RETURN_IF_ERROR(ReadMessageHeader(tag, dir, last, &h));
      // Must come before next_reply is looked at again: a read that finds no message may leave the
      // previous message's link in `h`, as the Fido branch does for a negative number.
      if (h.IsDeleted()) return Status::OK();
    }
    int16_t found_next = 0;
    KITE_RETURN_IF_ERROR(
        SetNextReplyIfEnd(tag, dir, last, static_cast<int16_t>(reply), &found_next));
    if (found_next == 0) break;
    // Say 3 links to 7 and we read 7 as the end, but another process links 9 to it first:
    // found_next is 9, the inner loop reads 9, and the link is tried there.
    h.next_reply = found_next;  // go on from the link another process made
  }
  *linked = true;
  return Status::OK();
}

Status MessageBase::DeleteMessage(std::string_view tag, std::string_view dir, int32_t n) {
  if (format_ == AreaFormat::kVx) return vx_.DeleteMessage(tag, n);
  if (n <= 0) return Status::OK();
  const std::string path = FidoMessagePath(dir, n);
  if (!fs_.Exists(path)) return Status::OK();
  Status s = fs_.Remove(path);
  // Another process may erase the file between the Exists test and Remove; the message is gone
  // either way, so that counts as success.
  return s.IsNotFound() ? Status::OK() : s;
}

Result<int32_t> MessageBase::HighestMessage(std::string_view tag, std::string_view dir) {
  if (format_ == AreaFormat::kVx) return vx_.HighestVxMessage(tag);
  return HighestFidoMessageHinted(fs_, dir);
}

}  // namespace kite::msgbase
