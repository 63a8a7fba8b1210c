// ADDPATH: add an address to one message's PATH.
#include "msgbase/config/areas_bbs.h"
#include "msgbase/text/control_lines.h"
#include "util/inspect.h"
#include "util/message_text.h"

namespace kite::util {

Status RunAddPath(VerbContext& c) {
  const std::string tag = c.Arg(1);
  const msgbase::FtnAddress a = msgbase::ParseNetNode(c.Arg(3));
  // Net 0 with node 0 counts as no address, and is refused before the message is read.
  if (a.net == 0 && a.node == 0) {
    return c.Refuse("ADDPATH needs an address net/node, not \"" + c.Arg(3) + "\".");
  }
  std::string text;
  Result<int32_t> n = ReadStoredMessage(c, tag, 2, &text);
  if (!n.ok()) return n.status();
  // Number 0 with an OK status ends the verb here, so nothing is stored.
  if (*n == 0) return Status::OK();
  // This changes only the local copy, which the next call hands over for storing.
  msgbase::AddToPath(&text, a.net, a.node);
  return StoreChangedText(c.vx, *n, text);
}

}  // namespace kite::util
