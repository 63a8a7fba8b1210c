/*
 * Builds, queries and serializes the table that carries old message numbers over to the numbers
 * after a pack. FromKept fills the gaps left by removed messages once, so that Map is a single
 * clamped lookup. Encode and Decode convert the entries to and from little-endian bytes, and
 * ReadRenumberMap loads a file and leaves the check of its layout to Decode.
 */
#include "msgbase/vx/renumber_map.h"

#include <algorithm>
#include <span>

#include "msgbase/util/bytes.h"

namespace kite::msgbase {

RenumberMap RenumberMap::FromKept(const std::vector<int32_t>& new_number_of_old) {
  // new_number_of_old[0] is unused: old numbers start at 1.
  const int32_t old_highest = std::max<int32_t>(0, static_cast<int32_t>(new_number_of_old.size()) - 1);
  // 1000 old messages give 1000 entries, 1001 give 1002: the extra one holds the new highest
  // number for every pointer past the end.
  const int32_t m = old_highest <= kClassicMapEntries ? kClassicMapEntries : old_highest + 1;
  RenumberMap map;
  map.entries_.assign(static_cast<size_t>(m), 0);
  int32_t last_kept = 0;
  for (int32_t k = 1; k <= m; ++k) {
    // The bound is tested first because k runs on past the input. Input {0, 1, 0, 2} gives 1, 1, 2
    // and then 2 up to entry 1000.
    if (k <= old_highest && new_number_of_old[k] > 0) last_kept = new_number_of_old[k];
    map.entries_[k - 1] = static_cast<int16_t>(last_kept);
  }
  return map;
}

int32_t RenumberMap::Map(int32_t p) const {
  // Both tests must precede the unsigned arithmetic below: a negative p would turn into a huge
  // index and get the last entry, and an empty table would make 0 - 1 wrap.
  if (p <= 0 || entries_.empty()) return 0;
  const size_t at = std::min<size_t>(static_cast<size_t>(p), entries_.size()) - 1;
  return entries_[at];
}

std::string RenumberMap::Encode() const {
  std::string out(2 * entries_.size(), '\0');
  std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(out.data()), out.size());
  for (size_t i = 0; i < entries_.size(); ++i) PutI16LE(bytes, 2 * i, entries_[i]);
  return out;
}

Result<RenumberMap> RenumberMap::Decode(std::string_view bytes, std::string_view what) {
  if (bytes.size() < kClassicMapSize || bytes.size() % 2 != 0) {
    return Status::Corruption(std::string(what) + ": " + std::to_string(bytes.size()) +
                              " bytes is no renumbering map");
  }
  RenumberMap map;
  map.entries_.resize(bytes.size() / 2);
  std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (size_t i = 0; i < map.entries_.size(); ++i) map.entries_[i] = GetI16LE(b, 2 * i);
  return map;
}

Result<RenumberMap> ReadRenumberMap(platform::FileSystem& fs, std::string_view message_path,
                                    std::string_view stem) {
  const std::string path = std::string(message_path) + std::string(stem) + ".RNM";
  auto file = fs.Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!file.ok()) return file.status();
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR((*file)->Size(&size));
  // 32768 old numbers at most: anything larger is not a map.
  if (size > 2 * 65536) return Status::Corruption(path + ": too large for a renumbering map");
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0;
  KITE_RETURN_IF_ERROR((*file)->ReadAt(
      0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), &got));
  // A short read leaves fewer bytes than the size promised; Decode must judge those that arrived,
  // not the zero fill.
  bytes.resize(got);
  return RenumberMap::Decode(bytes, path);
}

}  // namespace kite::msgbase
