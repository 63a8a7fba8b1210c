// Printing through the system's print spooler: each job is spooled to a work
// file and handed as standard input to a print command.
#pragma once

#include <string>
#include <string_view>

#include "platform/printer.h"
#include "platform/process_runner.h"

namespace kite::platform {

class LinuxPrinter : public Printer {
 public:
  // `command` is a shell command line that prints its standard input; when
  // empty, $KITE_PRINT_COMMAND, else "lpr". Work files go to `spool_dir` (a
  // real directory; empty: the temporary directory).
  LinuxPrinter(ProcessRunner& runner, std::string spool_dir = "", std::string command = "");

  Status Print(std::string_view text) override;

  const std::string& command() const { return command_; }

 private:
  ProcessRunner& runner_;
  std::string spool_dir_;
  std::string command_;
};

}  // namespace kite::platform
