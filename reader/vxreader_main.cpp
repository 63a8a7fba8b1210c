// vxreader: builds the Linux platform and runs the reader in this terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/util/fatal.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/terminal_size.h"
#include "reader/vxreader.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto seam = kite::platform::LinuxPlatform::Open({.password_hasher = true});
  if (!seam.ok()) return kite::platform::ReportStartFailure(seam.status());
  kite::platform::Platform& platform = (*seam)->platform();
  const bool batch = !args.empty() && (args[0] == "/R" || args[0] == "/r");
  // The renumbering pass needs no terminal and may run from a batch job.
  kite::platform::LinuxConsole console(batch ? -1 : 0, batch ? -1 : 1);
  platform.console = &console;

  kite::reader::ReaderRunOptions options;
  options.hasher = platform.hasher;
  options.rows = kite::platform::TerminalRows(1);
  options.terminal_rows = [] { return kite::platform::TerminalRows(1); };
  if (!batch && !console.present()) {
    std::fprintf(stderr, "vxreader needs a terminal (or /R).\n");
    return 1;
  }
  try {
    return kite::reader::RunVxreader(platform, args, options);
  } catch (const kite::msgbase::FatalIo& fatal) {
    console.Suspend();  // the report goes to the terminal in its own mode
    std::string line;
    const int code = kite::msgbase::ReportFatal(fatal, &line);
    std::fprintf(stderr, "%s\n", line.c_str());
    return code;
  }
}
