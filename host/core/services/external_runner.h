// The one way the board runs an outside program (doors, transfer protocols,
// archivers, service batch files). Provided by the doors subsystem; others
// ask for it with `s.Service<ExternalRunner>()`.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace kite::host {

class Session;

// What to run. Caller-supplied words (names, file names a caller typed) are
// always separate arguments and never become shell syntax.
struct ExternalCommand {
  // The program and its arguments, run without a shell when `shell` is empty.
  std::vector<std::string> argv;
  // The sysop's own command text when it needs the command interpreter (a
  // batch file, a pipe): run as `/bin/sh -c shell sh argv...`, so the words of
  // `argv` reach it as $1, $2, ... and are never spliced into it.
  std::string shell;
  // Log line for the caller log ("   door exited with code N" and the like).
  std::string what;
};

class ExternalRunner {
 public:
  virtual ~ExternalRunner() = default;
  // Writes the drop files, releases the caller's line, runs the program in
  // the board folder with the caller's connection as its standard input and
  // output (the terminal for a console caller), takes the line back and
  // restores the console. Returns the program's exit code (logged to the
  // caller log; non-zero is not success), or an error when it could not run.
  virtual Result<int> RunExternal(Session& s, const ExternalCommand& command) = 0;
};

}  // namespace kite::host
