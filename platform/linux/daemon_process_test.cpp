/*
 * Starts real programs and checks what comes back from them. The helper hands a child the write
 * end of a pipe, reads until that end is closed and then collects the exit, so a test can compare
 * both the text and the exit code. The other tests look at failures reported by the spawn itself,
 * and at a signal that ends a shell waiting for its own child.
 */
#include "platform/linux/daemon_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux/net_socket.h"

namespace kite::platform {
namespace {

// Runs a shell line with a pipe as its standard output and returns what it wrote.
std::string Output(SpawnRequest r, int* exit_code = nullptr) {
  auto pipe = MakePipe();
  EXPECT_TRUE(pipe.ok());
  r.line_fd = pipe->second;
  auto pid = SpawnChild(r);
  // The reader sees end of file only when every copy of the write end is closed, so the parent's
  // copy has to go before the wait below.
  CloseDescriptor(pipe->second);
  EXPECT_TRUE(pid.ok()) << pid.status().ToString();
  auto out = NetClient::Adopt(pipe->first);
  out->WaitClosed(10'000);
  auto exit = WaitChild(*pid, 10'000);
  EXPECT_TRUE(exit.ok());
  if (exit_code != nullptr) *exit_code = exit->code;
  return out->pending();
}

TEST(SpawnChild, GivesTheLineAsStdinAndStdoutWithCwdAndEnvironment) {
  // pwd in the child prints a resolved path, while TempDir may end in a slash or lead through a
  // symbolic link.
  std::string dir = std::filesystem::canonical(::testing::TempDir()).string();
  SpawnRequest r;
  r.argv = {"/bin/sh", "-c", "pwd; echo \"$KITE_LINE\"; exit 3"};
  r.cwd = dir;
  r.env = {{"KITE_LINE", "telnet:0"}};
  int code = 0;
  EXPECT_EQ(Output(r, &code), dir + "\ntelnet:0\n");
  EXPECT_EQ(code, 3);
}

TEST(SpawnChild, ReplacesAnInheritedVariableAndKeepsOthers) {
  setenv("KITE_SPAWN_TEST", "old", 1);
  SpawnRequest r;
  // The first command prints without a newline and the second counts the entries. An old entry
  // left beside the new one would make the count 2.
  r.argv = {"/bin/sh", "-c",
            "echo \"$KITE_SPAWN_TEST $HOME\" | tr -d '\\n'; env | grep -c "
            "'^KITE_SPAWN_TEST='"};
  r.env = {{"KITE_SPAWN_TEST", "new"}};
  EXPECT_EQ(Output(r), "new " + std::string(getenv("HOME")) + "1\n");
  unsetenv("KITE_SPAWN_TEST");
}

TEST(SpawnChild, ReportsAProgramThatCannotRunAsAnError) {
  SpawnRequest r;
  r.argv = {"/nonexistent/kite3", "1"};
  auto pid = SpawnChild(r);
  ASSERT_FALSE(pid.ok());
  EXPECT_TRUE(pid.status().IsIOError());
  EXPECT_EQ(pid.status().err(), ENOENT);

  r.argv = {"/bin/true"};
  r.cwd = "/nonexistent-folder";
  EXPECT_EQ(SpawnChild(r).status().err(), ENOENT);
  // An empty argv has no program to start and is refused as a bad argument.
  EXPECT_TRUE(SpawnChild(SpawnRequest{}).status().IsInvalidArgument());
}

TEST(SpawnChild, SignalReachesTheWholeGroupAndIsReported) {
  SpawnRequest r;
  // The shell waits for a child of its own; both must go.
  r.argv = {"/bin/sh", "-c", "sleep 30 & wait"};
  auto pid = SpawnChild(r);
  ASSERT_TRUE(pid.ok());
  // A timeout of 0 only asks: the shell is still waiting for its sleep, so the answer is Busy.
  EXPECT_TRUE(WaitChild(*pid, 0).status().IsBusy());
  SignalChildGroup(*pid, ChildSignal::kTerminate);
  auto exit = WaitChild(*pid, 10'000);
  ASSERT_TRUE(exit.ok());
  EXPECT_TRUE(exit->signaled);
  EXPECT_EQ(exit->code, 15);
}

TEST(PeakMemoryKb, ReadsThisProcess) {
  EXPECT_GT(PeakMemoryKb(0), 0);
  // No process has a negative id, so there is no status to read and the result is 0.
  EXPECT_EQ(PeakMemoryKb(-5), 0);
}

}  // namespace
}  // namespace kite::platform
