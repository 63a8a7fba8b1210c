// Child processes of a long-running daemon: start a program with a connection as its standard input
// and output, signal it, collect its exit.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace kite::platform {

struct SpawnRequest {
  std::vector<std::string> argv;                         // argv[0] is a path (no PATH search)
  std::string cwd;                                       // empty: the daemon's own directory
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the daemon's own
  int line_fd = -1;    // becomes fds 0 and 1; -1 leaves them as they are
  int stderr_fd = -1;  // becomes fd 2; -1 leaves it as it is
  // Puts the child into a process group of its own, so that SignalChildGroup reaches whatever it
  // starts in turn, and a ^C at the daemon's terminal does not.
  bool own_process_group = true;
};

// Starts the child. A program that cannot be executed (missing, not executable) is reported here as
// an IOError with the errno of the failed exec, not as an exit. The child starts with no signals
// blocked and SIGPIPE at its default.
Result<int> SpawnChild(const SpawnRequest& request);

enum class ChildSignal { kTerminate, kKill };
// Signals the child's process group (or the child alone if it has none).
void SignalChildGroup(int pid, ChildSignal signal);

struct ChildExit {
  int pid = 0;
  bool signaled = false;  // killed by a signal: `code` is the signal number
  int code = 0;           // the exit code otherwise
};

// A pipe, both ends close-on-exec: {read end, write end}.
Result<std::pair<int, int>> MakePipe();

// Collects every child that has ended, without waiting.
std::vector<ChildExit> ReapChildren();
// Waits up to timeout_ms for one child (sleeping in poll on a pidfd); Busy on timeout.
Result<ChildExit> WaitChild(int pid, int timeout_ms);
// VmHWM of /proc/<pid>/status in KiB, 0 when it cannot be read (pid 0: this process).
long PeakMemoryKb(int pid);
// The process ids listed as children of `pid` in /proc (all of its threads).
std::vector<int> ChildPids(int pid);

}  // namespace kite::platform
