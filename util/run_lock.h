// One vxutil at a time changes the message base and works in the temporary
// folder: the run lock is an exclusive lock on kRunLockByte of VXUTIL.RUN
// in the board folder, held until the program ends. The lock goes away with
// the process, so a crash never leaves a stale one behind; the file stays.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::util {

inline constexpr char kRunLockFile[] = "VXUTIL.RUN";

class RunLock {
 public:
  // Takes the lock; Busy when another vxutil holds it.
  static Result<RunLock> Take(platform::FileSystem& fs, platform::Wait wait);

 private:
  explicit RunLock(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}
  std::unique_ptr<platform::File> file_;
};

// The folders TEMP\VXTnnnnn that a vxutil killed while it unpacked a bundle
// left behind, removed with what they hold. Only while holding the run lock:
// another vxutil's folders are in use. Returns how many were removed; a
// folder that cannot be removed is reported through `report` and left.
int RemoveLeftTempFolders(platform::FileSystem& fs, std::string_view temp_path,
                          const std::function<void(std::string_view)>& report);

}  // namespace kite::util
