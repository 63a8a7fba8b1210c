// vxreader: builds the Linux platform and runs the reader in this terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_input_waiter.h"
#include "platform/linux/linux_process_runner.h"
#include "platform/linux/sodium_password_hasher.h"
#include "platform/linux/terminal_size.h"
#include "platform/platform.h"
#include "reader/vxreader.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kite::platform::DriveMap drives;
  kite::Status s = kite::platform::LoadDriveMap(".", &drives);
  if (!s.ok()) {
    std::fprintf(stderr, "DRIVES.CFG: %s\n", s.ToString().c_str());
    return 1;
  }
  auto hasher = kite::platform::SodiumPasswordHasher::Open(kite::platform::kBoardSecretFile);
  if (!hasher.ok()) {
    std::fprintf(stderr, "%s: %s\n", kite::platform::kBoardSecretFile,
                 hasher.status().ToString().c_str());
    return hasher.status().err() != 0 ? hasher.status().err() : 1;
  }
  kite::platform::LinuxFileSystem fs(drives);
  kite::platform::LinuxClock clock;
  kite::platform::LinuxProcessRunner runner;
  kite::platform::LinuxInputWaiter waiter(&clock);
  const bool batch = !args.empty() && (args[0] == "/R" || args[0] == "/r");
  // The renumbering pass needs no terminal and may run from a batch job.
  kite::platform::LinuxConsole console(batch ? -1 : 0, batch ? -1 : 1);
  kite::platform::Platform platform;
  platform.fs = &fs;
  platform.clock = &clock;
  platform.runner = &runner;
  platform.waiter = &waiter;
  platform.console = &console;

  kite::reader::ReaderRunOptions options;
  options.hasher = hasher->get();
  options.rows = kite::platform::TerminalRows(1);
  options.terminal_rows = [] { return kite::platform::TerminalRows(1); };
  if (!batch && !console.present()) {
    std::fprintf(stderr, "vxreader needs a terminal (or /R).\n");
    return 1;
  }
  return kite::reader::RunVxreader(platform, args, options);
}
