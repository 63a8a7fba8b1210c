/*
 * Turns catalog records into their 103-byte stored form and back, and decides which records a
 * search by name or date selects. Encoding and decoding use the same offsets and widths, so a
 * change to one needs the same change in the other. A name search splits both texts at the dot,
 * widens '*' in the pattern, and then compares name and extension separately.
 */
#include "msgbase/records/catalog_record.h"

#include "msgbase/util/bytes.h"
#include "msgbase/util/dates.h"

namespace kite::msgbase {

namespace L = catalog_layout;

// Does not clear `out` first: the fields lie end to end over all 103 bytes, and a short text has
// the rest of its field zeroed. Each width is one less than the field's size, as a length byte
// comes first.
void EncodeCatalogRecord(const CatalogRecord& r, std::span<uint8_t, kCatalogRecordSize> out) {
  PutPascal(out, L::kName, 8, r.name);
  PutPascal(out, L::kExtension, 3, r.extension);
  PutPascal(out, L::kUploader, 25, r.uploader);
  PutI32LE(out, L::kSize, r.size);
  PutPascal(out, L::kDate, 6, r.date);
  PutU8(out, L::kArea, r.area);
  PutPascal(out, L::kDescription, 50, r.description);
  PutU8(out, L::kDownloads, r.downloads);
}

CatalogRecord DecodeCatalogRecord(std::span<const uint8_t, kCatalogRecordSize> in) {
  CatalogRecord r;
  r.name = GetPascal(in, L::kName, 8);
  r.extension = GetPascal(in, L::kExtension, 3);
  r.uploader = GetPascal(in, L::kUploader, 25);
  r.size = GetI32LE(in, L::kSize);
  r.date = GetPascal(in, L::kDate, 6);
  r.area = GetU8(in, L::kArea);
  r.description = GetPascal(in, L::kDescription, 50);
  r.downloads = GetU8(in, L::kDownloads);
  return r;
}

CatalogRecord CatalogPlaceholder() {
  CatalogRecord r;
  r.name = kCatalogPlaceholderName;
  return r;
}

void SplitFileName(std::string_view file_name, std::string* name, std::string* extension) {
  // Only the first dot splits: "A.B.C" gives "A" and "B.C". file_name must not view the string
  // behind `name`, which is overwritten before the extension is cut out.
  const size_t dot = file_name.find('.');
  if (dot == std::string_view::npos) {
    *name = std::string(file_name);
    extension->clear();
    return;
  }
  *name = std::string(file_name.substr(0, dot));
  *extension = std::string(file_name.substr(dot + 1));
}

namespace {

// The pattern part with its first '*' and everything after it turned to '?'
// and, when it had a '*', padded with '?' to `width`.
std::string ExpandStar(std::string part, size_t width) {
  const size_t star = part.find('*');
  if (star == std::string::npos) return part;
  for (size_t i = star; i < part.size(); ++i) part[i] = '?';
  if (part.size() < width) part.append(width - part.size(), '?');
  return part;
}

bool PartMatches(const std::string& candidate, const std::string& pattern) {
  // Also keeps pattern[i] in range in the loop below.
  if (candidate.size() > pattern.size()) return false;
  for (size_t i = 0; i < candidate.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != candidate[i]) return false;
  }
  // What the pattern asks beyond the candidate's end may only be "any".
  for (size_t i = candidate.size(); i < pattern.size(); ++i) {
    if (pattern[i] != '?') return false;
  }
  return true;
}

}  // namespace

bool MatchFileName(std::string_view candidate, std::string_view pattern) {
  // Without this, two empty texts would match, as both parts would compare equal.
  if (candidate.empty() && pattern.empty()) return false;
  std::string c_name, c_ext, p_name, p_ext;
  SplitFileName(candidate, &c_name, &c_ext);
  SplitFileName(pattern, &p_name, &p_ext);
  p_name = ExpandStar(p_name, 8);
  p_ext = ExpandStar(p_ext, 3);
  if (c_ext.empty()) c_ext = "   ";
  if (p_ext.empty()) p_ext = "   ";
  return PartMatches(c_name, p_name) && PartMatches(c_ext, p_ext);
}

bool CatalogDateOnOrAfter(std::string_view a, std::string_view b) {
  if (a.size() < 6 || b.size() < 6) return true;
  // Only the first six characters count. As text "010100" sorts before "123199", but its day
  // number is the later one.
  std::optional<int> da = DayNumberFromMMDDYY(a.substr(0, 6));
  std::optional<int> db = DayNumberFromMMDDYY(b.substr(0, 6));
  if (!da || !db) return true;
  return *da >= *db;
}

}  // namespace kite::msgbase
