// The file catalog (CATALOGFILE, "Filecat.kt3" by default): one 103-byte record
// per file offered for download, shared by every node. Record 0 is a
// placeholder named "Nothing"; files are records 1 .. count - 1. The catalog
// says nothing of where a file lies: its disk file is looked for in the
// directories of the DIRTABLE, in table order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kite::msgbase {

inline constexpr size_t kCatalogRecordSize = 103;
inline constexpr char kCatalogFileName[] = "Filecat.kt3";
inline constexpr char kCatalogPlaceholderName[] = "Nothing";

// File area numbers with a meaning of their own.
inline constexpr int kUnplacedUploadsArea = 99;  // uploads waiting for the sysop
inline constexpr int kMissingFilesArea = 255;    // entries whose disk file has gone

struct CatalogRecord {
  std::string name;       // 8, upper case, no dot
  std::string extension;  // 3, upper case, may be empty
  std::string uploader;   // 25
  int32_t size = 0;       // bytes
  std::string date;       // 6, "MMDDYY"
  uint8_t area = 0;       // 1..254, 99 unplaced, 255 missing
  std::string description;  // 50
  uint8_t downloads = 0;    // wraps from 255 to 0

  // "NAME.EXT" ("NAME." for an empty extension), the form callers type.
  std::string FileName() const { return name + "." + extension; }
  bool operator==(const CatalogRecord&) const = default;
};

namespace catalog_layout {
inline constexpr size_t kName = 0;                   // str[8]
inline constexpr size_t kExtension = kName + 9;      // str[3]
inline constexpr size_t kUploader = kExtension + 4;  // str[25]
inline constexpr size_t kSize = kUploader + 26;      // i32
inline constexpr size_t kDate = kSize + 4;           // str[6]
inline constexpr size_t kArea = kDate + 7;           // u8
inline constexpr size_t kDescription = kArea + 1;    // str[50]
inline constexpr size_t kDownloads = kDescription + 51;  // u8
inline constexpr size_t kEnd = kDownloads + 1;
static_assert(kExtension == 9 && kUploader == 13 && kSize == 39 && kDate == 43);
static_assert(kArea == 50 && kDescription == 51 && kDownloads == 102);
static_assert(kEnd == kCatalogRecordSize);
}  // namespace catalog_layout

void EncodeCatalogRecord(const CatalogRecord& r, std::span<uint8_t, kCatalogRecordSize> out);
CatalogRecord DecodeCatalogRecord(std::span<const uint8_t, kCatalogRecordSize> in);

struct CatalogCodec {
  using Record = CatalogRecord;
  static constexpr size_t kSize = kCatalogRecordSize;
  static void Encode(const Record& r, std::span<uint8_t, kSize> out) {
    EncodeCatalogRecord(r, out);
  }
  static Record Decode(std::span<const uint8_t, kSize> in) { return DecodeCatalogRecord(in); }
};

// The record 0 a new catalog starts with: "Nothing" and zeros.
CatalogRecord CatalogPlaceholder();

// Splits "NAME.EXT" at the first dot (no dot: all name, empty extension).
void SplitFileName(std::string_view file_name, std::string* name, std::string* extension);

// The 8.3 wildcard test of catalog searches. Both texts are expected in upper
// case; a text without a dot is taken as having an empty extension, so a
// pattern without a dot matches only names without an extension. In each part
// of the pattern the first '*' and all after it stand for any characters; '?'
// stands for any one character (or none at the end of a part).
bool MatchFileName(std::string_view candidate, std::string_view pattern);

// Whether "MMDDYY" date `a` is on or after `b`, compared as real days (years
// 80-99 are 1980-1999, 00-79 2000-2079). Either text shorter than six
// characters, or not a date, makes the answer yes: an empty date selects
// every file.
bool CatalogDateOnOrAfter(std::string_view a, std::string_view b);

}  // namespace kite::msgbase
