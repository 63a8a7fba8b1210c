// The run-time error report, one mechanism for all three programs.
//
// Library code (everything under msgbase/) returns a Status and never throws.
// Program code that meets a failure it cannot go on from calls ThrowFatal; the
// program's main catches FatalIo once, runs its exit procedures, shows the
// report line and returns the code:
//
//   int main(int argc, char** argv) {
//     LinuxPlatform platform;
//     try {
//       return RunKite3(platform.get(), Args(argc, argv));
//     } catch (const kite::msgbase::FatalIo& fatal) {
//       RunExitProcedures();  // guarded so that they run only once
//       std::string line;
//       int code = kite::msgbase::ReportFatal(fatal, &line);
//       ShowOnConsole(line);
//       return code;
//     }
//   }
#pragma once

#include <string>

#include "platform/status.h"

namespace kite::msgbase {

struct FatalIo {
  int err;              // the operating system's error number
  std::string context;  // what was being done, e.g. "write USERS.KT3"
};

// The error number a Status stands for: its errno when it has one, else one
// that fits its kind (NotFound: ENOENT, Busy: EACCES, AlreadyExists: EEXIST,
// anything else: EIO).
int FatalErrno(const Status& s);

// REQUIRES: !s.ok().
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

// Fills *console_line with the report ("Run-time error 28: write
// USERS.KT3 (No space left on device)") and returns the exit code: the error
// number clamped to 1..255.
int ReportFatal(const FatalIo& fatal, std::string* console_line);

}  // namespace kite::msgbase
