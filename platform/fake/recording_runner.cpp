/*
 * Records commands and answers them without starting a process. RunShell and RunArgv differ only
 * in how they fill a Call; both pass it to Finish, which stores it and takes the next scripted
 * answer or the default.
 */
#include "platform/fake/recording_runner.h"

namespace kite::platform {

Result<int> RecordingRunner::RunShell(std::string_view command_line, const RunOptions& options) {
  Call call;
  call.shell = true;
  call.command_line = std::string(command_line);
  call.options = options;
  return Finish(std::move(call));
}

Result<int> RecordingRunner::RunArgv(const std::vector<std::string>& argv,
                                     const RunOptions& options) {
  // Returns before Finish, so an empty argv is not recorded and uses up no scripted answer.
  if (argv.empty()) return Status::InvalidArgument("empty command");
  Call call;
  call.argv = argv;
  for (const std::string& a : argv) {
    if (!call.command_line.empty()) call.command_line += ' ';
    call.command_line += a;
  }
  call.options = options;
  return Finish(std::move(call));
}

Result<int> RecordingRunner::Finish(Call call) {
  calls_.push_back(std::move(call));
  Result<int> answer = default_exit_;
  if (!script_.empty()) {
    answer = std::move(script_.front());
    script_.pop_front();
  }
  // Passes the stored Call, since `call` was moved from.
  if (answer.ok() && effect_) effect_(calls_.back());
  return answer;
}

std::vector<std::string> RecordingRunner::command_lines() const {
  std::vector<std::string> lines;
  for (const Call& c : calls_) lines.push_back(c.command_line);
  return lines;
}

}  // namespace kite::platform
