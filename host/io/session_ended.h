// The end of a call from deep inside the session: thrown by the I/O layer (and
// by commands that end the call), caught once by the session loop, which runs
// the exit procedures.
#pragma once

#include <string_view>

namespace kite::host {

enum class EndReason {
  kCarrierLost,    // the caller hung up, or stopped taking output
  kIdle,           // sleep disconnect after the idle warnings
  kTimeExhausted,  // MinutesLeft() reached 0
  kSysopKill,      // Alt-K at the console
  kSysopSleep,     // Alt-G at the console
  kLineLost,       // the line could not be taken back after an outside program
  kLogoff,         // the caller left (raised by the command layer)
};

struct SessionEnded {
  EndReason reason;
};

std::string_view EndReasonName(EndReason reason);

}  // namespace kite::host
