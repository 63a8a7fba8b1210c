/*
 * Takes one RecordingRunner through a scripted exit, a scripted start failure and the default
 * exit, then checks the answers, the recorded calls and the side effects.
 */
#include "platform/fake/recording_runner.h"

#include <gtest/gtest.h>

namespace kite::platform {
namespace {

TEST(RecordingRunnerTest, RecordsCallsAndAnswersFromTheScript) {
  RecordingRunner runner;
  // The queue answers the first two calls, 3 and then NotFound; the third finds it empty and gets
  // 7.
  runner.ScriptExit(3);
  runner.ScriptFailure(Status::NotFound("program"));
  runner.SetDefaultExit(7);
  std::vector<std::string> effects;
  runner.OnRun([&](const RecordingRunner::Call& c) { effects.push_back(c.command_line); });

  RunOptions opt;
  opt.cwd = "/work";
  opt.stdio = ChildStdio::kCallerLine;
  opt.caller_fd = 5;
  Result<int> a = runner.RunShell("KITEARC.BAT X FILE.ZIP", opt);
  Result<int> b = runner.RunArgv({"pkxarc", "-r", "IN.ARC"}, {});
  Result<int> c = runner.RunArgv({"sz", "a b"}, {});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, 3);
  EXPECT_TRUE(b.status().IsNotFound());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(*c, 7);
  EXPECT_TRUE(runner.RunArgv({}, {}).status().IsInvalidArgument());

  // The joined line has no quoting, so "a b" looks like two arguments; only argv keeps them apart.
  EXPECT_EQ(runner.command_lines(),
            (std::vector<std::string>{"KITEARC.BAT X FILE.ZIP", "pkxarc -r IN.ARC", "sz a b"}));
  // The failed start counts, the empty argv does not.
  ASSERT_EQ(runner.calls().size(), 3u);
  EXPECT_TRUE(runner.calls()[0].shell);
  EXPECT_EQ(runner.calls()[0].options.cwd, "/work");
  EXPECT_EQ(runner.calls()[0].options.caller_fd, 5);
  EXPECT_EQ(runner.calls()[2].argv, (std::vector<std::string>{"sz", "a b"}));
  // The side effect runs only for calls that started.
  EXPECT_EQ(effects, (std::vector<std::string>{"KITEARC.BAT X FILE.ZIP", "sz a b"}));
}

}  // namespace
}  // namespace kite::platform
