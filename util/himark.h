// HIMARK.DAT: the export high-water mark of each area, in the message-base
// directory. Headerless 23-byte records: the key (the upper-cased tag through
// VxFileName, length byte + 20 characters) and a signed 16-bit mark.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::util {

struct HighMarkRecord {
  std::string key;  // up to 20 characters
  int16_t mark = 0;
};

namespace himark_layout {
inline constexpr size_t kKey = 0;           // str[20]
inline constexpr size_t kMark = kKey + 21;  // i16
inline constexpr size_t kEnd = kMark + 2;
}  // namespace himark_layout
inline constexpr size_t kHighMarkRecordSize = 23;
static_assert(himark_layout::kEnd == kHighMarkRecordSize);

void EncodeHighMarkRecord(const HighMarkRecord& r, std::span<uint8_t, kHighMarkRecordSize> out);
HighMarkRecord DecodeHighMarkRecord(std::span<const uint8_t, kHighMarkRecordSize> in);

// The key of a tag: upper-cased, through VxFileName, cut to 20.
std::string HighMarkKey(std::string_view tag);

// The area's mark; a missing file or record is created with mark 0 and 0 returned.
// The file is locked across the lookup and the append.
Result<int32_t> GetHighMark(platform::FileSystem& fs, std::string_view message_path,
                            std::string_view tag);
// Sets the first record with the tag's key to `mark` (appending one when missing).
Status SetHighMark(platform::FileSystem& fs, std::string_view message_path, std::string_view tag,
                   int32_t mark);

}  // namespace kite::util
