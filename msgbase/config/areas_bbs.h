// AREAS.BBS: the area list shared by vxutil and vxreader.
//
// The file is CR/LF (or LF) text. Leading ";" lines come first; the first other
// line is the origin text and carries no setting. Every later line is trimmed (a
// ";" line counts as empty) and split into three fields: up to the first run of
// blanks, up to the second run, and the rest of the line with its inner blanks
// kept; the first two fields keep at most 70 characters, the third (a node
// list) is kept whole. A line whose first field is an
// option keyword sets that option; otherwise a line with two fields is an area
// line `<fido dir> <tag> [net/node ...]`.
//
// Directory options are stored upper-cased and always end in "\" (an empty value
// becomes "\"); they are DOS-style paths for platform::FileSystem.
//
// Options beyond the classic set:
//   -UPLINK <zone:net/node>       the system netmail is routed to when its
//                                 destination is not one of the links.
//   -OUTBOUND <dir>               BinkleyTerm-style outbound directory where the
//                                 exporter writes NNNNnnnn.FLO flow files; when
//                                 absent, flow files go to -OUTPACKETPATH.
//   -PASSWORD <net/node> <word>   packet password expected from (and sent to) that
//                                 link; compared without regard to letter case,
//                                 at most 8 characters used.
//   -ARCHIVER ARC|ZIP             archiver of new outgoing bundles (default ARC).
//   -ATTACHPATH <dir>             a folder whose files file-attach netmail may
//                                 send (one line each; none: no file is sent).
//   -VX, -FIDO                    kind of the following area lines (vxreader).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido/ftn_address.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

enum class AreaKind { kVx, kFido };

struct AreaConfig {
  std::string tag;   // as written (case kept)
  std::string path;  // the area's Fido directory, as written
  int days = 0;      // age limit for packing
  bool days_given = false;  // days came from -DAYS or -DEFAULTDAYS, not the built-in 3
  AreaKind kind = AreaKind::kVx;
  std::vector<FtnAddress> nodes;  // export links in file order; never 0/0

  bool HasLink(uint16_t net, uint16_t node) const;
};

struct LinkPassword {
  FtnAddress link;
  std::string password;  // upper-cased, at most 8 characters
};

// One split line, as offered to a caller's own option table.
struct AreasBbsLine {
  std::string field1;  // as written
  std::string field2;  // as written
  std::string field3;  // rest of the line, inner blanks kept
};

struct AreasBbs {
  std::string origin;  // the origin text line (unused by the programs)

  std::string in_packet_path;    // -INPACKETPATH
  std::string netmail;           // -NETMAIL
  std::string in_arcmail_path;   // -INARCMAILPATH
  std::string temp_path;         // -TEMPPATH
  std::string out_packet_path;   // -OUTPACKETPATH
  std::string message_path;      // -MESSAGEPATH
  std::string outbound;          // -OUTBOUND (empty: not given)
  std::string archiver = "ARC";  // -ARCHIVER, upper-cased
  int default_days = 3;          // -DEFAULTDAYS as it stood at the end of the file
  uint16_t own_zone = 0;         // -NODE zone:net/node.point
  uint16_t own_net = 0;
  uint16_t own_node = 0;
  uint16_t own_point = 0;
  FtnAddress uplink;  // -UPLINK: where netmail for systems not linked goes
  std::vector<std::string> attach_paths;  // -ATTACHPATH lines in file order
  std::string zone_gate, point_net, boss_node;  // accepted, kept as written
  std::vector<LinkPassword> passwords;          // -PASSWORD lines in file order

  std::vector<AreaConfig> areas;  // in file order

  // The directory the exporter's flow files go to.
  const std::string& FlowDirectory() const { return outbound.empty() ? out_packet_path : outbound; }
  // The flow directory of a zone: FlowDirectory() for our own zone (or an
  // unknown one), else binkd's sibling "<outbound>.<zone in 3 hex digits>\".
  std::string FlowDirectoryFor(uint16_t zone) const;
  // This system (-NODE).
  FtnAddress Own() const { return FtnAddress{own_net, own_node, own_zone, own_point}; }
  // The configured link (any area's node, -PASSWORD or -UPLINK) with this net
  // and node, with its zone; just the net/node when none is configured.
  FtnAddress LinkAddress(uint16_t net, uint16_t node) const;
  bool IsLink(const FtnAddress& a) const;
  // The configured password of a link; nullptr when none is configured.
  const std::string* PasswordFor(uint16_t net, uint16_t node) const;
  // The first area whose tag equals `tag` without regard to case; nullptr if none.
  const AreaConfig* FindArea(std::string_view tag) const;
};

// Called for every line after the origin that is not one of the options above,
// before it is taken as an area line. Returning true consumes the line (vxreader
// hangs its own options here).
using ExtraOptionHook = std::function<bool(const AreasBbsLine&)>;

// Splits a trimmed line into its three fields (see above).
AreasBbsLine SplitAreasBbsLine(std::string_view line);

// A decimal number after leading blanks, as the old programs convert settings: a
// value that is not wholly a number (empty, "12abc") is 0.
long ParseSettingNumber(std::string_view s);

// Addresses are read with ParseNetNode (msgbase/fido/ftn_address.h).

// Parses the whole text. Never fails on content: malformed words contribute 0.
void ParseAreasBbs(std::string_view text, AreasBbs* out, const ExtraOptionHook& hook = nullptr);

// Reads and parses the file at `path`. NotFound/IOError when it cannot be read.
Status ReadAreasBbs(platform::FileSystem& fs, std::string_view path, AreasBbs* out,
                    const ExtraOptionHook& hook = nullptr);

}  // namespace kite::msgbase
