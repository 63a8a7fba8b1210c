// The BinkleyTerm outbound a FidoNet mailer (binkd) reads: flow files per
// destination and flavour, request files, the mailer's busy flags, and the
// zone and point folders of that layout. Shared by the board (requests,
// attaches, polls) and by vxutil (packets and bundles), which lock the same
// byte (kWholeFileLockByte) so that their appends never interleave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/fido/ftn_address.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

enum class Flavour { kCrash = 0, kDirect = 1, kNormal = 2, kHold = 3 };
// 'C', 'D', 'H' (upper case only); anything else is normal.
Flavour FlavourFromLetter(char letter);
// "CLO", "DLO", "FLO", "HLO".
const char* FlowExtension(Flavour f);

// "00FA0003" for net 250 node 3.
std::string OutboundBaseName(int net, int node);

// The folder of `a`'s files below the outbound folder of our zone (`outbound`,
// with or without a trailing separator): the zone folder "<outbound>.<zzz>"
// (three lower-case hex digits) for another zone, and "<base>.PNT" below it
// for a point, as binkd lays them out. Ends in "\".
std::string OutboundFolder(std::string_view outbound, int our_zone, const FtnAddress& a);
// The full name of `a`'s file with this extension ("FLO", "REQ", "BSY").
std::string OutboundFile(std::string_view outbound, int our_zone, const FtnAddress& a,
                         std::string_view ext);

// True while the mailer is in session with `a` (its ".BSY" flag exists): a
// flow or request file must not be appended to then.
bool MailerBusy(platform::FileSystem& fs, std::string_view outbound, int our_zone,
                const FtnAddress& a);

// Appends one CR LF ended line, creating the file (and its folder) when
// missing, under the outbound append lock.
Status AppendOutboundLine(platform::FileSystem& fs, const std::string& path, std::string_view line);
// Creates the file empty when missing; an existing file is not touched.
Status TouchOutboundFile(platform::FileSystem& fs, const std::string& path);

// The marks binkd reads at the start of a flow-file line (delete, truncate,
// skip): a path of ours must never start with one.
inline bool StartsWithFlowMark(std::string_view s) {
  return !s.empty() && (s[0] == '^' || s[0] == '#' || s[0] == '~' || s[0] == '!' || s[0] == '@');
}

}  // namespace kite::msgbase
