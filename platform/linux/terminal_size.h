// The size of the terminal a program runs in, for screens that follow it.
#pragma once

namespace kite::platform {

// Text rows of the terminal on `fd`; 0 when `fd` is no terminal or the size is unknown.
int TerminalRows(int fd);

}  // namespace kite::platform
