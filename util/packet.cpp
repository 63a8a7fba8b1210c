/*
 * Converts packet headers and packed messages between structs and their wire bytes, and reads or
 * writes whole packets through a buffer over a platform file. On the reading side, ReadHeader
 * comes first and ReadMessage then repeats until it stops returning kMessage; both draw on one
 * block buffer whose position is an absolute file offset. DataAfterEnd carries on from that
 * position once the end marker has been consumed. On the writing side, header and messages collect
 * in a pending string that goes out in large writes, and Finish must come last because it adds the
 * end marker and pushes out what is left.
 */
#include "util/packet.h"

#include <algorithm>
#include <cstring>

#include "msgbase/util/bytes.h"

namespace kite::util {

using msgbase::GetU16LE;
using msgbase::PutU16LE;

namespace {
// Pending output that reaches this size is written out. It is a threshold, not a fixed write size,
// because a message is never split between two writes.
constexpr size_t kBlock = 16384;
constexpr size_t kReadBlock = 65536;  // a packet is read in blocks this large
}  // namespace

void EncodePacketHeader(const PacketHeader& h, std::span<uint8_t, kPacketHeaderSize> out) {
  namespace L = packet_layout;
  // Clearing first is what pads a short password with NULs, since only its own characters are
  // copied below.
  std::fill(out.begin(), out.end(), 0);
  PutU16LE(out, L::kOrigNode, h.orig_node);
  PutU16LE(out, L::kDestNode, h.dest_node);
  PutU16LE(out, L::kYear, h.year);
  PutU16LE(out, L::kMonth, h.month);
  PutU16LE(out, L::kDay, h.day);
  PutU16LE(out, L::kHour, h.hour);
  PutU16LE(out, L::kMinute, h.minute);
  PutU16LE(out, L::kSecond, h.second);
  PutU16LE(out, L::kBaud, h.baud);
  PutU16LE(out, L::kPacketType, h.packet_type);
  PutU16LE(out, L::kOrigNet, h.orig_net);
  PutU16LE(out, L::kDestNet, h.dest_net);
  out[L::kProductCode] = h.product_code;
  out[L::kRevision] = h.revision;
  std::memcpy(&out[L::kPassword], h.password.data(), std::min<size_t>(h.password.size(), 8));
  PutU16LE(out, L::kOrigZone, h.orig_zone);
  PutU16LE(out, L::kDestZone, h.dest_zone);
  std::copy(h.fill.begin(), h.fill.end(), out.begin() + L::kFill);
}

void SetTypeTwoPlus(PacketHeader* h, uint16_t orig_point, uint16_t dest_point) {
  namespace L = packet_layout;
  std::span<uint8_t> fill(h->fill);
  std::fill(fill.begin(), fill.end(), 0);
  constexpr uint16_t kTypeTwoPlus = 0x0001;
  // Layout offsets count from the start of the header, so subtracting kFill turns them into
  // indexes within the 20-byte fill: the capability word lands at 6 and its copy at 2. The copy is
  // 0x0001 << 8 = 0x0100, stored as bytes 00 01 where the word itself is 01 00.
  PutU16LE(fill, L::kCapability - L::kFill, kTypeTwoPlus);
  PutU16LE(fill, L::kCapabilityCopy - L::kFill, static_cast<uint16_t>(kTypeTwoPlus << 8));
  // The zones are copied from the header as it stands now, so orig_zone and dest_zone must be set
  // before this call.
  PutU16LE(fill, L::kOrigZone2 - L::kFill, h->orig_zone);
  PutU16LE(fill, L::kDestZone2 - L::kFill, h->dest_zone);
  PutU16LE(fill, L::kOrigPoint - L::kFill, orig_point);
  PutU16LE(fill, L::kDestPoint - L::kFill, dest_point);
}

PacketHeader DecodePacketHeader(std::span<const uint8_t, kPacketHeaderSize> in) {
  namespace L = packet_layout;
  PacketHeader h;
  h.orig_node = GetU16LE(in, L::kOrigNode);
  h.dest_node = GetU16LE(in, L::kDestNode);
  h.year = GetU16LE(in, L::kYear);
  h.month = GetU16LE(in, L::kMonth);
  h.day = GetU16LE(in, L::kDay);
  h.hour = GetU16LE(in, L::kHour);
  h.minute = GetU16LE(in, L::kMinute);
  h.second = GetU16LE(in, L::kSecond);
  h.baud = GetU16LE(in, L::kBaud);
  h.packet_type = GetU16LE(in, L::kPacketType);
  h.orig_net = GetU16LE(in, L::kOrigNet);
  h.dest_net = GetU16LE(in, L::kDestNet);
  h.product_code = in[L::kProductCode];
  h.revision = in[L::kRevision];
  h.password = msgbase::GetFixedZ(in, L::kPassword, 8);
  h.orig_zone = GetU16LE(in, L::kOrigZone);
  h.dest_zone = GetU16LE(in, L::kDestZone);
  std::copy(in.begin() + L::kFill, in.begin() + L::kFill + 20, h.fill.begin());
  return h;
}

std::string EncodePackedMessage(const PackedMessage& m) {
  namespace L = packed_layout;
  std::string out(kPackedHeaderSize, '\0');
  auto b = std::span<uint8_t>(reinterpret_cast<uint8_t*>(out.data()), out.size());
  PutU16LE(b, L::kType, m.type);
  PutU16LE(b, L::kOrigNode, m.orig_node);
  PutU16LE(b, L::kDestNode, m.dest_node);
  PutU16LE(b, L::kOrigNet, m.orig_net);
  PutU16LE(b, L::kDestNet, m.dest_net);
  PutU16LE(b, L::kAttribute, m.attribute);
  PutU16LE(b, L::kCost, m.cost);
  // A NUL inside a field would end it early on the far side.
  auto put = [&out](std::string_view s, size_t max) {
    s = s.substr(0, std::min(s.size(), max));
    size_t nul = s.find('\0');
    if (nul != std::string_view::npos) s = s.substr(0, nul);
    out.append(s);
    out.push_back('\0');
  };
  put(m.date, kPackedDateMax - 1);  // FTS-0001 fixes the date at 20 bytes with its NUL
  put(m.to, kPackedNameMax);
  put(m.from, kPackedNameMax);
  // One less than the maximum leaves room for the NUL, so a subject takes at most 72 bytes on the
  // wire. The names above get their full 35 characters and the NUL on top.
  put(m.subject, kPackedSubjectMax - 1);
  put(m.text, std::string_view::npos);
  return out;
}

PacketReader::PacketReader(platform::File* file, size_t max_text)
    : file_(file), max_text_(max_text), buf_(kReadBlock) {}

Result<int> PacketReader::Byte() {
  // The buffer holds the file bytes from buf_start_ up to buf_start_ + buf_len_. Once pos_ reaches
  // that end, the next block is loaded starting exactly at pos_.
  if (pos_ >= buf_start_ + buf_len_) {
    buf_start_ = pos_;
    size_t got = 0;
    Status s = file_->ReadAt(pos_, std::span<uint8_t>(buf_.data(), buf_.size()), &got);
    if (!s.ok()) return s;
    buf_len_ = got;
    if (got == 0) return -1;
  }
  return static_cast<int>(buf_[pos_++ - buf_start_]);
}

Status PacketReader::ReadHeader(PacketHeader* out) {
  std::array<uint8_t, kPacketHeaderSize> h;
  for (size_t i = 0; i < h.size(); ++i) {
    Result<int> b = Byte();
    if (!b.ok()) return b.status();
    if (*b < 0) return Status::Corruption("packet header ends early");
    h[i] = static_cast<uint8_t>(*b);
  }
  *out = DecodePacketHeader(h);
  return Status::OK();
}

// Also returns false when the string runs past `limit`, so the caller can't tell that from the end
// of the file. Characters beyond `keep` are consumed but not stored: a 50-byte name with keep 35
// yields 35 characters and moves pos_ by 51, NUL included.
Result<bool> PacketReader::String(size_t keep, size_t limit, std::string* out) {
  out->clear();
  size_t n = 0;
  for (;;) {
    // Fast path: scan the buffered block for the NUL.
    if (pos_ < buf_start_ + buf_len_) {
      const uint8_t* start = buf_.data() + (pos_ - buf_start_);
      size_t avail = buf_start_ + buf_len_ - pos_;
      const void* nul = std::memchr(start, 0, avail);
      size_t take = nul ? static_cast<const uint8_t*>(nul) - start : avail;
      if (n + take > limit) return false;
      if (out->size() < keep) {
        size_t room = keep - out->size();
        out->append(reinterpret_cast<const char*>(start), std::min(room, take));
      }
      n += take;
      pos_ += take;
      if (nul) {
        ++pos_;
        return true;
      }
      continue;
    }
    Result<int> b = Byte();
    if (!b.ok()) return b.status();
    if (*b < 0) return false;
    // Byte() was called with the buffer used up, so it has just loaded a block and taken its first
    // byte. Stepping back puts pos_ at buf_start_, still inside the buffer.
    --pos_;  // put it back; the fast path takes it
  }
}

Result<PacketReader::Next> PacketReader::ReadMessage(PackedMessage* out) {
  namespace L = packed_layout;
  std::array<uint8_t, kPackedHeaderSize> h;
  // Most headers lie whole in the buffer; the type word decides as below.
  const size_t buffered = buf_start_ + buf_len_ - pos_;
  // Either the whole header is copied from the buffer and the loop below has nothing to do, or the
  // loop reads all 14 bytes one at a time across the refill.
  const size_t from = buffered >= h.size() ? h.size() : 0;
  if (from != 0) {
    std::memcpy(h.data(), buf_.data() + (pos_ - buf_start_), h.size());
    if (GetU16LE(h, L::kType) != 2) {
      end_type_ = GetU16LE(h, L::kType);
      // Consumes just the type word, as the byte loop does, so offset() and DataAfterEnd() start
      // right behind the end marker on both paths.
      pos_ += 2;
      return Next::kEnd;
    }
    pos_ += h.size();
  }
  for (size_t i = from; i < h.size(); ++i) {
    Result<int> b = Byte();
    if (!b.ok()) return b.status();
    if (*b < 0) {
      // A file ending where a message would start, or inside the type word, is the
      // normal end (some writers leave the zero word short); later, it is damage.
      return i <= 2 ? Next::kEnd : Next::kTruncated;
    }
    h[i] = static_cast<uint8_t>(*b);
    if (i == 1 && GetU16LE(h, L::kType) != 2) {
      end_type_ = GetU16LE(h, L::kType);
      return Next::kEnd;
    }
  }
  out->type = GetU16LE(h, L::kType);
  out->orig_node = GetU16LE(h, L::kOrigNode);
  out->dest_node = GetU16LE(h, L::kDestNode);
  out->orig_net = GetU16LE(h, L::kOrigNet);
  out->dest_net = GetU16LE(h, L::kDestNet);
  out->attribute = GetU16LE(h, L::kAttribute);
  out->cost = GetU16LE(h, L::kCost);
  // Header strings longer than any writer makes are damage, not text to skip.
  constexpr size_t kStringLimit = 4096;
  struct Field {
    std::string* dst;
    size_t keep;
  };
  const Field fields[] = {{&out->date, kPackedDateMax},
                          {&out->to, kPackedNameMax},
                          {&out->from, kPackedNameMax},
                          {&out->subject, kPackedSubjectMax}};
  // The table follows the order of the strings on the wire, which the reads depend on.
  for (const Field& f : fields) {
    Result<bool> r = String(f.keep, kStringLimit, f.dst);
    if (!r.ok()) return r.status();
    if (!*r) return Next::kTruncated;
  }
  // With keep and limit equal, a text is either returned whole or rejected, never silently
  // shortened.
  Result<bool> r = String(max_text_, max_text_, &out->text);
  if (!r.ok()) return r.status();
  if (!*r) return Next::kTruncated;
  return Next::kMessage;
}

Result<uint64_t> PacketReader::DataAfterEnd() {
  uint64_t count = 0;
  bool data = false;
  for (;;) {
    // A short block read already met the end of the file.
    if (pos_ == buf_start_ + buf_len_ && buf_len_ < buf_.size()) break;
    Result<int> b = Byte();
    if (!b.ok()) return b.status();
    if (*b < 0) break;
    ++count;
    if (*b != 0 && *b != 0x1A) data = true;
  }
  // The count includes padding once real data is present: after the marker, bytes 00 41 1A give 3,
  // while 00 1A gives 0.
  return data ? count : 0;
}

Status PacketWriter::Flush() {
  if (pending_.empty()) return Status::OK();
  Status s = file_->WriteAt(
      pos_,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size()));
  pos_ += pending_.size();
  pending_.clear();
  return s;
}

Status PacketWriter::WriteHeader(const PacketHeader& h) {
  std::array<uint8_t, kPacketHeaderSize> b;
  EncodePacketHeader(h, b);
  // Only buffered here, so a disk error shows up in a later WriteMessage or in Finish.
  pending_.append(reinterpret_cast<const char*>(b.data()), b.size());
  return Status::OK();
}

Status PacketWriter::WriteMessage(const PackedMessage& m) {
  pending_ += EncodePackedMessage(m);
  if (pending_.size() >= kBlock) return Flush();
  return Status::OK();
}

Status PacketWriter::Finish() {
  pending_.append(2, '\0');
  // The flush has to precede the truncation, because pos_ counts only bytes already handed to the
  // file. Cutting there removes any longer content the file held before.
  KITE_RETURN_IF_ERROR(Flush());
  KITE_RETURN_IF_ERROR(file_->Truncate(pos_));
  return file_->Sync();
}

}  // namespace kite::util
