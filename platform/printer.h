// The printer device, for the batch reports sent "INTO" the name "PRINTER".
#pragma once

#include <string_view>

#include "platform/status.h"

namespace kite::platform {

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints `text` (CR LF lines, a form feed where the report ends a page) as
  // one job. A job the printing system refuses is an IOError.
  virtual Status Print(std::string_view text) = 0;
};

}  // namespace kite::platform
