// PACKALL: PACK every area of AREAS.BBS with its own age limit.
#include "util/command_line.h"
#include "util/pack.h"

namespace kite::util {

Status RunPackAll(VerbContext& c) {
  const std::optional<std::string> d = FindOption(c.args, "/D");
  // The built-in three days would silently delete a board's history: an area
  // packs by age only when AREAS.BBS or the command line names its limit.
  if (!d) {
    std::string unnamed;
    for (const auto& a : c.cfg.areas)
      if (!a.days_given) unnamed += (unnamed.empty() ? "" : " ") + a.tag;
    if (!unnamed.empty()) {
      return c.Refuse(
          "PACKALL needs an age limit: give /D <days>, or -DEFAULTDAYS or -DAYS in AREAS.BBS "
          "(none for: " +
          unnamed + ").");
    }
  }
  const int fallback = d ? static_cast<int>(OptionNumber(*d)) : kNoAgeLimit;
  for (const auto& a : c.cfg.areas) {
    PackReport report;
    KITE_RETURN_IF_ERROR(PackArea(c, a.tag, a.days_given ? a.days : fallback, &report));
  }
  return Status::OK();
}

}  // namespace kite::util
