// IMPORTFIDO: copy a Fido directory into a VX area.
#include "util/import_fido.h"

namespace kite::util {

Status RunImportFido(VerbContext& c) {
  if (c.Arg(1).empty() || c.Arg(2).empty() || c.Arg(2).starts_with("/")) {
    return c.Refuse("IMPORTFIDO needs a Fido directory and a VX area tag.");
  }
  bool refused = false;
  return ImportFidoArea(c, c.Arg(1), c.Arg(2), ImportFidoOptionsOf(c), &refused);
}

}  // namespace kite::util
