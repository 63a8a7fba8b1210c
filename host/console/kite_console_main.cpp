// kite-console: the sysop's window on a node's console.
//
//   kite-console [-d <board folder>] [<node>]
//
// With a node number it attaches at once; without, it shows the nodes with
// their callers and what they do, and attaches to the one the sysop picks.
// Ctrl-] detaches; the call goes on.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/console/node_list.h"
#include "msgbase/records/board_file_names.h"
#include "platform/dos_path.h"
#include "platform/linux/console_client.h"
#include "platform/linux/linux_file_system.h"

namespace {

// Bounds only the list on screen; a node from 51 to 255 can still be typed at the prompt or given
// as an argument.
constexpr int kListedNodes = 50;
constexpr int kRefreshMs = 2000;

// Status 2 marks a bad command line, as against 1 for a failure while running.
int Usage() {
  std::fprintf(stderr, "usage: kite-console [-d <board folder>] [<node>]\n");
  return 2;
}

// Talks over standard input and output (0 and 1) and comes back only when the console session has
// ended or could not start.
int Attach(int node) {
  const std::string path = kite::msgbase::ConsoleSocketName(node);
  kite::Status s = kite::platform::AttachConsole(path, 0, 1);
  if (!s.ok()) {
    std::fprintf(stderr, "kite-console: node %d: %s\n", node, s.ToString().c_str());
    return 1;
  }
  std::printf("Detached from node %d.\n", node);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string folder = ".";
  int node = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    // A -d with no folder after it fails this test and the digits test below, and so ends in the
    // usage text.
    if (args[i] == "-d" && i + 1 < args.size()) {
      folder = args[++i];
    } else if (!args[i].empty() && args[i].find_first_not_of("0123456789") == std::string::npos) {
      node = std::atoi(args[i].c_str());
      // Refusing 0 here leaves node == 0 free to mean that no node was given.
      if (node < 1 || node > 255) return Usage();
    } else {
      return Usage();
    }
  }
  // Must come before the drive map is loaded and the board's files are looked up, since both use
  // names relative to the board folder.
  if (kite::Status s = kite::platform::ChangeToFolder(folder); !s.ok()) {
    std::fprintf(stderr, "kite-console: %s\n", s.ToString().c_str());
    return 1;
  }
  if (node != 0) return Attach(node);

  kite::platform::DriveMap drives;
  if (kite::Status s = kite::platform::LoadDriveMap(".", &drives); !s.ok()) {
    std::fprintf(stderr, "DRIVES.CFG: %s\n", s.ToString().c_str());
    return 1;
  }
  kite::platform::LinuxFileSystem fs(drives);
  for (;;) {
    const auto nodes = kite::host::console::ListNodes(fs, kListedNodes, [](int n) {
      return kite::platform::ConsoleListening(kite::msgbase::ConsoleSocketName(n));
    });
    const std::string screen = kite::host::console::NodeListScreen(nodes);
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
    bool eof = false;
    auto line = kite::platform::ReadLineWithin(0, kRefreshMs, &eof);
    if (eof) return 0;
    // No line came within kRefreshMs, so the list is built and drawn again.
    if (!line) continue;
    if (*line == "q" || *line == "Q") return 0;
    if (line->empty()) continue;
    // Text that does not start with a number gives 0 and is turned down by the range check.
    const int wanted = std::atoi(line->c_str());
    if (wanted < 1 || wanted > 255) {
      std::printf("\r\nNo such node: %s\r\n", line->c_str());
      continue;
    }
    // The result is dropped on purpose of the loop: after a detach or a failed attach the sysop
    // returns to the list.
    Attach(wanted);
  }
}
