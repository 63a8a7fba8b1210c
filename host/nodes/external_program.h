// The board's one runner of outside programs, provided to every subsystem as
// the ExternalRunner service.
#pragma once

#include "host/core/services/external_runner.h"

namespace kite::host {

class BoardExternalRunner : public ExternalRunner {
 public:
  // Drop files first (an error there runs nothing), then the line released,
  // the console's terminal lent to a console caller, the program run in the
  // board folder and everything taken back. The exit code goes to the caller
  // log as "   <what> exited with code N". Ends the call (SessionEnded) when
  // the line cannot be taken back.
  Result<int> RunExternal(Session& s, const ExternalCommand& command) override;
};

// The argv the process runner is given: `command.argv` as it stands, or for
// a command that needs the interpreter `/bin/sh -c <shell> sh <argv...>`, so
// the words of argv are $1, $2, ... and never part of the command text.
std::vector<std::string> ProcessArgv(const ExternalCommand& command);

}  // namespace kite::host
