// The reader's one list screen, used by the area list, the relative sizes and
// the message list: two heading rows, the lines below them with a bar that the
// cursor keys move, a footer on the status row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader_term.h"

namespace kite::reader {

struct ListHeading {
  std::string_view head1;
  std::string_view head2;
  std::string_view foot;
  uint8_t attr;  // of the two heading rows
};

// The index of the line ENTER chose, or -1 for ESC (and when there are no
// lines). The bar starts on line `start`.
int PickFromList(ReaderTerm& term, const ListHeading& heading,
                 const std::vector<std::string>& lines, int start);

}  // namespace kite::reader
