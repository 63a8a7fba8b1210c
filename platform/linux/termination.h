// SIGTERM (and, for a caller's line, SIGINT) ends a call the way a lost
// carrier does: the board's exit procedures run, the user is saved and the node
// freed. The signal only sets a flag; the line (or the console of a local
// session) wrapped here then reports itself gone, which the watch in every
// wait for a key notices at once (poll() returns on the signal).
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/serial_line.h"

namespace kite::platform {

// A reader of our output that went away (a closed pipe, a log nobody reads any
// more) makes the write fail with EPIPE, which the writer handles, instead of
// killing the process halfway through a batch job or a call, before the exit
// procedures ran. Programs started from here get the default back.
void IgnoreBrokenPipes();

// Installs the handlers: SIGTERM always, SIGINT too when `interrupt_too`.
void InstallTerminationSignals(bool interrupt_too);
// True once one of them arrived.
bool TerminationRequested();
// For tests: as if the signal had arrived (or not).
void SetTerminationRequested(bool requested);

// `line` without carrier once termination is requested.
std::unique_ptr<SerialLine> EndOnTermination(std::unique_ptr<SerialLine> line);
// `console` absent once termination is requested.
std::unique_ptr<Console> EndOnTermination(std::unique_ptr<Console> console);

}  // namespace kite::platform
