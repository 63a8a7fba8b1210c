/*
 * Starts, signals and collects child processes, and reads facts about them from /proc. SpawnChild
 * prepares all memory before fork, and the child reports a failed start through a pipe, so the
 * caller learns of it at once. An exit status can be collected only once: a child taken by
 * ReapChildren is no longer there for WaitChild.
 */
#include "platform/linux/daemon_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kite::platform {
namespace {

// The code is a signal number when signaled is set and an exit code otherwise, so 9 alone does not
// tell a kill from exit(9).
ChildExit FromWaitStatus(int pid, int status) {
  ChildExit e;
  e.pid = pid;
  if (WIFSIGNALED(status)) {
    e.signaled = true;
    e.code = WTERMSIG(status);
  } else {
    e.code = WEXITSTATUS(status);
  }
  return e;
}

// Only async-signal-safe calls from here on: the daemon may have other state (a logger, allocators)
// in any condition at fork time.
[[noreturn]] void RunChild(const SpawnRequest& r, char* const* argv, char* const* envp,
                           int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  // The blocked-signal mask survives exec; without this reset the new program would inherit the
  // daemon's blocked SIGTERM and never be stopped by it.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored signals stay ignored across exec; the child must get the usual ones.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  if (r.own_process_group) setpgid(0, 0);
  if (r.line_fd >= 0) {
    int src = r.line_fd;
    // dup2 onto itself would keep close-on-exec; move a low descriptor out of the way.
    if (src < 2) src = fcntl(src, F_DUPFD_CLOEXEC, 3);
    if (src < 0 || dup2(src, 0) < 0 || dup2(src, 1) < 0) {
      // Saved first, since write may change errno.
      int err = errno;
      (void)!write(report_fd, &err, sizeof err);
      _exit(127);
    }
  }
  if (r.stderr_fd >= 0 && dup2(r.stderr_fd, 2) < 0) {
    int err = errno;
    (void)!write(report_fd, &err, sizeof err);
    _exit(127);
  }
  if (!r.cwd.empty() && chdir(r.cwd.c_str()) != 0) {
    int err = errno;
    (void)!write(report_fd, &err, sizeof err);
    _exit(127);
  }
  execve(argv[0], argv, envp);
  // Reached only when execve failed; on success the new program has replaced this code.
  int err = errno;
  (void)!write(report_fd, &err, sizeof err);
  _exit(127);
}

}  // namespace

Result<int> SpawnChild(const SpawnRequest& request) {
  if (request.argv.empty()) return Status::InvalidArgument("empty command");
  // Everything the child needs is built before fork.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [k, v] : request.env) {
      // The name must be followed directly by the equals sign: an override of PATH drops PATH=/bin
      // but keeps PATHEXT=x.
      if (entry.size() > k.size() && entry.substr(0, k.size()) == k && entry[k.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (const auto& [k, v] : request.env) env_strings.push_back(k + "=" + v);
  std::vector<char*> argv;
  for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Pointers are taken only once the list is complete, because adding strings could move the
  // earlier ones.
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int report[2];
  // Close-on-exec makes the pipe tell the outcome: a successful exec closes the child's end and
  // the parent reads 0 bytes, while a failure delivers an errno value.
  if (pipe2(report, O_CLOEXEC) != 0) return Status::IOError("pipe", errno);
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    return Status::IOError("fork", err);
  }
  if (pid == 0) RunChild(request, argv.data(), envp.data(), report[1]);
  // The parent's copy of the write end must go first, or the read below would never see the end of
  // the pipe.
  close(report[1]);
  if (request.own_process_group) setpgid(pid, pid);  // both sides, against the race
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    int status = 0;
    // Collects the failed child here, so it neither stays a zombie nor turns up later in
    // ReapChildren.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Status::IOError("cannot start " + request.argv[0], child_errno);
  }
  return static_cast<int>(pid);
}

void SignalChildGroup(int pid, ChildSignal signal) {
  // kill gives 0 and negative numbers a wider meaning, such as the caller's own group, so they
  // must not get through.
  if (pid <= 0) return;
  int sig = signal == ChildSignal::kKill ? SIGKILL : SIGTERM;
  // Falls back to the single process when no group has that number, as for a child started without
  // its own group.
  if (kill(-pid, sig) != 0) kill(pid, sig);
}

Result<std::pair<int, int>> MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Status::IOError("pipe", errno);
  return std::pair<int, int>(fds[0], fds[1]);
}

std::vector<ChildExit> ReapChildren() {
  std::vector<ChildExit> out;
  for (;;) {
    int status = 0;
    // Gives 0 while the remaining children still run and -1 when there are none; both end the
    // loop.
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid <= 0) break;
    out.push_back(FromWaitStatus(pid, status));
  }
  return out;
}

Result<ChildExit> WaitChild(int pid, int timeout_ms) {
  int status = 0;
  pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == pid) return FromWaitStatus(pid, status);
  if (got < 0) return Status::IOError("waitpid", errno);
  // A pidfd becomes readable when the process ends, which lets poll wait for one child with a time
  // limit.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return Status::IOError("pidfd_open", errno);
  pollfd p{pidfd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  close(pidfd);
  // Poll only tells that the child ended; this call collects its status. After a timeout it finds
  // nothing and the answer is Busy.
  got = waitpid(pid, &status, WNOHANG);
  if (got == pid) return FromWaitStatus(pid, status);
  return Status::Busy("child still running");
}

long PeakMemoryKb(int pid) {
  std::ifstream in(pid == 0 ? std::string("/proc/self/status")
                            : "/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The field is in kB and strtol skips the padding, so "VmHWM:    5120 kB" gives 5120. A status
    // without this line gives 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

std::vector<int> ChildPids(int pid) {
  std::vector<int> out;
  std::error_code ec;
  std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
  // The kernel lists children by the thread that made them, so every thread's list is read. If the
  // directory cannot be opened, the error code leaves the result empty instead of throwing.
  for (const auto& task : std::filesystem::directory_iterator(task_dir, ec)) {
    std::ifstream in(task.path() / "children");
    int child;
    while (in >> child) out.push_back(child);
  }
  return out;
}

}  // namespace kite::platform
