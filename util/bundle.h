// Names of the files vxutil exchanges with the mailer, and ARCmail/ZIPmail bundles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/status.h"

namespace kite::util {

// Eight upper-case hex digits of net and node, then "." and `ext`:
// (171, 205, "EXP") -> "00AB00CD.EXP".
std::string NetNodeFileName(uint16_t net, uint16_t node, std::string_view ext);

// Outgoing packet name from the creation time: day, hour, minute, second as hex
// pairs, ".PKT" (day 21, 14:05:09 -> "150E0509.PKT").
std::string PacketFileName(int day, int hour, int minute, int second);

// Bundle name for a destination: (own net - dest net) and (own node - dest node)
// as 16-bit two's complement hex, "." and the weekday code with "0"
// (100/5 to 100/9 on a Monday -> "0000FFFC.MO0"). weekday: 0 = Sunday.
std::string BundleFileName(uint16_t own_net, uint16_t own_node, uint16_t dest_net,
                           uint16_t dest_node, int weekday);

// True when the two characters after the first "." of `name` are a weekday code
// ("MO", "TU", "WE", "TH", "FR", "SA", "SU"), letter case ignored.
bool IsBundleName(std::string_view name);

// Stricter, for deleting: eight hex digits, "." , a weekday code and one more
// letter or digit ("0000FFFC.MO0"), so that no other file of the directory
// (REPORT.MON) is ever taken for an old bundle.
bool IsOutgoingBundleName(std::string_view name);

enum class BundleKind { kUnknown, kArc, kZip };

// Told apart by the first bytes of the file, not by its name.
BundleKind DetectBundleKind(std::string_view first_bytes);

// Walks the entry headers of an ARC archive and refuses (Corruption) one whose
// member names could leave the directory it is unpacked in ("/", "\\", ".."
// or a leading "."), or whose headers do not chain up to the end marker.
Status CheckArcMemberNames(std::string_view archive);

// Walks the central directory of a ZIP archive and refuses (Corruption) one
// with a member that unzip would make into a symbolic link or special file,
// a member name with control bytes, a broken directory, or ZIP64 (which no
// mailer sends).
Status CheckZipMembers(std::string_view archive);

// Unpacks `bundle` (a DOS or real path) into the existing directory `dir` with
// Debian's arc or unzip: an argument vector, no shell, stdin from /dev/null.
// The member listing is checked first, reading the bundle a piece at a time
// whatever its size. IOError when the archiver cannot be run or exits
// non-zero; NotSupported when the content is neither ARC nor ZIP; Corruption
// for unsafe ARC member names or ZIP members (CheckZipMembers);
// InvalidArgument when `bundle` itself is a link or not a regular file.
Status UnpackBundle(platform::Platform& p, std::string_view bundle, std::string_view dir);

// Adds `packet` to `bundle` (created when missing) with arc (default) or zip,
// replacing a member of the same name; the packet stays where it is. The
// archiver's temporary files go to `temp_dir` when given.
Status AddPacketToBundle(platform::Platform& p, std::string_view bundle, std::string_view packet,
                         BundleKind kind, std::string_view temp_dir = {});

}  // namespace kite::util
