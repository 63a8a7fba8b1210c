// DELETE: one message becomes a zero record, which reads as deleted.
#include "util/inspect.h"

namespace kite::util {

Status RunDelete(VerbContext& c) {
  const std::string tag = c.Arg(1);
  c.out << c.Arg(2) << '\n';
  Result<int32_t> n = StoredMessageNumber(c, tag, 2, /*deleted_ok=*/true);
  if (!n.ok()) return n.status();
  if (*n == 0) return Status::OK();
  return c.vx.RewriteVxIndex(*n, [](msgbase::VxIndexRecord& r) {
    r = msgbase::VxIndexRecord();
    return Status::OK();
  });
}

}  // namespace kite::util
