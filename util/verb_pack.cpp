// PACK: rebuild one area without its deleted, empty and expired messages.
#include "util/command_line.h"
#include "util/pack.h"

namespace kite::util {

Status RunPack(VerbContext& c) {
  const std::optional<std::string> d = FindOption(c.args, "/D");
  const int limit = d ? static_cast<int>(OptionNumber(*d)) : kNoAgeLimit;
  PackReport report;
  return PackArea(c, c.Arg(1), limit, &report);
}

}  // namespace kite::util
