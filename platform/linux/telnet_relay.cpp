/*
 * Starts a program on a pair of pipes and carries bytes between those pipes and a network
 * connection in one poll() loop. Input from the network is decoded into to_prog and written to the
 * child; the child's output is encoded into to_net and written to the network. A third pipe tells
 * the parent whether exec worked before the loop begins. The child is reaped on both outcomes, and
 * its wait status becomes the result.
 */
#include "platform/linux/telnet_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/telnet_binary.h"

namespace kite::platform {

namespace {

// Reads without blocking: recv(MSG_DONTWAIT) on a socket so that the shared
// socket's own flags stay as the board set them, read() elsewhere (a poll
// said it is readable).
ssize_t ReadSome(int fd, char* buf, size_t n) {
  ssize_t got = recv(fd, buf, n, MSG_DONTWAIT);
  if (got < 0 && errno == ENOTSOCK) got = read(fd, buf, n);
  return got;
}

// MSG_NOSIGNAL turns a vanished peer into an EPIPE error. The count returned may be less than n,
// so the caller keeps the rest queued.
ssize_t WriteSome(int fd, const char* buf, size_t n) {
  ssize_t put = send(fd, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (put < 0 && errno == ENOTSOCK) put = write(fd, buf, n);
  return put;
}

// Errors that mean "try again after the next poll" rather than "this end is finished".
bool Again(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

}  // namespace

Status ExecProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return Status::InvalidArgument("no program");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execvp finds the end of the arguments by this null pointer. The others point into the strings
  // of argv, which outlive the call.
  args.push_back(nullptr);
  execvp(args[0], args.data());
  return errno == ENOENT ? Status::NotFound(argv[0]) : Status::IOError(argv[0], errno);
}

bool LineIsTelnet(const char* kite_line) {
  return kite_line != nullptr && std::strncmp(kite_line, "telnet:", 7) == 0;
}

Result<int> RunTelnetRelay(int net_in, int net_out, const std::vector<std::string>& argv) {
  if (argv.empty()) return Status::InvalidArgument("no program to relay for");
  int to_child[2], from_child[2], report[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return Status::IOError("pipe", errno);
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return Status::IOError("pipe", errno);
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    return Status::IOError("pipe", errno);
  }
  // Built before the fork so that the child allocates nothing between fork and exec.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return Status::IOError("fork", errno);
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default is put back for the program.
    signal(SIGPIPE, SIG_DFL);
    // The copies dup2 makes on 0 and 1 lack the close-on-exec flag, so they survive exec while the
    // original pipe descriptors close.
    if (dup2(to_child[0], 0) < 0 || dup2(from_child[1], 1) < 0) _exit(127);
    execvp(args[0], args.data());
    const int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  // The parent's copy of the write end must go before the read below, which would otherwise never
  // see end of file.
  close(report[1]);
  int exec_err = 0;
  // Blocks until exec is settled: success closes the child's write end and the read gives 0 bytes,
  // while failure delivers a whole errno value.
  const bool exec_failed = read(report[0], &exec_err, sizeof exec_err) == sizeof exec_err;
  close(report[0]);

  int child_in = to_child[1];
  const int child_out = from_child[0];
  // Only the parent's ends become non-blocking; the child's ends are separate open files and keep
  // blocking as programs expect.
  fcntl(child_in, F_SETFL, fcntl(child_in, F_GETFL) | O_NONBLOCK);
  fcntl(child_out, F_SETFL, fcntl(child_out, F_GETFL) | O_NONBLOCK);
  // A child that stops reading must not end the relay with SIGPIPE.
  struct sigaction ignore = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);

  TelnetBinaryStream decoder;
  std::string to_net, to_prog;
  // After a failed exec both are false and to_net is empty, so the loop is skipped.
  bool net_open = !exec_failed, prog_open = !exec_failed;
  char buf[16384];
  while (prog_open || !to_net.empty()) {
    pollfd p[4];
    int n = 0;
    int i_net_in = -1, i_net_out = -1, i_child_out = -1, i_child_in = -1;
    // Back-pressure: read from one side only while the other side's queue is
    // small.
    if (net_open && to_prog.size() < sizeof buf) p[i_net_in = n++] = {net_in, POLLIN, 0};
    if (!to_net.empty()) p[i_net_out = n++] = {net_out, POLLOUT, 0};
    // One read can add 16384 bytes, doubled at worst to 32768, so to_net stays below 65536.
    if (prog_open && to_net.size() < sizeof buf * 2) {
      p[i_child_out = n++] = {child_out, POLLIN, 0};
    }
    if (!to_prog.empty() && child_in >= 0) p[i_child_in = n++] = {child_in, POLLOUT, 0};
    if (n == 0) break;
    if (poll(p, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Testing for any event, not just POLLIN, lets a hang-up or error reach the read, which then
    // reports it.
    if (i_net_in >= 0 && p[i_net_in].revents != 0) {
      const ssize_t got = ReadSome(net_in, buf, sizeof buf);
      if (got > 0) {
        decoder.Decode({reinterpret_cast<uint8_t*>(buf), static_cast<size_t>(got)}, &to_prog);
      } else if (got == 0 || !Again(errno)) {
        net_open = false;  // the caller hung up: the program sees the end of its input
      }
    }
    if (i_child_out >= 0 && p[i_child_out].revents != 0) {
      const ssize_t got = read(child_out, buf, sizeof buf);
      if (got > 0) {
        TelnetBinaryStream::Encode({reinterpret_cast<uint8_t*>(buf), static_cast<size_t>(got)},
                                   &to_net);
      } else if (got == 0 || !Again(errno)) {
        prog_open = false;
      }
    }
    if (i_net_out >= 0 && p[i_net_out].revents != 0) {
      const ssize_t put = WriteSome(net_out, to_net.data(), to_net.size());
      if (put > 0) {
        to_net.erase(0, static_cast<size_t>(put));
      } else if (put < 0 && !Again(errno)) {
        // The program is not killed: its output is still read and dropped here until it closes its
        // end.
        to_net.clear();  // the caller is gone; nothing more can reach them
        net_open = false;
      }
    }
    if (i_child_in >= 0 && p[i_child_in].revents != 0) {
      const ssize_t put = write(child_in, to_prog.data(), to_prog.size());
      if (put > 0) {
        to_prog.erase(0, static_cast<size_t>(put));
      } else if (put < 0 && !Again(errno)) {
        to_prog.clear();
        close(child_in);
        child_in = -1;
      }
    }
    // Closed only after the queue has drained, so the program gets every queued byte before end of
    // file.
    if (!net_open && to_prog.empty() && child_in >= 0) {
      close(child_in);
      child_in = -1;
    }
  }
  // A program may close its output and still wait for input; this gives it end of file before the
  // wait below.
  if (child_in >= 0) close(child_in);
  close(child_out);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      sigaction(SIGPIPE, &old_pipe, nullptr);
      return Status::IOError("wait for " + argv[0], errno);
    }
  }
  sigaction(SIGPIPE, &old_pipe, nullptr);
  // Tested after waitpid so that the failed child is reaped too; its exit code 127 is not used.
  if (exec_failed) {
    return exec_err == ENOENT ? Status::NotFound(argv[0]) : Status::IOError(argv[0], exec_err);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace kite::platform
