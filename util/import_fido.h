// IMPORTFIDO's copy of a Fido directory into a VX area, shared with IMPORTALL.
#pragma once

#include <string_view>

#include "util/verb.h"

namespace kite::util {

// Copies Fido messages 1..highest of `dir` into VX numbers 1..k of `tag`, leaving
// out the status reports of CONFMAIL; a missing file becomes a deleted message,
// and reply links are carried over to the new numbers. An area that already
// holds messages is refused (Refuse) unless `force`, as the copy numbers from 1
// over them. *refused tells the caller.
//
// The messages come from a folder another tosser already handled, so the
// area's export mark is moved up to the last one copied (never down) and
// EXPORT does not offer them to the links again; `export_them` leaves the mark
// where it was.
struct ImportFidoOptions {
  bool force = false;        // /F
  bool export_them = false;  // /E
};
ImportFidoOptions ImportFidoOptionsOf(const VerbContext& c);
Status ImportFidoArea(VerbContext& c, std::string_view dir, std::string_view tag,
                      const ImportFidoOptions& o, bool* refused);

}  // namespace kite::util
