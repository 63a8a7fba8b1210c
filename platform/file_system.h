// Files and directories, the stand-in for the DOS file services.
//
// Every path the programs use, whether written by the sysop in a setting
// (`K:\MESSAGE\17.MSG`) or built in code (`USERS.KT3`), is handed to the
// FileSystem as it stands; the FileSystem maps it (drive letters, `\`, and a
// letter-case-blind match of every existing component) in one place.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace kite::platform {

enum class Access { kRead, kReadWrite };

enum class Create {
  kOpenExisting,  // NotFound when missing
  kOpenOrCreate,  // create empty when missing
  kCreateNew,     // exclusive create: AlreadyExists when the name is taken
  kTruncate,      // create or cut to 0
};

enum class LockMode { kShared, kExclusive };

enum class Wait {
  kNoWait,  // refuse at once with Busy
  kRetry,   // the sharing retry: a bounded number of tries with a short sleep, then Busy
  kBlock,   // wait until granted
};

// An open file: positioned I/O only, no file pointer.
class File {
 public:
  virtual ~File() = default;
  // Reads up to dst.size() bytes at `off`; *got is what was read (short at the end).
  virtual Status ReadAt(uint64_t off, std::span<uint8_t> dst, size_t* got) = 0;
  // Writes all of src at `off` (the file grows as needed); a short write is an IOError.
  virtual Status WriteAt(uint64_t off, std::span<const uint8_t> src) = 0;
  virtual Status Size(uint64_t* size) = 0;
  virtual Status Truncate(uint64_t size) = 0;
  // Makes what was written durable (fsync).
  virtual Status Sync() = 0;
  // Byte-range locks held by this open file. Two File objects of one file conflict
  // with each other even inside one process; a lock goes away with its File (or the
  // process). A lock beyond the end of the file is allowed; `len` 0 reaches
  // to the end of the file however far it grows. Refused: Busy. A range that
  // does not fit a signed 64-bit offset: InvalidArgument.
  virtual Status Lock(uint64_t off, uint64_t len, LockMode mode, Wait wait) = 0;
  virtual Status Unlock(uint64_t off, uint64_t len) = 0;
};

struct DirEntry {
  std::string name;  // the name as stored on disk
  uint64_t size = 0;
  bool is_dir = false;
  int64_t mtime = 0;  // seconds since the epoch (UTC)
  // The name itself, not followed, is a symbolic link, a device, a pipe or a
  // socket; the fields above describe what a link points to (a dangling one
  // is listed with size 0).
  bool other_type = false;
};

// A path holding a NUL byte names no file: every operation refuses it with
// InvalidArgument (Exists says false, RealPath gives "").
inline bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<std::unique_ptr<File>> Open(std::string_view path, Access access,
                                             Create create) = 0;
  // Opens an existing regular file for reading only as itself: a symbolic
  // link at its last component is not followed, and a link, device, pipe or
  // socket is refused (InvalidArgument). For files that outside programs
  // made from outside data (an unpacked bundle), which must never lead to
  // another file.
  virtual Result<std::unique_ptr<File>> OpenNoFollow(std::string_view path) {
    return Open(path, Access::kRead, Create::kOpenExisting);
  }
  virtual Status Remove(std::string_view path) = 0;
  // Replaces `to` when it exists (atomic on Linux).
  virtual Status Rename(std::string_view from, std::string_view to) = 0;
  // Gives the file `from` the name `to` only while nothing has that name:
  // AlreadyExists when something has (nothing is replaced). The last
  // component of `to` is taken exactly as written, as by CreateNewAsWritten.
  // Atomic: the name is either free or stands for the whole file. `from` may
  // stay behind as a second name of the file (a crash half-way, on a file
  // system that has no such rename and gets a link instead). NotSupported
  // where the file system can do it in no way (the caller makes its own).
  virtual Status RenameNoReplace(std::string_view from, std::string_view to) {
    (void)from;
    (void)to;
    return Status::NotSupported("rename without replacing");
  }
  // Entries of `dir` whose names match the DOS wildcard `pattern` (`*.MSG`, `*.?LO`,
  // `*.*`, `17.MSG`), letter case ignored, sorted by name. Directories are listed
  // too (is_dir), and so are links, dangling ones too (other_type). NotFound
  // when `dir` does not exist.
  virtual Status List(std::string_view dir, std::string_view pattern,
                      std::vector<DirEntry>* out) = 0;
  virtual Status Stat(std::string_view path, DirEntry* out) = 0;  // NotFound when missing
  virtual bool Exists(std::string_view path) = 0;
  // As Exists and as Open(kReadWrite, kCreateNew), but the last component is
  // taken exactly as written (the directories leading to it are matched as
  // usual): for names a program makes in one fixed form, where looking for
  // other-case forms of a name that is not there would list its directory.
  virtual bool ExistsAsWritten(std::string_view path) { return Exists(path); }
  virtual Result<std::unique_ptr<File>> CreateNewAsWritten(std::string_view path) {
    return Open(path, Access::kReadWrite, Create::kCreateNew);
  }
  virtual Status MakeDir(std::string_view path) = 0;    // with parents; OK when it exists
  virtual Status RemoveDir(std::string_view path) = 0;  // empty directory
  // The real path a name stands for (for handing to an outside program).
  virtual std::string RealPath(std::string_view path) = 0;
  // The sharing retry of Wait::kRetry for Files opened from now on: `tries`
  // attempts with `sleep_ms` between them. A FileSystem that never waits
  // ignores it.
  // Lets only the board's own user read and write the existing file at `path`
  // (a one-time ticket such as the resume file of an exit door).
  // NotSupported where files have no owner.
  virtual Status SetOwnerOnly(std::string_view path) {
    (void)path;
    return Status::NotSupported("file owners");
  }
  virtual void SetShareRetry(int tries, int sleep_ms) {
    (void)tries;
    (void)sleep_ms;
  }
};

}  // namespace kite::platform
