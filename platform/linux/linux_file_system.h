// FileSystem over Linux files. Every path goes through MapDosPath first.
//
// Locks are open-file-description locks (F_OFD_SETLK/F_OFD_SETLKW): they belong
// to the File that took them, so two Files of one file conflict even inside one
// process, and closing some other descriptor of the file leaves them alone.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace kite::platform {

// The sharing retry of Wait::kRetry: tries and the sleep between them.
struct LockRetryPolicy {
  int tries = 50;
  int sleep_ms = 20;
};

class LinuxFileSystem : public FileSystem {
 public:
  using RetryPolicy = LockRetryPolicy;

  explicit LinuxFileSystem(DriveMap drives = {}, RetryPolicy retry = {});

  Result<std::unique_ptr<File>> Open(std::string_view path, Access access, Create create) override;
  Result<std::unique_ptr<File>> OpenNoFollow(std::string_view path) override;
  Status Remove(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status RenameNoReplace(std::string_view from, std::string_view to) override;
  Status List(std::string_view dir, std::string_view pattern, std::vector<DirEntry>* out) override;
  Status Stat(std::string_view path, DirEntry* out) override;
  bool Exists(std::string_view path) override;
  bool ExistsAsWritten(std::string_view path) override;
  Result<std::unique_ptr<File>> CreateNewAsWritten(std::string_view path) override;
  Status MakeDir(std::string_view path) override;
  Status RemoveDir(std::string_view path) override;
  std::string RealPath(std::string_view path) override;
  Status SetOwnerOnly(std::string_view path) override;
  void SetShareRetry(int tries, int sleep_ms) override { retry_ = RetryPolicy{tries, sleep_ms}; }

  const DriveMap& drives() const { return drives_; }

 private:
  Status Map(std::string_view path, std::string* real);
  // The directory part mapped, the last component appended as written.
  Status MapAsWritten(std::string_view path, std::string* real);
  Result<std::unique_ptr<File>> OpenReal(std::string real, int flags);

  DriveMap drives_;
  RetryPolicy retry_;
};

}  // namespace kite::platform
