/*
 * Runs an outside program on behalf of a session: it builds the argv, writes the drop files, lends
 * the child the caller's line or the console's terminal, and takes everything back afterwards. The
 * checks that can refuse the run come before the screen or the port is touched, so an early return
 * has nothing to undo. From there on the steps go in pairs around the run: screen saved and
 * restored, port released and reacquired, console suspended and resumed.
 */
#include "host/nodes/external_program.h"

#include <string>

#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/nodes/drop_files.h"
#include "platform/process_runner.h"
#include "platform/serial_line.h"

namespace kite::host {

std::vector<std::string> ProcessArgv(const ExternalCommand& command) {
  if (command.shell.empty()) return command.argv;
  // The last fixed word becomes $0, which puts the first word of `command.argv` in $1: with argv
  // {"7"} the shell text sees $1 as 7.
  std::vector<std::string> argv = {"/bin/sh", "-c", command.shell, "sh"};
  argv.insert(argv.end(), command.argv.begin(), command.argv.end());
  return argv;
}

Result<int> BoardExternalRunner::RunExternal(Session& s, const ExternalCommand& command) {
  const std::string what = command.what.empty() ? "program" : command.what;
  const std::vector<std::string> argv = ProcessArgv(command);
  if (argv.empty() || argv[0].empty()) {
    s.Log("   " + what + " not run: no command");
    return Status::InvalidArgument("no command for " + what);
  }
  platform::ProcessRunner* runner = s.platform().runner;
  if (runner == nullptr) {
    s.Log("   " + what + " not run: this board cannot start programs");
    return Status::NotSupported("no program runner");
  }
  if (Status dropped = WriteDropFiles(s); !dropped.ok()) {
    s.Log("   " + what + " not run: drop file: " + dropped.ToString());
    return dropped;
  }

  SessionIo& io = s.io();
  const auto saved = io.screen().Save();
  platform::RunOptions options;
  options.env = {{"KITE_NODE", std::to_string(s.node)},
                 {"KITE_NODE_DIR", s.fs().RealPath(NodeDropFolder(s.node))}};
  const bool on_console = io.local();
  if (on_console) {
    options.stdio = platform::ChildStdio::kTerminal;
  } else {
    options.stdio = platform::ChildStdio::kCallerLine;
    // -1 stands for a session without a line.
    options.caller_fd = io.line() != nullptr ? io.line()->fd() : -1;
  }
  io.ShowConsole();
  io.ReleasePort();
  if (on_console) io.SuspendConsole();
  Result<int> code = runner->RunArgv(argv, options);
  if (on_console) io.ResumeConsole();
  if (code.ok()) {
    s.Log("   " + what + " exited with code " + std::to_string(*code));
  } else {
    s.Log("   " + what + " could not run: " + code.status().ToString());
  }
  // A program that could not start comes through here as well, since its error was only logged
  // above.
  io.screen().Restore(saved);
  io.ReacquirePort();
  io.ShowConsole();
  return code;
}

}  // namespace kite::host
