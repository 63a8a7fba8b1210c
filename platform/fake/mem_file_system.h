// An in-memory FileSystem for tests.
//
// It behaves like LinuxFileSystem where tests can tell: DOS paths and drive
// letters are accepted (every drive is the one tree unless MapDrive says
// otherwise), existing names match letter-case-blind, new names keep their
// case, wildcards are DOS ones, and byte-range locks conflict between any two
// Files, so two "nodes" can be played in one test. A removed file stays
// readable through Files that had it open.
//
// It never waits: a refused lock is Busy whatever the Wait, since nobody else
// could release it while a single-threaded test waits.
//
// Fault injection, in the manner of SQLite's test VFS: FailAfter(n, ...) makes
// the n-th following WriteAt fail (n = 1: the very next one).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace kite::platform {

class MemFileSystem : public FileSystem {
 public:
  enum class Fault {
    kIo,          // nothing written; IOError EIO
    kDiskFull,    // nothing written; IOError ENOSPC
    kShortWrite,  // the first half of the bytes written; IOError ENOSPC
  };
  enum class Mode {
    kOnce,    // only the n-th write fails
    kAlways,  // the n-th and every later write fail
  };

  // `clock` (may be null) stamps modification times.
  explicit MemFileSystem(Clock* clock = nullptr);
  ~MemFileSystem() override;

  Result<std::unique_ptr<File>> Open(std::string_view path, Access access, Create create) override;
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
  // The path as the tree holds it, e.g. "/KITE3/Users.kt3".
  std::string RealPath(std::string_view path) override;
  // Remembered by real path; NotFound for a missing file.
  Status SetOwnerOnly(std::string_view path) override;
  bool OwnerOnly(std::string_view path) { return owner_only_.count(RealPath(path)) != 0; }

  // Drive `letter` is the directory `dir` of the tree (e.g. 'K', "/msg").
  void MapDrive(char letter, std::string dir);

  void FailAfter(int n, Fault fault, Mode mode = Mode::kOnce);
  // The n-th following ReadAt fails with IOError EIO and reads nothing.
  void FailReadAfter(int n, Mode mode = Mode::kOnce);
  // Disarms both.
  void ClearFault();
  // WriteAt / ReadAt calls so far, failed ones included.
  int64_t write_count() const;
  int64_t read_count() const;

  // Test helpers; they bypass fault injection and locks. Parent directories
  // are made as needed.
  Status WriteFile(std::string_view path, std::string_view contents);
  Result<std::string> ReadFile(std::string_view path);
  // Corrupters: cut a file to `size` bytes; invert the bits of one byte.
  Status TruncateTo(std::string_view path, uint64_t size);
  Status FlipByte(std::string_view path, uint64_t offset);

  struct State;  // shared with the open Files

 private:
  // Rename, and RenameNoReplace when !replace.
  Status Move(std::string_view from, std::string_view to, bool replace);

  std::shared_ptr<State> state_;
  std::set<std::string> owner_only_;
};

}  // namespace kite::platform
