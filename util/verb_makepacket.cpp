// MAKEPACKET: every export list into a packet and bundle for its system.
#include "util/verb.h"

namespace kite::util {

Status RunMakePacket(VerbContext& c) {
  ExportContext ec = c.Export();
  return MakePacket(ec);
}

}  // namespace kite::util
