// File and command routines shared by the three programs. Failures come back
// as a Status; a program that cannot go on turns it into the run-time error
// report (msgbase/util/fatal.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/process_runner.h"
#include "platform/status.h"

namespace kite::msgbase {

// True when `name` can be opened for reading (it is closed again); a missing
// file, a directory or any error gives false.
bool FileExists(platform::FileSystem& fs, std::string_view name);

// The whole content of a file (a configuration or text file). NotFound when
// it is missing.
Result<std::string> ReadWholeFile(platform::FileSystem& fs, std::string_view path);

// Deletes the file; NotFound when it is missing, IOError otherwise.
Status EraseFile(platform::FileSystem& fs, std::string_view name);

// Copies `source` to `target` in 2048-byte blocks. The copy is written under a
// work name beside the target and renamed over it only when complete, so a
// read error, a short write or a full disk leaves an existing target as it
// was (and no half copy behind).
Status CopyFile(platform::FileSystem& fs, std::string_view source, std::string_view target);
inline constexpr size_t kCopyBlockSize = 2048;

// Shows `command` as a line through `show_line` (may be empty), then runs it
// through the command interpreter and returns the child's exit status. A
// command interpreter that cannot be started is the runner's Status.
Result<int> RunCommand(platform::ProcessRunner& runner, std::string_view command,
                       const std::function<void(std::string_view)>& show_line,
                       const platform::RunOptions& options = {});

}  // namespace kite::msgbase
