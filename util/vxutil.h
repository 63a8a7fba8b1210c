// vxutil: the message-base utility. One verb per run (see PrintHelp).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kite::util {

// Runs the verb of `args` (args[0] is the verb, without the program name) with
// AREAS.BBS from the current directory. Output goes to `out`; `terminal` says
// whether it is a terminal (the tosser then draws its panel on p.console when
// present, else writes plain lines). Returns the exit code: 0 when done, 1 for an
// unknown verb or bad arguments (after the help text), the errno (or 1) of an
// input/output failure after its error line.
int RunVxutil(platform::Platform& p, const std::vector<std::string>& args, std::ostream& out,
              bool terminal = false);

}  // namespace kite::util
