// SHOW: one message with its header and every line, control lines included.
#include "util/command_line.h"
#include "util/inspect.h"

namespace kite::util {

Status RunShow(VerbContext& c) {
  const std::string tag = c.Arg(1);
  const auto n = static_cast<int32_t>(OptionNumber(c.Arg(2)));
  msgbase::MessageHeader h;
  KITE_RETURN_IF_ERROR(c.vx.ReadMessage(tag, n, &h));
  WriteMessageHead(c.out, n, h);
  for (int i = 0; i < h.line_count; ++i) c.out << PrintedLine(h.lines[i]) << '\n';
  return Status::OK();
}

}  // namespace kite::util
