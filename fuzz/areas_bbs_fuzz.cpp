// AREAS.BBS from a sysop's editor or a damaged disk: any bytes must parse,
// fields stay within their widths, directory options end in "\", no area
// carries the 0/0 link, and a second parse of the same text agrees.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "msgbase/config/areas_bbs.h"

namespace {
void Check(const kite::msgbase::AreasBbs& a) {
  for (const std::string* dir : {&a.in_packet_path, &a.netmail, &a.in_arcmail_path, &a.temp_path,
                                 &a.out_packet_path, &a.message_path}) {
    if (!dir->empty() && (dir->back() != '\\' || dir->size() > 71)) std::abort();
  }
  if (a.archiver.size() > 70) std::abort();
  for (const auto& p : a.passwords) {
    if (p.password.size() > 8) std::abort();
  }
  for (const auto& area : a.areas) {
    if (area.tag.empty() || area.tag.size() > 70 || area.path.size() > 70) std::abort();
    for (const auto& link : area.nodes) {
      if (link.net == 0 && link.node == 0) std::abort();
    }
    if (a.FindArea(area.tag) == nullptr) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kite::msgbase::AreasBbs first, second;
  kite::msgbase::ParseAreasBbs(text, &first);
  Check(first);
  size_t hooked = 0;
  kite::msgbase::ParseAreasBbs(
      text, &second, [&hooked, text](const kite::msgbase::AreasBbsLine& l) {
        // The node list (field 3) is kept whole, however long the line.
        if (l.field1.size() > 70 || l.field2.size() > 70 || l.field3.size() > text.size())
          std::abort();
        ++hooked;
        return false;
      });
  if (second.areas.size() != first.areas.size() || second.temp_path != first.temp_path)
    std::abort();
  if (first.areas.size() > hooked) std::abort();  // every area line was offered to the hook first
  return 0;
}
