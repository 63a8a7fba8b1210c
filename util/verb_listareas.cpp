// LISTAREAS: the areas of AREAS.BBS with their export links.
#include "util/verb.h"

namespace kite::util {

Status RunListAreas(VerbContext& c) {
  for (const auto& a : c.cfg.areas) {
    std::string line = a.tag;
    if (line.size() < 17) line.resize(17, ' ');
    for (const auto& n : a.nodes) line += " " + std::to_string(n.net) + "/" + std::to_string(n.node);
    c.out << line << '\n';
  }
  return Status::OK();
}

}  // namespace kite::util
