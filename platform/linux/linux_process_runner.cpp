/*
 * Runs a program and waits for it, telling a program that could not be started from one that ran
 * and failed. RunShell wraps its line in a shell's argv and goes through RunArgv. RunArgv checks
 * its input, prepares argv and environment, forks, and then listens on a close-on-exec pipe: a
 * message on it means the child failed before exec, end of file means exec took place. Only then
 * is the child reaped and its status turned into an int.
 */
#include "platform/linux/linux_process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace kite::platform {
namespace {

// What the child was doing when it failed, reported to the parent with errno.
enum ChildStage : int { kStageChdir = 1, kStageStdio, kStageExec };

// Reports the failing call's errno to the parent and ends the child. Only
// async-signal-safe calls are made between fork and exec.
[[noreturn]] void ChildFail(int report_fd, int stage) {
  int msg[2] = {stage, errno};
  ssize_t ignored = write(report_fd, msg, sizeof msg);
  (void)ignored;
  _exit(127);
}

// For a chdir, an open or an exec, ENOENT means that something named by the caller does not exist;
// other errors keep their errno.
Status FromChildErrno(const std::string& what, int err) {
  return err == ENOENT ? Status::NotFound(what) : Status::IOError(what, err);
}

}  // namespace

std::vector<std::string> LinuxProcessRunner::ShellArgv(std::string_view command_line) {
  const char* comspec = std::getenv("COMSPEC");
  std::string shell = "/bin/sh";
  // The leading slash is tested first, so a DOS path or an empty value never reaches access().
  if (comspec != nullptr && comspec[0] == '/' && access(comspec, X_OK) == 0) shell = comspec;
  return {shell, "-c", std::string(command_line)};
}

Result<int> LinuxProcessRunner::RunShell(std::string_view command_line, const RunOptions& options) {
  return RunArgv(ShellArgv(command_line), options);
}

Result<int> LinuxProcessRunner::RunArgv(const std::vector<std::string>& argv,
                                        const RunOptions& options) {
  if (argv.empty() || argv[0].empty()) return Status::InvalidArgument("empty command");
  // exec would stop each string at a NUL and run something else than asked.
  auto has_nul = [](std::string_view v) { return v.find('\0') != std::string_view::npos; };
  bool nul = has_nul(options.cwd) || has_nul(options.stdin_path);
  for (const std::string& a : argv) nul = nul || has_nul(a);
  for (const auto& [key, value] : options.env) nul = nul || has_nul(key) || has_nul(value);
  if (nul) return Status::InvalidArgument("NUL in the command of " + argv[0].substr(0, 40));
  if (options.stdio == ChildStdio::kCallerLine && options.caller_fd < 0) {
    return Status::InvalidArgument("no caller line for " + argv[0]);
  }

  // Everything the child needs is built before the fork.
  std::vector<char*> args;
  // These pointers borrow from argv, which must stay unchanged until the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::map<std::string, std::string> env_map;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    // Splitting at the first '=' keeps any later one in the value: A=b=c gives key A and value
    // b=c.
    env_map[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  // The caller's entries go in last, so they replace inherited ones of the same name and no name
  // appears twice.
  for (const auto& [key, value] : options.env) env_map[key] = value;
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : env_map) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete, because growing the vector could move
  // its strings.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const char* stdin_path = options.stdin_path.empty() ? nullptr : options.stdin_path.c_str();

  int report[2];
  // Close-on-exec makes the pipe work as a signal: a successful exec closes the child's write end
  // without a word.
  if (pipe2(report, O_CLOEXEC) != 0) return Status::IOError("pipe for " + argv[0], errno);

  // Like system(): while a child shares the terminal, the keyboard's interrupt
  // and quit keys are for the child, not for the board waiting on it.
  const bool shares_terminal = options.stdio == ChildStdio::kTerminal;
  struct sigaction ignore = {}, old_int = {}, old_quit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Done before the fork, so that no key press can hit the parent between the child's start and
  // the change.
  if (shares_terminal) {
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
  }
  auto restore_signals = [&] {
    if (shares_terminal) {
      sigaction(SIGINT, &old_int, nullptr);
      sigaction(SIGQUIT, &old_quit, nullptr);
    }
  };

  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    restore_signals();
    return Status::IOError("fork for " + argv[0], err);
  }
  if (pid == 0) {
    // The board may ignore SIGPIPE or block signals; the child starts clean.
    signal(SIGPIPE, SIG_DFL);
    // An ignored signal stays ignored across exec, so without these resets the child would inherit
    // the SIG_IGN set above.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (cwd != nullptr && chdir(cwd) != 0) ChildFail(report[1], kStageChdir);
    switch (options.stdio) {
      case ChildStdio::kNull: {
        // Opened after the chdir, so a relative stdin_path is looked up in options.cwd.
        int null_fd = open(stdin_path != nullptr ? stdin_path : "/dev/null", O_RDONLY);
        if (null_fd < 0 || dup2(null_fd, 0) < 0) ChildFail(report[1], kStageStdio);
        // When the parent had descriptor 0 closed, open itself returns 0; closing it then would
        // take away the child's input.
        if (null_fd != 0) close(null_fd);
        if (options.discard_stdout) {
          int out_fd = open("/dev/null", O_WRONLY);
          if (out_fd < 0 || dup2(out_fd, 1) < 0) ChildFail(report[1], kStageStdio);
          if (out_fd != 1) close(out_fd);
        }
        break;
      }
      case ChildStdio::kTerminal:
        break;
      case ChildStdio::kCallerLine:
        if (dup2(options.caller_fd, 0) < 0 || dup2(options.caller_fd, 1) < 0) {
          ChildFail(report[1], kStageStdio);
        }
        // dup2 has made the copies the child uses; the original goes, unless it is itself one of
        // the standard three.
        if (options.caller_fd > 2) close(options.caller_fd);
        break;
    }
    // The search uses this process's PATH; a PATH in options.env is only passed on to the program.
    // execvpe returns only on failure.
    execvpe(args[0], args.data(), envp.data());
    ChildFail(report[1], kStageExec);
  }

  // The parent's write end must go first, or the read below would never see end of file.
  close(report[1]);
  int child_msg[2] = {0, 0};
  ssize_t n;
  do {
    n = read(report[0], child_msg, sizeof child_msg);
  } while (n < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  // Reaped even when the child reported a failure, so that no zombie stays behind.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      int err = errno;
      restore_signals();
      return Status::IOError("wait for " + argv[0], err);
    }
  }
  restore_signals();
  // A full message means the program never ran, so the child's exit status of 127 is passed over
  // for the reported errno.
  if (n == static_cast<ssize_t>(sizeof child_msg)) {
    const int err = child_msg[1];
    switch (child_msg[0]) {
      case kStageChdir:
        return FromChildErrno("change to directory " + options.cwd + " for " + argv[0], err);
      case kStageStdio:
        return FromChildErrno("standard input of " + argv[0] +
                                  (options.stdin_path.empty() ? "" : " from " + options.stdin_path),
                              err);
      default:
        return FromChildErrno("program " + argv[0], err);
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a child ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return Status::IOError("wait for " + argv[0], ECHILD);
}

}  // namespace kite::platform
