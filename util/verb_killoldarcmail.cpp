// KILLOLDARCMAIL: delete outgoing bundles nothing names any more.
#include "util/verb.h"

namespace kite::util {

Status RunKillOldArcmail(VerbContext& c) {
  ExportContext ec = c.Export();
  return KillOldArcmail(ec);
}

}  // namespace kite::util
