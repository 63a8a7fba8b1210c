/*
 * Draws a list with a movable bar and returns the chosen index, keeping the bar inside the window
 * of visible lines after each key.
 */
#include "reader/list_picker.h"

#include <algorithm>

#include "reader/screen_common.h"

namespace kite::reader {

using platform::Key;
using platform::MakeAttr;
namespace scan = platform::scan;

int PickFromList(ReaderTerm& term, const ListHeading& heading,
                 const std::vector<std::string>& lines, int start) {
  // Two heading rows, the row above them and the status row are taken: 25 rows leave 21 lines.
  const int window = term.rows() - 4;
  const int count = static_cast<int>(lines.size());
  if (count == 0) return -1;
  int bar = std::clamp(start, 0, count - 1);
  int top = std::max(0, bar - window + 1);
  for (;;) {
    term.ClearRows(1, term.rows());
    term.Put(1, 2, heading.head1, heading.attr);
    term.Put(1, 3, heading.head2, heading.attr);
    for (int i = 0; i < window && top + i < count; ++i) {
      term.Put(1, 4 + i, Fit(lines[top + i], 80), top + i == bar ? MakeAttr(0, 7) : kNormal);
    }
    StatusLine(term, heading.foot);
    term.screen().GotoAbsolute(1, 4 + bar - top);
    Key k = term.ReadKey();
    if (!k.extended()) {
      if (k.ch == 13) return bar;
      if (k.ch == 27) return -1;
      continue;
    }
    if (k.scan == scan::kUp && bar > 0) {
      --bar;
      if (bar < top) top = bar;
    } else if (k.scan == scan::kDown && bar + 1 < count) {
      ++bar;
      // Scrolls by one line, just enough to keep the bar visible.
      if (bar >= top + window) top = bar - window + 1;
    }
  }
}

}  // namespace kite::reader
