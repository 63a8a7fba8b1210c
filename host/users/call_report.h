// The board's own log lines for the service log (journald), beside the caller
// log: one line per event on standard error, only when the front end started
// this node (it then names the caller's address in KITE_CALLER_ADDRESS and
// keeps our standard error).
#pragma once

#include <string>
#include <string_view>

namespace kite::host {

class Session;

// The caller's IP address as the front end gave it; empty when none did.
std::string CallerAddress();

// "kite3: <event> on node <n> from <address>" on standard error.
void ReportCallEvent(Session& s, std::string_view event);

}  // namespace kite::host
