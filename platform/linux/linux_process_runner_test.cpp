/*
 * Exercises the runner with real child processes. Each test gets its own scratch directory, and
 * where the child's view matters, the child writes what it sees to files there, which Slurp reads
 * back. Failures to start are told apart by the kind of Status, while exit codes and signals
 * arrive as plain ints.
 */
#include "platform/linux/linux_process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kite::platform {
namespace {

namespace stdfs = std::filesystem;

class LinuxProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
    std::string tmpl = (stdfs::temp_directory_path() / "kite-runner-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  // A file that cannot be opened reads as an empty string, so expecting "" does not prove that the
  // file exists.
  std::string Slurp(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  LinuxProcessRunner runner_;
};

TEST_F(LinuxProcessRunnerTest, ExitStatusesReachTheCaller) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    int want;
  };
  // In the last case the shell sends SIGTERM to itself, and $$ is its own pid.
  const Case kCases[] = {
      {"success", {"true"}, 0},
      {"failure", {"false"}, 1},
      {"exit code", {"sh", "-c", "exit 42"}, 42},
      {"killed by a signal", {"sh", "-c", "kill -TERM $$"}, 128 + 15},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<int> r = runner_.RunArgv(c.argv, {});
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    EXPECT_EQ(*r, c.want);
  }
  Result<int> shell = runner_.RunShell("exit 3", {});
  ASSERT_TRUE(shell.ok());
  EXPECT_EQ(*shell, 3);
}

TEST_F(LinuxProcessRunnerTest, StartFailuresAreReported) {
  EXPECT_TRUE(runner_.RunArgv({"kite-no-such-program"}, {}).status().IsNotFound());
  EXPECT_TRUE(runner_.RunArgv({}, {}).status().IsInvalidArgument());
  // The chdir fails in the child after the fork, so this also covers the report sent through the
  // pipe.
  RunOptions bad_cwd;
  bad_cwd.cwd = dir_ + "/missing";
  Status s = runner_.RunArgv({"true"}, bad_cwd).status();
  EXPECT_TRUE(s.IsNotFound());
  EXPECT_NE(s.message().find("directory"), std::string::npos);
  // The NUL is added as a char, since a literal would end there. Passed on to exec, the line would
  // be cut down to "rm x".
  const std::string with_nul = std::string("rm x") + '\0' + " -rf";
  EXPECT_TRUE(runner_.RunShell(with_nul, {}).status().IsInvalidArgument());
  EXPECT_TRUE(runner_.RunArgv({"touch", with_nul}, {}).status().IsInvalidArgument());
  RunOptions no_line;
  no_line.stdio = ChildStdio::kCallerLine;
  // A caller line without a descriptor is refused before anything is forked.
  EXPECT_TRUE(runner_.RunArgv({"true"}, no_line).status().IsInvalidArgument());
}

// With a shell in between, the second argument would create b and the third would run touch c;
// here each is simply a file name.
TEST_F(LinuxProcessRunnerTest, ArgumentsAreNotParsedByAShell) {
  RunOptions opt;
  opt.cwd = dir_;
  // A name from outside with shell syntax in it stays one harmless argument.
  Result<int> r = runner_.RunArgv({"touch", "a; touch b", "$(touch c)"}, opt);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(stdfs::exists(dir_ + "/a; touch b"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/b"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/c"));
}

TEST_F(LinuxProcessRunnerTest, CwdEnvironmentAndNullStdin) {
  RunOptions opt;
  opt.cwd = dir_;
  // Seen by the child on top of the inherited environment, which still supplies the PATH that cat
  // is found on.
  opt.env = {{"KITE_NODE", "3"}};
  Result<int> r = runner_.RunShell("pwd > where; echo $KITE_NODE > env; cat > in", opt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 0);
  std::string where = Slurp("where");
  ASSERT_FALSE(where.empty());
  where.pop_back();  // the newline
  // Both sides are made canonical because the temporary directory may be reached through a
  // symbolic link, which pwd can report differently.
  EXPECT_EQ(stdfs::canonical(where), stdfs::canonical(dir_));
  EXPECT_EQ(Slurp("env"), "3\n");
  EXPECT_EQ(Slurp("in"), "");  // stdin was /dev/null, so cat ended at once
}

TEST_F(LinuxProcessRunnerTest, StdinPathFeedsTheChild) {
  const std::string& dir = dir_;
  std::ofstream(dir + "/in.txt") << "line one\n";
  RunOptions opt;
  opt.cwd = dir;
  opt.stdin_path = dir + "/in.txt";
  // read splits "line one" into a=line and b=one, so exit code 0 proves that the child got the
  // file's text.
  Result<int> r = runner_.RunShell("read a b; test \"$b\" = one", opt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 0);
  opt.stdin_path = dir + "/none.txt";
  Status missing = runner_.RunShell("true", opt).status();  // a missing input file is refused
  EXPECT_TRUE(missing.IsNotFound());
  // The message has to name the input file and not just the program, which is fine in this case.
  EXPECT_NE(missing.message().find("none.txt"), std::string::npos);
}

TEST_F(LinuxProcessRunnerTest, DiscardedStdoutGoesNowhereAndStderrStays) {
  RunOptions opt;
  opt.cwd = dir_;
  opt.discard_stdout = true;
  // Standard error is sent to a file first, so it can carry the answer out. Inside $(...) the
  // shell's own standard output is a pipe, but $$ still names the main shell, so the link shows
  // where that one's output goes.
  Result<int> r =
      runner_.RunShell("exec 2>err; echo chatter; x=$(readlink /proc/$$/fd/1); echo \"$x\" >&2", opt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 0);
  EXPECT_EQ(Slurp("err"), "/dev/null\n");
}

TEST_F(LinuxProcessRunnerTest, CallerLineBecomesStdinAndStdout) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // Written before the child starts; the socket buffers it, which matters because RunShell returns
  // only after the child has ended.
  ASSERT_EQ(write(sv[0], "hi\n", 3), 3);
  RunOptions opt;
  opt.stdio = ChildStdio::kCallerLine;
  opt.caller_fd = sv[1];
  Result<int> r = runner_.RunShell("read x; echo \"got $x\"", opt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 0);
  char buf[32] = {};
  ssize_t n = read(sv[0], buf, sizeof buf - 1);
  // The reply is still readable after the child's exit, as the socket holds it until read.
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "got hi\n");
  close(sv[0]);
  close(sv[1]);
}

TEST_F(LinuxProcessRunnerTest, TerminalChildTakesTheInterruptKey) {
  RunOptions opt;
  opt.stdio = ChildStdio::kTerminal;
  // The child interrupts its parent, as Ctrl-C on the shared terminal would.
  Result<int> r = runner_.RunShell("kill -INT $PPID; exit 5", opt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 5);
  struct sigaction now = {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  // Holds only if SIGINT had its default action when the test began, since the runner restores
  // what it found.
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // put back afterwards
}

TEST_F(LinuxProcessRunnerTest, ComspecIsUsedOnlyWhenItNamesAProgram) {
  const char* saved = std::getenv("COMSPEC");
  // Copied now, because setenv below may invalidate the pointer from getenv.
  std::string saved_value = saved ? saved : "";
  struct Case {
    const char* comspec;
    const char* want;
  };
  // In order: no leading slash, an executable program, an absolute path that does not exist, and
  // an empty value.
  const Case kCases[] = {
      {"C:\\COMMAND.COM", "/bin/sh"},
      {"/bin/true", "/bin/true"},
      {"/nonexistent/shell", "/bin/sh"},
      {"", "/bin/sh"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.comspec);
    setenv("COMSPEC", c.comspec, 1);
    EXPECT_EQ(LinuxProcessRunner::ShellArgv("dir"),
              (std::vector<std::string>{c.want, "-c", "dir"}));
  }
  // Restoring tells unset from empty, so later tests see the environment as it was.
  if (saved) {
    setenv("COMSPEC", saved_value.c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

}  // namespace
}  // namespace kite::platform
