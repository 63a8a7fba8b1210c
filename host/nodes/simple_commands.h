// The small caller commands beside the sysop page: logoff (1), menu help (2),
// the expert toggle (3), paging the sysop (4) and bulletins (5).
#pragma once

namespace kite::host {

class Session;
struct HostRegistry;

void Logoff(Session& session);        // 1
void MenuHelp(Session& session);      // 2
void ToggleExpert(Session& session);  // 3
void PageSysop(Session& session);     // 4
void Bulletins(Session& session);     // 5

// Sets commands 1 to 5 and the console's chat hot key.
void RegisterSimpleCommands(HostRegistry& registry);

}  // namespace kite::host
