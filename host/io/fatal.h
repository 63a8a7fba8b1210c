// Stopping the program on a failure it cannot go on from: the FatalIo
// exception, caught once in main (which runs the exit procedures and shows the
// msgbase::ReportFatal line). Host code only: the shared libraries return a
// Status and never throw.
#pragma once

#include <utility>

#include "msgbase/util/fatal.h"
#include "platform/status.h"

namespace kite::host {

using msgbase::FatalIo;

// REQUIRES: !s.ok(). Throws FatalIo{FatalErrno(s), s.message()}.
[[noreturn]] void ThrowFatal(const Status& s);

// ThrowFatal when s is not OK.
inline void FatalIfError(const Status& s) {
  if (!s.ok()) ThrowFatal(s);
}

// The value, or ThrowFatal with the Status.
template <typename T>
T ValueOrFatal(Result<T> r) {
  if (!r.ok()) ThrowFatal(r.status());
  return std::move(r).value();
}

}  // namespace kite::host
