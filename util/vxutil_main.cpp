// vxutil: builds the Linux platform and runs one verb.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "msgbase/util/fatal.h"
#include "platform/dos_path.h"
#include "platform/linux/linux_clock.h"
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
  int rc = kite::util::RunVxutil(p, args, std::cout, /*terminal=*/false);
  std::cout.flush();
  return rc;
}
