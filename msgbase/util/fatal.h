// The run-time error report, one form for all three programs.
//
// The shared libraries (everything under msgbase/) return a Status and never
// throw. A program that meets a failure it cannot go on from ends with the
// report: kite3 throws FatalIo (host/io/fatal.h: ThrowFatal) and catches it
// once in main, after its exit procedures ran; vxutil turns the verb's Status
// into the same report.
//
//   } catch (const kite::msgbase::FatalIo& fatal) {
//     std::string line;
//     int code = kite::msgbase::ReportFatal(fatal, &line);
//     ShowOnConsole(line);
//     return code;
//   }
#pragma once

#include <string>

#include "platform/status.h"

namespace kite::msgbase {

// What stops a program: thrown by host code only, never by the libraries.
struct FatalIo {
  int err;              // the operating system's error number
  std::string context;  // what was being done, e.g. "write USERS.KT3"
};

// The error number a Status stands for: its errno when it has one, else one
// that fits its kind (NotFound: ENOENT, Busy: EACCES, AlreadyExists: EEXIST,
// anything else: EIO).
int FatalErrno(const Status& s);

// Fills *console_line with the report ("Run-time error 28: write
// USERS.KT3 (No space left on device)") and returns the exit code: the error
// number clamped to 1..255.
int ReportFatal(const FatalIo& fatal, std::string* console_line);

}  // namespace kite::msgbase
