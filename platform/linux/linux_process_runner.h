// Running outside programs with fork and exec.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace kite::platform {

class LinuxProcessRunner : public ProcessRunner {
 public:
  // RunShell uses `$COMSPEC -c <line>` when COMSPEC names an executable program
  // (a DOS value such as `C:\COMMAND.COM` does not), else `/bin/sh -c <line>`.
  Result<int> RunShell(std::string_view command_line, const RunOptions& options) override;
  // NotFound when argv[0] cannot be found or run; InvalidArgument for an empty argv.
  Result<int> RunArgv(const std::vector<std::string>& argv, const RunOptions& options) override;

  // The argv RunShell would run for `command_line`.
  static std::vector<std::string> ShellArgv(std::string_view command_line);
};

}  // namespace kite::platform
