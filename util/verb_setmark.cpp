// SETMARK: set an area's export high-water mark.
#include "util/command_line.h"
#include "util/himark.h"
#include "util/verb.h"

namespace kite::util {

Status RunSetmark(VerbContext& c) {
  return SetHighMark(*c.p.fs, c.cfg.message_path, c.Arg(1),
                     static_cast<int32_t>(OptionNumber(c.Arg(2))));
}

}  // namespace kite::util
