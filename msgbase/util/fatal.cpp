/*
 * Picks an errno value for a Status and builds the console line and exit code for a fatal failure.
 */
#include "msgbase/util/fatal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kite::msgbase {

int FatalErrno(const Status& s) {
  if (s.err() != 0) return s.err();
  switch (s.code()) {
    case Status::Code::kNotFound:
      return ENOENT;
    case Status::Code::kBusy:
      return EACCES;
    case Status::Code::kAlreadyExists:
      return EEXIST;
    default:
      return EIO;
  }
}

int ReportFatal(const FatalIo& fatal, std::string* console_line) {
  // An exit code of 0 would read as success, so 0 and negatives become 1.
  int code = std::clamp(fatal.err, 1, 255);
  *console_line = "Run-time error " + std::to_string(code);
  if (!fatal.context.empty()) *console_line += ": " + fatal.context;
  // The text is looked up from the unclamped number and left out when that is not positive.
  if (fatal.err > 0) *console_line += std::string(" (") + std::strerror(fatal.err) + ")";
  return code;
}

}  // namespace kite::msgbase
