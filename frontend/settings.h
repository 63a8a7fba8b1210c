// The command line of kite-telnetd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::frontend {

struct ListenAddress {
  std::string host;  // numeric address or name, without brackets
  int port = 0;
};

struct TelnetdSettings {
  std::string board_dir = ".";
  ListenAddress listen{"127.0.0.1", 2323};
  int first_node = 1;
  int last_node = 4;
  std::string kite3_path;  // empty: kite3 next to kite-telnetd (see DefaultKite3Path)
  int speed = 28800;       // handed to kite3 as the connect speed; records keep it in 16 bits
  int port = 1;            // the serial port number kite3 is told
  int max_per_address = 2;
  int rate_count = 6;      // at most this many calls from one address ...
  int rate_seconds = 60;   // ... in this many seconds
  int grace_seconds = 60;  // at SIGTERM: how long running calls may go on
  std::string node_log;    // where kite3's and the doors' error output goes; empty: our stderr
  bool help = false;
};

// "127.0.0.1:2323", "[::1]:2323", "localhost:23"; a bare IPv6 address without brackets is refused
// because its port could not be told apart.
Result<ListenAddress> ParseListenAddress(std::string_view text);

// Parses the options after the program name. InvalidArgument names the bad option.
Result<TelnetdSettings> ParseTelnetdArgs(const std::vector<std::string>& args);

// The usage text printed by --help and after a bad option.
std::string TelnetdUsage();

// kite3 in the same folder as kite-telnetd, else in the build tree's host/ folder beside it; `self`
// is kite-telnetd's own path. Empty when neither exists.
std::string DefaultKite3Path(platform::FileSystem& fs, const std::string& self);

}  // namespace kite::frontend
