// kite3's start-up, command line and exit: one process serves one call (or
// one batch job) on one node and then ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/session.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/serial_line.h"
#include "platform/status.h"

namespace kite::host {

struct RunOptions {
  // Opens the caller's line for a 1-based port number. When empty, the
  // platform's own line is used (tests hand a ScriptedLine in).
  std::function<Result<std::unique_ptr<platform::SerialLine>>(int port)> open_line;
  // Opens the sysop's console for a run whose caller's line is `line` (null:
  // local). When empty, the platform's own console is used.
  std::function<std::unique_ptr<platform::Console>(const platform::SerialLine* line)> open_console;
  // Registers the command subsystems; core's own commands are registered first.
  std::function<void(HostRegistry&)> register_subsystems;
  // Where console text goes when there is no console to show it (batch jobs
  // and start-up failures under a script); kite3_main passes stdout.
  std::function<void(std::string_view)> print;
  // Where a refusal of the command line goes (a switch nothing serves);
  // kite3_main passes stderr. When empty, `print` is used.
  std::function<void(std::string_view)> print_error;
};

// Runs kite3 with the command-line parameters (args[0] is the node; the
// program name is not included). Returns the exit code: 0 for every end of a
// call or job, 1 when the control file is missing or the caller's line cannot
// be opened, the error number after a fatal input/output error.
int RunKite3(platform::Platform& platform, std::vector<std::string> args);
int RunKite3(platform::Platform& platform, std::vector<std::string> args,
             const RunOptions& options);

// True for the switches of parameter 2 (either case for all of them): the run
// is local and touches no line.
bool IsLocalSwitch(std::string_view parameter);

// The built-in help of "/HELP", line by line (empty strings are the empty
// lines; the pause comes after the line kHelpPauseAfter).
const std::vector<std::string>& HelpLines();
inline constexpr size_t kHelpPauseAfter = 19;

// Once the user is known (logon, resume or fast logon): picks the access row,
// starts the logon timer (from the resume file's time for a resumed session),
// switches on the time watch and marks the node record in use.
void StartUserSession(Session& s);

// Around an outside program and for door exits.
void ReleasePort(Session& s);
void ReacquirePort(Session& s);
Status WriteResumeFile(Session& s, uint16_t user_number);

// The post ratio test of the logon sequence: true when it fails.
bool PostRatioBelowPostGen(const Session& s);

// Core's own commands (10, 11, 13, 14, 16, 18, 19, 36, 37, 195 and the menu
// switches 501..600), the /U batch switch and the board's logon sequence.
void RegisterCoreCommands(HostRegistry& registry);

// Parts of RegisterCoreCommands.
void RegisterBoardLogonSequence(HostRegistry& r);
void RegisterUserMaintenanceSwitch(HostRegistry& r);

// The answer to a batch switch nothing serves (the run then exits 1).
std::string SwitchNotAvailableText(std::string_view upper_switch);

}  // namespace kite::host
