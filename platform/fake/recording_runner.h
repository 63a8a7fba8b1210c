// A ProcessRunner for tests: records what would have run and answers with
// scripted exit codes instead of starting anything.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace kite::platform {

class RecordingRunner : public ProcessRunner {
 public:
  struct Call {
    bool shell = false;             // RunShell (command_line) or RunArgv (argv)
    std::string command_line;       // RunShell: as given; RunArgv: argv joined by spaces
    std::vector<std::string> argv;  // RunArgv only
    RunOptions options;
  };
  // Runs for each started call before it "ends", e.g. to create the file a
  // child would have written.
  using SideEffect = std::function<void(const Call&)>;

  Result<int> RunShell(std::string_view command_line, const RunOptions& options) override;
  Result<int> RunArgv(const std::vector<std::string>& argv, const RunOptions& options) override;

  // Answers for the next calls, in order; when none is queued a call exits
  // with the default code (0 unless set).
  void ScriptExit(int code) { script_.push_back(code); }
  // The next call fails to start with this Status (the side effect does not run).
  void ScriptFailure(Status status) { script_.push_back(std::move(status)); }
  void SetDefaultExit(int code) { default_exit_ = code; }
  void OnRun(SideEffect effect) { effect_ = std::move(effect); }

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<std::string> command_lines() const;

 private:
  Result<int> Finish(Call call);

  std::vector<Call> calls_;
  std::deque<Result<int>> script_;
  int default_exit_ = 0;
  SideEffect effect_;
};

}  // namespace kite::platform
