// vxutil: builds the Linux platform and runs one verb.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/util/fatal.h"
#include "msgbase/util/strings.h"
#include "platform/dos_path.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_process_runner.h"
#include "platform/platform.h"
#include "util/vxutil.h"

int main(int argc, char** argv) {
  using namespace kite::platform;
  DriveMap drives;
  kite::Status s = LoadDriveMap("", &drives, [](const char* n) { return std::getenv(n); });
  if (!s.ok()) {
    std::string line;
    int code = kite::msgbase::ReportFatal(
        kite::msgbase::FatalIo{kite::msgbase::FatalErrno(s), s.message()}, &line);
    std::cout << line << '\n';
    return code;
  }
  LinuxFileSystem fs(drives);
  LinuxClock clock;
  LinuxProcessRunner runner;
  Platform p;
  p.fs = &fs;
  p.clock = &clock;
  p.runner = &runner;
  std::vector<std::string> args(argv + 1, argv + argc);
  // The tosser's panel wants the terminal; every other verb writes plain lines.
  std::unique_ptr<LinuxConsole> console;
  if (!args.empty() && kite::msgbase::UpperCase(args[0]) == "IMPORT") {
    console = std::make_unique<LinuxConsole>(0, 1);
    if (console->present()) p.console = console.get();
    console->Suspend();  // plain lines until the panel is drawn
  }
  int rc = kite::util::RunVxutil(p, args, std::cout, p.console != nullptr);
  console.reset();
  std::cout.flush();
  return rc;
}
