/*
 * Hands the command line to RunTelnetd together with a Linux file system, and makes its result the
 * exit code.
 */
#include <string>
#include <vector>

#include "frontend/telnetd_app.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/program_path.h"

int main(int argc, char** argv) {
  kite::platform::LinuxFileSystem fs;
  std::vector<std::string> args(argv + 1, argv + argc);
  return kite::frontend::RunTelnetd(kite::platform::ThisProgramPath(argv[0]), args, &fs);
}
