// Runs a program whose standard input and output are a caller's telnet
// connection in binary mode (a file-transfer protocol such as sz or rz): the
// program talks to pipes, and this relays between them and the connection,
// doubling IAC on the way out and taking telnet commands out of what comes
// in (TelnetBinaryStream). It waits in poll() and ends when the program has
// ended and its output has been passed on.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace kite::platform {

// `net_in` and `net_out` may be the same descriptor (a socket). Their file
// status flags are left as they were. Returns the program's exit status (128 +
// signal when killed); NotFound when it cannot be run.
Result<int> RunTelnetRelay(int net_in, int net_out, const std::vector<std::string>& argv);

// Replaces this process with the program (no relay). Returns only when it
// cannot be run.
Status ExecProgram(const std::vector<std::string>& argv);

// Whether a node's line setting (KITE_LINE) is a telnet connection.
bool LineIsTelnet(const char* kite_line);

}  // namespace kite::platform
