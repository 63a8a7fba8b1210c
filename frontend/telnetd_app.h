// kite-telnetd as a whole: parse the command line, listen, and serve calls until a stop signal and
// the end of the last call.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kite::frontend {

// `self` is the program's own path (to find kite3 beside it); `fs` opens the node file. Returns the
// exit code: 0 after a regular stop, 2 for a bad command line, 1 when the listener cannot be
// opened.
int RunTelnetd(const std::string& self, const std::vector<std::string>& args,
               platform::FileSystem* fs);

}  // namespace kite::frontend
