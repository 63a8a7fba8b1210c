// kite-telnetd and kite-sshd as wholes: parse the command line, listen, and serve calls until a
// stop signal and the end of the last call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/settings.h"
#include "platform/file_system.h"
#include "platform/linux/net_socket.h"

namespace kite::frontend {

// `self` is the program's own path (to find kite3 beside it); `fs` opens the node file. Returns the
// exit code: 0 after a regular stop, 2 for a bad command line, 1 when the listener cannot be
// opened.
int RunTelnetd(const std::string& self, const std::vector<std::string>& args,
               platform::FileSystem* fs);

// The SSH mode (--ssh ADDR:PORT --host-key FILE [--ssh-user NAME] and the telnet options but
// --listen): SSH callers relayed to the board's telnet line.
int RunSshd(const std::string& self, const std::vector<std::string>& args,
            platform::FileSystem* fs);

// How calls reach the board.
struct CallSource {
  std::string program = "kite-telnetd";
  // Turns an accepted connection into the descriptor the board is started on; the connection's
  // own descriptor is then the source's business. -1: the call could not be taken (logged on
  // `host`). Empty: the connection itself is the board's line.
  std::function<int(const platform::AcceptedConnection&, FrontEndHost& host)> take;
  // The first start on a line waits for the source's ready byte (the SSH relay's) before kite3
  // runs, so that the board's first screen meets an open channel.
  bool first_start_waits = false;
};

// The front end's serving loop with checked `settings` (board folder and kite3 resolved by
// PrepareSettings).
int RunFrontEnd(const TelnetdSettings& settings, platform::FileSystem* fs,
                const CallSource& source);

// Resolves the board folder and kite3's path; false (reported on stderr) when either is wrong.
// Both are checked through `fs`.
bool PrepareSettings(const std::string& self, const std::string& program, platform::FileSystem& fs,
                     TelnetdSettings* settings);

// "<program> <version>" for --version.
std::string VersionLine(const std::string& program);

}  // namespace kite::frontend
