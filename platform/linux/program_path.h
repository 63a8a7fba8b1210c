// Where the running program's file is, for finding its companions (kite3
// beside kite-telnetd).
#pragma once

#include <string>

namespace kite::platform {

// The program's own file, from /proc/self/exe; `argv0` when that cannot be
// read.
std::string ThisProgramPath(const char* argv0);

}  // namespace kite::platform
