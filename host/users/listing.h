// What the user and ranking screens share: a walk over the user file.
#pragma once

#include <cstdint>
#include <functional>

#include "msgbase/records/user_record.h"

namespace kite::host {

class Session;

// Calls `visit` for records 1 to the last, in order, until it returns false.
// A record that cannot be read ends the call (run-time error).
void ForEachUser(Session& s, const std::function<bool(uint32_t, const msgbase::UserRecord&)>& visit);

}  // namespace kite::host
