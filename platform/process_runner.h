// Running outside programs, the stand-in for COMSPEC "/C ".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace kite::platform {

enum class ChildStdio {
  kNull,        // stdin from /dev/null, stdout/stderr inherited (batch jobs, archivers)
  kTerminal,    // inherit the program's own terminal (a sysop shell at the console)
  kCallerLine,  // the caller's connection as stdin/stdout (doors, transfer protocols)
};

struct RunOptions {
  std::string cwd;                                       // empty: the current directory
  std::vector<std::pair<std::string, std::string>> env;  // added to the environment
  ChildStdio stdio = ChildStdio::kNull;
  int caller_fd = -1;  // with kCallerLine: the descriptor of the caller's connection
  // With kNull: a real file (RealPath) to read as stdin instead of /dev/null.
  std::string stdin_path;
  // With kNull: the child's stdout goes to /dev/null (its stderr stays), for a
  // program whose chatter must not mix into ours (an archiver's file list).
  bool discard_stdout = false;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `command_line` through `$COMSPEC -c` when COMSPEC is the absolute path of
  // an executable, else `/bin/sh -c`. Only for command lines the sysop wrote (batch
  // files, door commands): outside text must never be pasted into one. Returns the
  // child's exit status (128 + signal when killed).
  virtual Result<int> RunShell(std::string_view command_line, const RunOptions& options) = 0;
  // Runs argv[0] (searched in PATH) with these arguments and no shell. Use this
  // wherever a caller's input or a name from a packet or upload is an argument.
  virtual Result<int> RunArgv(const std::vector<std::string>& argv, const RunOptions& options) = 0;
};

}  // namespace kite::platform
