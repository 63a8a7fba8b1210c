// CHECKMESSAGES: give every message of an area its area line.
#include <cstdio>

#include "msgbase/text/control_lines.h"
#include "util/message_text.h"
#include "util/verb.h"

namespace kite::util {

Status RunCheckMessages(VerbContext& c) {
  const std::string tag = c.Arg(1);
  c.out << "Checking Area Lines in area : " << tag << "\n\n";
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  int32_t set = 0;
  msgbase::VxIndexRecord r;
  std::string text;
  for (int32_t n = 1; n <= *top; ++n) {
    // Room for the longest int32_t, 11 characters with its sign, and the terminating zero.
    char number[16];
    std::snprintf(number, sizeof number, "%3d", n);
    KITE_RETURN_IF_ERROR(ReadWholeMessage(c.vx, n, &r, &text));
    // A deleted message has no text to carry a line.
    if (r.IsDeleted()) continue;
    // False means the text already had its area line and nothing needs storing. True means the
    // text in memory was changed, and only then is it written back below.
    if (!msgbase::EnsureAreaLine(&text, tag)) {
      // On a terminal the carriage return makes each OK overwrite the last one; elsewhere only the
      // messages that get changed are listed.
      if (c.terminal) c.out << "\rChecking: " << number << " OK" << std::flush;
      continue;
    }
    if (c.terminal) c.out << '\r';
    c.out << "Checking: " << number << " No area line present! Setting to " << tag << '\n';
    KITE_RETURN_IF_ERROR(StoreChangedText(c.vx, n, text));
    ++set;
  }
  if (c.terminal) c.out << '\n';
  c.out << set << " message(s) given an area line.\n";
  return Status::OK();
}

}  // namespace kite::util
