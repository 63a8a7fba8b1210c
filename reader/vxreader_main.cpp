// vxreader: builds the Linux platform and runs the reader in this terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/util/fatal.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/terminal_size.h"
#include "platform/linux/termination.h"
#include "reader/vxreader.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kite::platform::IgnoreBrokenPipes();
  // The reader's settings or the area list mark a board; elsewhere it stops
  // before the board key is made.
  auto seam = kite::platform::LinuxPlatform::Open(
      {.board_files = {"VXREADER.CTL", "AREAS.BBS"}});
  if (!seam.ok() && seam.status().IsNotFound()) {
    std::fprintf(stderr, "AREAS.BBS not present! Operation halted.\n");
    return 1;
  }
  if (!seam.ok()) return kite::platform::ReportStartFailure(seam.status());
  kite::platform::Platform& platform = (*seam)->platform();
  const bool batch = !args.empty() && (args[0] == "/R" || args[0] == "/r");
  // The renumbering pass needs no terminal and may run from a batch job.
  kite::platform::LinuxConsole console(batch ? -1 : 0, batch ? -1 : 1);
  platform.console = &console;

  kite::reader::ReaderRunOptions options;
  kite::platform::LinuxPlatform& linux_platform = **seam;
  options.open_hasher = [&linux_platform]() -> kite::Result<kite::platform::PasswordHasher*> {
    KITE_RETURN_IF_ERROR(linux_platform.OpenPasswordHasher());
    return linux_platform.platform().hasher;
  };
  options.rows = kite::platform::TerminalRows(1);
  options.terminal_rows = [] { return kite::platform::TerminalRows(1); };
  options.print_error = [&console](std::string_view line) {
    console.Suspend();  // off the alternate screen, so that the line stays
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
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
