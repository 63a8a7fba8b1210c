/*
 * Turns the words of the command line into a TelnetdSettings that starts from the defaults, and
 * finds the board program. ParseTelnetdArgs walks the words once, checks numbers through ParseInt
 * and hands addresses to ParseListenAddress; the first bad word ends the parse with an
 * InvalidArgument status. Whether the board folder exists or the address can be bound is not
 * tested here; only DefaultKite3Path touches the file system.
 */
#include "frontend/settings.h"

#include <charconv>

namespace kite::frontend {
namespace {

// Accepts nothing but a whole decimal number: from_chars skips no leading space or plus sign, and
// the end check refuses trailing text, so "2400x" fails. Empty text and overflow are reported in
// ec. `out` is written only on success.
bool ParseInt(std::string_view text, int lo, int hi, int* out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

Status Bad(std::string_view option, std::string_view value, std::string_view want) {
  return Status::InvalidArgument(std::string(option) + " " + std::string(value) + ": " +
                                 std::string(want));
}

}  // namespace

Result<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress a;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    // The size test comes before text[close + 1], so "[::1]" with nothing after the bracket is
    // refused without reading past the end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return Status::InvalidArgument("listen address " + std::string(text) +
                                     ": expected [IPv6]:PORT");
    }
    // For "[::1]:2323" close is 4: the host is the 3 characters from index 1, and the port text
    // starts at index 6.
    a.host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
  } else {
    size_t colon = text.rfind(':');
    // The first and the last colon must be the same one; "::1:2323" has several and is refused.
    if (colon == std::string_view::npos || text.find(':') != colon) {
      return Status::InvalidArgument("listen address " + std::string(text) +
                                     ": expected ADDR:PORT or [IPv6]:PORT");
    }
    a.host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
  }
  if (a.host.empty()) {
    return Status::InvalidArgument("listen address " + std::string(text) + ": no address");
  }
  // Port 0 is allowed: the system then picks a free port when the socket is bound.
  if (!ParseInt(port_text, 0, 65535, &a.port)) {
    return Status::InvalidArgument("listen address " + std::string(text) +
                                   ": port must be 0 to 65535");
  }
  return a;
}

Result<TelnetdSettings> ParseTelnetdArgs(const std::vector<std::string>& args) {
  TelnetdSettings s;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    // Help does not end the parse, so a bad option after it is still an error.
    if (opt == "--help" || opt == "-h") {
      s.help = true;
      continue;
    }
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (opt.rfind("--", 0) != 0) return Status::InvalidArgument("unexpected argument " + opt);
    if (i + 1 >= args.size()) return Status::InvalidArgument(opt + " needs a value");
    // The value is taken whatever it looks like, so the -1 of "--grace -1" reaches the range
    // check. A repeated option overwrites the earlier value.
    const std::string& v = args[++i];
    if (opt == "--board") {
      if (v.empty()) return Bad(opt, v, "empty folder");
      s.board_dir = v;
    } else if (opt == "--listen") {
      auto a = ParseListenAddress(v);
      if (!a.ok()) return a.status();
      s.listen = *a;
    } else if (opt == "--nodes") {
      size_t dash = v.find('-');
      std::string_view sv(v);
      int first = 0;
      int last = 0;
      // Without a dash the one number serves as both ends: "3" gives 3-3, while "3-9" is split
      // into 3 and 9.
      bool ok = dash == std::string::npos
                    ? ParseInt(sv, 1, 255, &first) && ParseInt(sv, 1, 255, &last)
                    : ParseInt(sv.substr(0, dash), 1, 255, &first) &&
                          ParseInt(sv.substr(dash + 1), 1, 255, &last);
      // NodeTable requires this order and these limits.
      if (!ok || first > last) return Bad(opt, v, "expected FIRST-LAST within 1-255");
      s.first_node = first;
      s.last_node = last;
    } else if (opt == "--kite3") {
      if (v.empty()) return Bad(opt, v, "empty path");
      s.kite3_path = v;
    } else if (opt == "--speed") {
      if (!ParseInt(v, 1, 32767, &s.speed)) return Bad(opt, v, "expected 1 to 32767");
    } else if (opt == "--port") {
      // 255 is kite3's "resume after a door", never a real port.
      if (!ParseInt(v, 1, 254, &s.port)) return Bad(opt, v, "expected 1 to 254");
    } else if (opt == "--max-per-address") {
      if (!ParseInt(v, 1, 255, &s.max_per_address)) return Bad(opt, v, "expected 1 to 255");
    } else if (opt == "--rate") {
      size_t slash = v.find('/');
      std::string_view sv(v);
      // rate_count may already be overwritten when the second half fails, but then s is dropped
      // with the error.
      if (slash == std::string::npos || !ParseInt(sv.substr(0, slash), 1, 100000, &s.rate_count) ||
          !ParseInt(sv.substr(slash + 1), 1, 86400, &s.rate_seconds)) {
        return Bad(opt, v, "expected CALLS/SECONDS, e.g. 6/60");
      }
    } else if (opt == "--node-log") {
      if (v.empty()) return Bad(opt, v, "empty path");
      s.node_log = v;
    } else if (opt == "--grace") {
      if (!ParseInt(v, 0, 86400, &s.grace_seconds)) return Bad(opt, v, "expected seconds");
    } else {
      return Status::InvalidArgument("unknown option " + opt);
    }
  }
  return s;
}

std::string TelnetdUsage() {
  return "usage: kite-telnetd [options]\n"
         "  --board DIR            board folder, where kite3 runs (default: .)\n"
         "  --listen ADDR:PORT     address to listen on; [IPv6]:PORT for IPv6\n"
         "                         (default: 127.0.0.1:2323)\n"
         "  --nodes FIRST-LAST     nodes given to callers (default: 1-4)\n"
         "  --kite3 PATH           the board program (default: kite3 beside this one)\n"
         "  --speed N              connect speed kite3 is told (default: 28800)\n"
         "  --port N               serial port number kite3 is told (default: 1)\n"
         "  --max-per-address N    calls open at once from one address (default: 2)\n"
         "  --rate CALLS/SECONDS   calls one address may start in that time (default: 6/60)\n"
         "  --grace SECONDS        at SIGTERM, time running calls get to finish (default: 60)\n"
         "  --node-log FILE        append the error output of kite3 and the doors to FILE\n"
         "                         (default: the standard error of kite-telnetd)\n";
}

std::string DefaultKite3Path(platform::FileSystem& fs, const std::string& self) {
  const size_t slash = self.find_last_of('/');
  // A path without a slash has no folder part, so the search starts from the current folder.
  const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
  for (const std::string& candidate : {dir + "/kite3", dir + "/../host/kite3"}) {
    platform::DirEntry e;
    // A folder of that name is passed over. RealPath also takes the ".." out of the second
    // candidate.
    if (fs.Stat(candidate, &e).ok() && !e.is_dir) return fs.RealPath(candidate);
  }
  return "";
}

}  // namespace kite::frontend
