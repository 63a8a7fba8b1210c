// COUNT: how many messages of an area are not deleted.
#include "util/verb.h"

namespace kite::util {

Status RunCount(VerbContext& c) {
  const std::string tag = c.Arg(1);
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  int32_t count = 0;
  msgbase::MessageHeader h;
  for (int32_t n = 1; n <= *top; ++n) {
    KITE_RETURN_IF_ERROR(c.vx.ReadMessageHeader(tag, n, &h));
    if (!h.IsDeleted()) ++count;
  }
  c.out << count << " undeleted messages present.\n";
  return Status::OK();
}

}  // namespace kite::util
