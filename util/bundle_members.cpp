/*
 * Collects the member names of an archive held in memory by walking its headers, without unpacking
 * anything. The first bytes choose between the ARC header chain and the ZIP central directory.
 * Both walks insert into one shared set and simply stop at the first header that does not fit, so
 * names read before the damage are still returned.
 */
#include "util/bundle_members.h"

#include <cstdint>

#include "msgbase/util/strings.h"

namespace kite::util {
namespace {

uint32_t U16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

void ArcNames(std::string_view a, std::set<std::string>* out) {
  size_t pos = 0;
  while (pos + 2 <= a.size() && a[pos] == '\x1A') {
    const uint8_t method = static_cast<uint8_t>(a[pos + 1]);
    if (method == 0) return;  // the end marker
    // Method 1 headers lack the four-byte original size: 25 bytes instead of 29.
    const size_t header = method == 1 ? 25 : 29;
    if (pos + header > a.size()) return;
    std::string_view name = a.substr(pos + 2, 13);
    out->insert(msgbase::UpperCase(name.substr(0, name.find('\0'))));
    pos += header + U32(a, pos + 15);
  }
}

void ZipNames(std::string_view z, std::set<std::string>* out) {
  if (z.size() < 22) return;
  // The end of central directory record, found from the end (a comment may follow it).
  size_t end = std::string_view::npos;
  const size_t lowest = z.size() > 22 + 65535 ? z.size() - 22 - 65535 : 0;
  // The exit test sits before the decrement because an unsigned `at` would wrap below 0.
  for (size_t at = z.size() - 22;; --at) {
    if (z.substr(at, 4) == "PK\x05\x06") {
      end = at;
      break;
    }
    if (at == lowest) break;
  }
  if (end == std::string_view::npos) return;
  size_t pos = U32(z, end + 16);
  for (uint32_t n = U16(z, end + 10); n > 0 && pos + 46 <= z.size(); --n) {
    if (z.substr(pos, 4) != "PK\x01\x02") return;
    const size_t name_len = U16(z, pos + 28);
    if (pos + 46 + name_len > z.size()) return;
    std::string_view name = z.substr(pos + 46, name_len);
    // Only the part after the last slash counts: "in/0a.pkt" becomes "0A.PKT".
    if (size_t slash = name.find_last_of('/'); slash != std::string_view::npos) {
      name.remove_prefix(slash + 1);
    }
    out->insert(msgbase::UpperCase(name));
    // The extra field and comment follow the name and must be skipped too.
    pos += 46 + name_len + U16(z, pos + 30) + U16(z, pos + 32);
  }
}

}  // namespace

std::set<std::string> BundleMemberNames(std::string_view archive) {
  std::set<std::string> names;
  if (archive.starts_with("PK")) {
    ZipNames(archive, &names);
  } else if (!archive.empty() && archive[0] == '\x1A') {
    ArcNames(archive, &names);
  }
  return names;
}

}  // namespace kite::util
