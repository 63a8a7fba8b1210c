// RenumberMap: the "<stem>.RNM" file a pack of a VX area leaves in the
// message-base directory, from which the board and the reader carry their
// lastread pointers over to the new numbers.
//
// Layout: a headerless array of M signed 16-bit little-endian entries; entry k
// (k = 1..M, at byte offset 2 * (k - 1)) is the new number of old message k.
// For a removed message it is the new number of the last kept message below it
// (0 when none); past the old highest message it is the new highest number.
//  - An area whose old highest number is at most 1000 gets exactly M = 1000
//    entries (2000 bytes), the classic map every older reader understands.
//  - A larger area gets M = old highest + 1 entries: the first 2000 bytes are
//    the classic map, and the last entry (the new highest) stands for every
//    number past the file too. A reader of the classic form still maps every
//    pointer up to 1000 correctly.
// A file shorter than 2000 bytes or of odd length is Corruption.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

inline constexpr int32_t kClassicMapEntries = 1000;
inline constexpr size_t kClassicMapSize = 2 * kClassicMapEntries;

class RenumberMap {
 public:
  RenumberMap() = default;
  // From the new number of every old message 1..old highest (0 = removed).
  static RenumberMap FromKept(const std::vector<int32_t>& new_number_of_old);

  // The new number of old number p: 0 for p <= 0; the last entry for p past the
  // map.
  int32_t Map(int32_t p) const;
  const std::vector<int16_t>& entries() const { return entries_; }

  std::string Encode() const;
  // Corruption (naming `what`) for a size the layout does not allow.
  static Result<RenumberMap> Decode(std::string_view bytes, std::string_view what = ".RNM");

 private:
  std::vector<int16_t> entries_;  // entries_[k - 1] is entry k
};

// "<message path><stem>.RNM"; NotFound when the area was never packed.
Result<RenumberMap> ReadRenumberMap(platform::FileSystem& fs, std::string_view message_path,
                                    std::string_view stem);

}  // namespace kite::msgbase
