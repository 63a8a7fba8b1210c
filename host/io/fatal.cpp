/*
 * Turns a failed Status into a FatalIo with errno and message.
 */
#include "host/io/fatal.h"

namespace kite::host {

void ThrowFatal(const Status& s) { throw FatalIo{msgbase::FatalErrno(s), s.message()}; }

}  // namespace kite::host
