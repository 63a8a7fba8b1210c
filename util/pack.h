// PACK and PACKALL: an area rebuilt without its deleted, empty and expired
// messages, densely renumbered, with the renumbering map for the readers.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/verb.h"

namespace kite::util {

// The limit PACK applies when no /D is given; not announced.
inline constexpr int kNoAgeLimit = 255;

struct PackReport {
  int32_t old_highest = 0;
  int32_t kept = 0;
  int32_t removed_old = 0;
};

// Packs one area. The new index, body and map are built under per-area work
// names while the area is held (writers of every process wait), synced, and
// then renamed over the area's files; the area is intact until then, and a
// commit cut short is completed by the next open. Reply links are renumbered
// (a link to a removed message is cleared) and the export mark is carried
// over.
Status PackArea(VerbContext& c, std::string_view tag, int limit_days, PackReport* report);

}  // namespace kite::util
