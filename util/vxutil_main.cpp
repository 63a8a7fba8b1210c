// vxutil: builds the Linux platform and runs one verb.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/util/strings.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/termination.h"
#include "util/vxutil.h"

int main(int argc, char** argv) {
  using namespace kite::platform;
  IgnoreBrokenPipes();
  auto seam = LinuxPlatform::Open({});
  if (!seam.ok()) return ReportStartFailure(seam.status());
  Platform& p = (*seam)->platform();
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
