// DUMP: every message of an area, its control lines hidden.
#include "util/inspect.h"

namespace kite::util {

Status RunDump(VerbContext& c) {
  const std::string tag = c.Arg(1);
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  msgbase::MessageHeader h;
  for (int32_t n = 1; n <= *top; ++n) {
    KITE_RETURN_IF_ERROR(c.vx.ReadMessage(tag, n, &h));
    WriteMessageHead(c.out, n, h);
    for (int i = 0; i < h.line_count; ++i) {
      std::string line = PrintedLine(h.lines[i]);
      if (IsDisplayLine(line)) c.out << line << '\n';
    }
  }
  return Status::OK();
}

}  // namespace kite::util
