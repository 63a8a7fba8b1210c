// kite3: builds the Linux platform and runs one call or batch job.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/app/subsystems.h"
#include "host/core/startup.h"
#include "msgbase/config/control_file.h"
#include "msgbase/text/body_text.h"
#include "msgbase/util/fatal.h"
#include "platform/linux/line_factory.h"
#include "platform/linux/linux_console.h"
#include "msgbase/records/board_file_names.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/socket_console.h"
#include "platform/linux/termination.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A hang-up of the terminal or the line is seen by the carrier and console
  // watch, which end the call through the exit procedures; the default action
  // would end the process without them and leave the node marked in use.
  std::signal(SIGHUP, SIG_IGN);
  kite::platform::IgnoreBrokenPipes();
  try {
    // The node's control file is looked for first: in a folder that is not a
    // board the start stops on the normal screen and nothing is created.
    const long ctl_node = std::clamp<long>(kite::msgbase::TextToNumber(args.empty() ? "" : args[0]), 0, 255);
    const std::string ctl = kite::msgbase::ControlFileName(static_cast<int>(ctl_node));
    auto seam = kite::platform::LinuxPlatform::Open(
        {.password_hasher = true, .spell_checker = true, .board_files = {ctl}});
    if (!seam.ok() && seam.status().IsNotFound()) {
      std::fprintf(stderr, "Warning: Kite-3 control file (kite-%ld.ctl) is missing.\nTerminating program.\n", ctl_node);
      return 1;
    }
    if (!seam.ok()) return kite::platform::ReportStartFailure(seam.status());
    kite::platform::LinuxPlatform& lp = **seam;

    // Batch and console runs print to stdout; a caller's line may be on it.
    const bool local = args.size() > 1 && kite::host::IsLocalSwitch(args[1]);
    FILE* out = local ? stdout : stderr;
    kite::host::RunOptions options;
    // A call (not a batch job) ends on SIGTERM, and a caller's on SIGINT
    // too, the way it ends when the carrier drops: through the exit procedures.
    const std::string sw = args.size() > 1 ? args[1] : std::string();
    const bool console_call = sw == "/L" || sw == "/l" || sw == "/S" || sw == "/s";
    if (!local || console_call) kite::platform::InstallTerminationSignals(!local);
    options.open_line = [](int port) -> kite::Result<std::unique_ptr<kite::platform::SerialLine>> {
      auto line = kite::platform::OpenLineForPort(port);
      if (!line.ok()) return line.status();
      return kite::platform::EndOnTermination(std::move(line.value()));
    };
    // The speaker sounds through the console's terminal, so it comes with it.
    // A node whose caller's line has no terminal beside it (the telnet front
    // end's nodes) gets its console as a socket that kite-console attaches to.
    const int node = args.empty() ? 0 : std::atoi(args[0].c_str());
    options.open_console = [&](const kite::platform::SerialLine* line) {
      std::unique_ptr<kite::platform::Console> console = kite::platform::OpenConsole(line);
      if (line != nullptr && !console->present() && node >= 1 && node <= 255) {
        auto socket =
            kite::platform::SocketConsole::Open(kite::msgbase::ConsoleSocketName(node));
        if (socket.ok()) {
          console = std::move(socket.value());
        } else {
          std::fprintf(stderr, "console socket: %s\n", socket.status().ToString().c_str());
        }
      }
      lp.SpeakThrough(console.get());
      if (console_call) console = kite::platform::EndOnTermination(std::move(console));
      return console;
    };
    options.print = [out](std::string_view text) {
      std::fwrite(text.data(), 1, text.size(), out);
      std::fflush(out);
    };
    options.print_error = [](std::string_view text) {
      // Error lines carry names and paths from the board's files.
      const std::string shown =
          kite::msgbase::HarmlessText(text, true, kite::msgbase::ShownOn::kAnyTerminal);
      std::fwrite(shown.data(), 1, shown.size(), stderr);
    };
    options.register_subsystems = kite::host::RegisterBoardSubsystems;
    return kite::host::RunKite3(lp.platform(), std::move(args), options);
  } catch (const kite::msgbase::FatalIo& fatal) {
    std::string line;
    const int code = kite::msgbase::ReportFatal(fatal, &line);
    std::fprintf(stderr, "%s\n", line.c_str());
    return code;
  }
}
