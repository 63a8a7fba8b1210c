// SHOWSEENBY: print a message's SEEN-BY list sorted and store it normalised.
#include "msgbase/text/control_lines.h"
#include "util/inspect.h"
#include "util/message_text.h"

namespace kite::util {

Status RunShowSeenBy(VerbContext& c) {
  const std::string tag = c.Arg(1);
  std::string text;
  Result<int32_t> n = ReadStoredMessage(c, tag, 2, &text);
  if (!n.ok()) return n.status();
  if (*n == 0) return Status::OK();
  std::string normal = text;
  msgbase::NetNodeList list = msgbase::ParseSeenBy(&normal);
  msgbase::SortNetNodes(&list);
  for (const msgbase::NetNode& a : list) c.out << a.net << '/' << a.node << ' ';
  c.out << '\n';
  msgbase::FormatSeenBy(&normal, list);
  // A text already in normal form is left where it is: storing it again would
  // only grow the body file.
  if (normal == text) return Status::OK();
  return StoreChangedText(c.vx, *n, normal);
}

}  // namespace kite::util
