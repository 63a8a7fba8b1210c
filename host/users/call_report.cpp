/*
 * Writes one line on standard error per call event, and nothing for a local session or when the
 * caller's address is unknown.
 */
#include "host/users/call_report.h"

#include <cstdio>
#include <cstdlib>

#include "host/core/session.h"

namespace kite::host {

std::string CallerAddress() {
  const char* address = std::getenv("KITE_CALLER_ADDRESS");
  return address != nullptr ? address : "";
}

void ReportCallEvent(Session& s, std::string_view event) {
  const std::string address = CallerAddress();
  if (address.empty() || s.local) return;
  // The length is passed along because a string_view need not end in a null.
  std::fprintf(stderr, "kite3: %.*s on node %d from %s\n", static_cast<int>(event.size()),
               event.data(), s.node, address.c_str());
  std::fflush(stderr);
}

}  // namespace kite::host
