// HIMARK: show an area's export high-water mark and move it to the top.
#include "util/himark.h"
#include "util/verb.h"

namespace kite::util {

Status RunHimark(VerbContext& c) {
  std::string tag = c.Arg(1);
  KITE_RETURN_IF_ERROR(c.vx.OpenVxArea(tag));
  Result<int32_t> before = GetHighMark(*c.p.fs, c.cfg.message_path, tag);
  if (!before.ok()) return before.status();
  c.out << *before << '\n';
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  KITE_RETURN_IF_ERROR(SetHighMark(*c.p.fs, c.cfg.message_path, tag, *top));
  Result<int32_t> after = GetHighMark(*c.p.fs, c.cfg.message_path, tag);
  if (!after.ok()) return after.status();
  c.out << *after << '\n';
  return Status::OK();
}

}  // namespace kite::util
