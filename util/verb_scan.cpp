// SCAN: one line of header per message of an area.
#include <cstdio>

#include "util/inspect.h"

namespace kite::util {

Status RunScan(VerbContext& c) {
  const std::string tag = c.Arg(1);
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  // Printed after the area has been opened, so a failure there gives no heading, while an empty
  // area shows the heading alone.
  c.out << "Num  From             To               Date                Subject             \n"
        << "---  ---------------  ---------------  ------------------  --------------------\n";
  msgbase::MessageHeader h;
  for (int32_t n = 1; n <= *top; ++n) {
    KITE_RETURN_IF_ERROR(c.vx.ReadMessageHeader(tag, n, &h));
    char number[16];
    // Three is a minimum width: from 1000 on, the rest of the row moves right.
    std::snprintf(number, sizeof number, "%3d", n);
    // The suffix is removed before fitting, so it takes none of the 15 columns meant for the name.
    c.out << number << "  " << Fit(StripNameSuffix(h.from), 15) << "  "
          << Fit(StripNameSuffix(h.to), 15) << "  " << Fit(h.date, 18) << "  "
          << Fit(h.subject, 17) << '\n';
  }
  return Status::OK();
}

}  // namespace kite::util
