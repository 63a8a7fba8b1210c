// The caller's terminal: its character set (found out at connect, or fixed by
// the caller in the preferences) and its screen height.
#pragma once

#include <cstdint>
#include <string_view>

namespace kite::host {

class Session;

// At connect, before the first screen: asks the caller's terminal whether it
// is UTF-8 and takes the page length from the screen height it reported.
void DetectTerminal(Session& s);

// After logon and after the preferences change: a caller's fixed choice wins
// over what was found out.
void ApplyTerminalSetting(Session& s);

// "Auto", "CP437" or "UTF-8" for a UserRecord::terminal_charset value.
std::string_view TerminalCharsetName(uint8_t setting);
// The next choice in the preferences' cycle Auto -> CP437 -> UTF-8 -> Auto.
uint8_t NextTerminalCharset(uint8_t setting);

}  // namespace kite::host
