// EXPORT: scan every area for new messages, then make the packets.
#include "util/verb.h"

namespace kite::util {

Status RunExport(VerbContext& c) {
  ExportContext ec = c.Export();
  KITE_RETURN_IF_ERROR(KillOldArcmail(ec));
  KITE_RETURN_IF_ERROR(ExportScan(ec));
  return MakePacket(ec);
}

}  // namespace kite::util
