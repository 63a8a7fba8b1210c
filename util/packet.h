// FTS-0001 type-2 packets: the 58-byte packet header and packed messages.
//
// All integers are little-endian 16-bit. A packed message is 14 header bytes,
// then date, to, from and subject as NUL-terminated strings, then the text up to
// its NUL. A packet ends with a message type other than 2 (normally a 16-bit zero).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::util {

struct PacketHeader {
  uint16_t orig_node = 0;
  uint16_t dest_node = 0;
  uint16_t year = 0;
  uint16_t month = 0;  // 0 = January .. 11 = December, as the wire has it
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t baud = 0;
  uint16_t packet_type = 2;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  uint8_t product_code = 0;
  uint8_t revision = 0;
  std::string password;  // up to 8 characters, NUL-padded on disk
  uint16_t orig_zone = 0;
  uint16_t dest_zone = 0;
  std::array<uint8_t, 20> fill{};  // FSC-0039/0048 extensions live here; carried as bytes
};

namespace packet_layout {
inline constexpr size_t kOrigNode = 0;
inline constexpr size_t kDestNode = kOrigNode + 2;
inline constexpr size_t kYear = kDestNode + 2;
inline constexpr size_t kMonth = kYear + 2;
inline constexpr size_t kDay = kMonth + 2;
inline constexpr size_t kHour = kDay + 2;
inline constexpr size_t kMinute = kHour + 2;
inline constexpr size_t kSecond = kMinute + 2;
inline constexpr size_t kBaud = kSecond + 2;
inline constexpr size_t kPacketType = kBaud + 2;
inline constexpr size_t kOrigNet = kPacketType + 2;
inline constexpr size_t kDestNet = kOrigNet + 2;
inline constexpr size_t kProductCode = kDestNet + 2;   // u8
inline constexpr size_t kRevision = kProductCode + 1;  // u8
inline constexpr size_t kPassword = kRevision + 1;     // 8 bytes
inline constexpr size_t kOrigZone = kPassword + 8;
inline constexpr size_t kDestZone = kOrigZone + 2;
inline constexpr size_t kFill = kDestZone + 2;  // 20 bytes
inline constexpr size_t kEnd = kFill + 20;
// The type-2+ words inside the fill.
inline constexpr size_t kAuxNet = kFill;
inline constexpr size_t kCapabilityCopy = kAuxNet + 2;  // the capability word byte-swapped
inline constexpr size_t kProductCodeHigh = kCapabilityCopy + 2;  // u8
inline constexpr size_t kRevisionMinor = kProductCodeHigh + 1;   // u8
inline constexpr size_t kCapability = kRevisionMinor + 1;
inline constexpr size_t kOrigZone2 = kCapability + 2;
inline constexpr size_t kDestZone2 = kOrigZone2 + 2;
inline constexpr size_t kOrigPoint = kDestZone2 + 2;
inline constexpr size_t kDestPoint = kOrigPoint + 2;
inline constexpr size_t kProductData = kDestPoint + 2;  // 4 bytes
static_assert(kProductData + 4 == kEnd);
}  // namespace packet_layout
inline constexpr size_t kPacketHeaderSize = 58;
static_assert(packet_layout::kEnd == kPacketHeaderSize);

void EncodePacketHeader(const PacketHeader& h, std::span<uint8_t, kPacketHeaderSize> out);
PacketHeader DecodePacketHeader(std::span<const uint8_t, kPacketHeaderSize> in);

// Makes `h` a type-2+ header: the capability word 0x0001 and its byte-swapped
// copy, the zones again and the two points; the net words stay the real nets
// (aux net 0), as crashmail and binkd-era tossers read it.
void SetTypeTwoPlus(PacketHeader* h, uint16_t orig_point, uint16_t dest_point);

namespace packed_layout {
inline constexpr size_t kType = 0;
inline constexpr size_t kOrigNode = kType + 2;
inline constexpr size_t kDestNode = kOrigNode + 2;
inline constexpr size_t kOrigNet = kDestNode + 2;
inline constexpr size_t kDestNet = kOrigNet + 2;
inline constexpr size_t kAttribute = kDestNet + 2;
inline constexpr size_t kCost = kAttribute + 2;
inline constexpr size_t kEnd = kCost + 2;
}  // namespace packed_layout
inline constexpr size_t kPackedHeaderSize = 14;
static_assert(packed_layout::kEnd == kPackedHeaderSize);

// Kept lengths of the packed strings; the rest of a longer string is read and dropped.
inline constexpr size_t kPackedDateMax = 20;
inline constexpr size_t kPackedNameMax = 35;
inline constexpr size_t kPackedSubjectMax = 72;

struct PackedMessage {
  uint16_t type = 2;
  uint16_t orig_node = 0;
  uint16_t dest_node = 0;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  std::string date;
  std::string to;
  std::string from;
  std::string subject;
  std::string text;  // the bytes before the text's NUL, as sent
};

// Attribute bits of foreign mail that survive tossing: those that stay set in a
// packed message (private, crash, bit 10, return-receipt request, is return
// receipt, audit request). File-attach is dropped too: a foreign message must not
// make our mailer send a local file named by its subject.
inline constexpr uint16_t kForeignAttributeMask =
    0x0001 | 0x0002 | 0x0400 | 0x1000 | 0x2000 | 0x4000;

// The 14 header bytes, the four strings and the text with its NUL.
std::string EncodePackedMessage(const PackedMessage& m);

// Reads a packet from an open file through a 16384-byte block buffer.
class PacketReader {
 public:
  enum class Next { kMessage, kEnd, kTruncated };

  // Texts longer than `max_text` bytes make the message (and so the packet) damaged.
  explicit PacketReader(platform::File* file, size_t max_text = 1 << 20);

  // Corruption when the file is shorter than a packet header.
  Status ReadHeader(PacketHeader* out);
  // kMessage: *out holds the next message. kEnd: a type other than 2, or the file
  // ended where a message would start. kTruncated: the file ended inside a
  // message, or its text ran past `max_text`.
  Result<Next> ReadMessage(PackedMessage* out);
  // Byte offset of the next unread byte.
  uint64_t offset() const { return pos_; }

  // The message type word that ended the packet (0, the end marker, also when
  // the file simply ended); another value means a message of a kind this
  // reader does not know, and whatever follows it was not read.
  uint16_t end_type() const { return end_type_; }

  // After the end marker: the number of bytes that follow it when any of them
  // is more than padding (NUL, or the ^Z an XMODEM transfer fills its last
  // block with), else 0. Such bytes may be mail a broken writer appended.
  Result<uint64_t> DataAfterEnd();

 private:
  // -1 at the end of the file.
  Result<int> Byte();
  // Reads a NUL-terminated string keeping `keep` characters; false at end of file.
  Result<bool> String(size_t keep, size_t limit, std::string* out);

  platform::File* file_;
  size_t max_text_;
  std::vector<uint8_t> buf_;
  uint64_t buf_start_ = 0;
  size_t buf_len_ = 0;
  uint64_t pos_ = 0;
  uint16_t end_type_ = 0;
};

// Writes a packet: header, messages, and the closing zero word, nothing after it.
class PacketWriter {
 public:
  explicit PacketWriter(platform::File* file) : file_(file) {}
  Status WriteHeader(const PacketHeader& h);
  Status WriteMessage(const PackedMessage& m);
  // Writes the end marker and flushes.
  Status Finish();

 private:
  Status Flush();
  platform::File* file_;
  std::string pending_;
  uint64_t pos_ = 0;
};

}  // namespace kite::util
