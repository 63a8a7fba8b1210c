// NETMAIL: outbound netmail into packets and flow files for the mailer.
#include "util/netmail.h"
#include "util/verb.h"

namespace kite::util {

Status RunNetmail(VerbContext& c) {
  if (c.cfg.netmail.empty() || c.cfg.netmail == "\\") {
    return c.Refuse("NETMAIL needs the netmail directory (-NETMAIL) in AREAS.BBS.");
  }
  ExportContext ec = c.Export();
  int unrouted = 0;
  KITE_RETURN_IF_ERROR(SendNetmail(ec, &unrouted));
  if (unrouted > 0) c.exit_code = kExitRefused;
  return Status::OK();
}

}  // namespace kite::util
