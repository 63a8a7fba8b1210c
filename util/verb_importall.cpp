// IMPORTALL: IMPORTFIDO of every area of AREAS.BBS, its directory into its tag.
#include "util/import_fido.h"

namespace kite::util {

Status RunImportAll(VerbContext& c) {
  const ImportFidoOptions o = ImportFidoOptionsOf(c);
  int refused_areas = 0;
  for (const auto& a : c.cfg.areas) {
    bool refused = false;
    KITE_RETURN_IF_ERROR(ImportFidoArea(c, a.path, a.tag, o, &refused));
    if (refused) ++refused_areas;
  }
  // An area refused on the way does not stop the others, but the run says so.
  if (refused_areas > 0) {
    return c.Refuse(std::to_string(refused_areas) + " area(s) not imported.");
  }
  return Status::OK();
}

}  // namespace kite::util
