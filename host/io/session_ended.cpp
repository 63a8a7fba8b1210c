/*
 * Maps each EndReason to a short fixed English phrase; a value outside the listed ones falls
 * through the switch to "?", and the returned views point at string literals.
 */
#include "host/io/session_ended.h"

namespace kite::host {

std::string_view EndReasonName(EndReason reason) {
  switch (reason) {
    case EndReason::kCarrierLost:
      return "carrier lost";
    case EndReason::kIdle:
      return "sleep disconnect";
    case EndReason::kTimeExhausted:
      return "time limit exceeded";
    case EndReason::kSysopKill:
      return "dumped by sysop";
    case EndReason::kSysopSleep:
      return "sleep-disconnected by sysop";
    case EndReason::kLineLost:
      return "line lost";
    case EndReason::kLogoff:
      return "logoff";
  }
  return "?";
}

}  // namespace kite::host
