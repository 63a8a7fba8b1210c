// Small pieces the user and ranking screens share: coloured text and a walk
// over the user file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "msgbase/records/user_record.h"

namespace kite::host {

class Session;
class SessionIo;

// Text in a colour; the colour before is restored.
void Colored(SessionIo& io, int color, std::string_view text);
void ColoredLine(SessionIo& io, int color, std::string_view text);

// Calls `visit` for records 1 to the last, in order, until it returns false.
// A record that cannot be read ends the call (run-time error).
void ForEachUser(Session& s, const std::function<bool(uint32_t, const msgbase::UserRecord&)>& visit);

}  // namespace kite::host
