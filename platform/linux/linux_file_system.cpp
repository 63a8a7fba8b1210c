/*
 * Carries out file and directory operations with Linux system calls for callers who name files in
 * DOS style. A path passes through Map, or through MapAsWritten where the last name must keep its
 * letter case; both refuse a NUL and yield the real path that the system call gets. Open,
 * CreateNewAsWritten and OpenNoFollow end in a LinuxFile, which owns the descriptor and reads,
 * writes and locks by explicit offset. Failures come back as a Status: a missing or an already
 * existing name has its own kind, a refused lock is Busy.
 */
#include "platform/linux/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "platform/wildcard.h"

namespace kite::platform {
namespace {

// The board's files hold callers' personal data: the owner and the group
// (other nodes, the mailer, the sysop's tools) only; the umask may narrow it.
constexpr mode_t kFileMode = 0660;
// The execute bits are what lets owner and group pass through a directory; without them nothing
// below it could be opened.
constexpr mode_t kDirMode = 0770;

// A failed system call's errno as the Status kind callers decide on.
Status FromErrno(const std::string& context, int err) {
  switch (err) {
    case ENOENT:
      return Status::NotFound(context);
    case EEXIST:
      return Status::AlreadyExists(context);
    default:
      // The errno travels along, so a caller can still tell a full disk from a refused permission.
      return Status::IOError(context, err);
  }
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes the time left back into ts, so a signal only splits the sleep and does not
  // shorten or restart it. 1500 ms starts as 1 s and 500000000 ns.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

DirEntry EntryFromStat(std::string name, const struct stat& st) {
  DirEntry e;
  e.name = std::move(name);
  e.is_dir = S_ISDIR(st.st_mode);
  // A directory's st_size is a matter of the file system, not of content, so it is reported as 0.
  e.size = e.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
  e.mtime = static_cast<int64_t>(st.st_mtime);
  return e;
}

// Owns the descriptor from construction on; the destructor closes it, which also gives up the
// locks taken through it. The retry policy is a copy: SetShareRetry changes files opened later,
// not this one.
class LinuxFile : public File {
 public:
  LinuxFile(int fd, std::string path, LinuxFileSystem::RetryPolicy retry)
      : fd_(fd), path_(std::move(path)), retry_(retry) {}
  ~LinuxFile() override { close(fd_); }

  // Reads until dst is full or the file ends, as one pread may return less than asked. A short
  // read is OK, with the count in got: 8 bytes wanted at offset 6 of an 8-byte file give 2. On an
  // error got holds what was read before it.
  Status ReadAt(uint64_t off, std::span<uint8_t> dst, size_t* got) override {
    *got = 0;
    while (*got < dst.size()) {
      ssize_t n = pread(fd_, dst.data() + *got, dst.size() - *got, static_cast<off_t>(off + *got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::IOError("read " + path_, errno);
      }
      if (n == 0) break;  // end of file
      *got += static_cast<size_t>(n);
    }
    return Status::OK();
  }

  // Repeats pwrite until all of src is written, each round starting behind the bytes already done.
  // A failure may therefore leave a first part of src in the file.
  Status WriteAt(uint64_t off, std::span<const uint8_t> src) override {
    size_t done = 0;
    while (done < src.size()) {
      ssize_t n = pwrite(fd_, src.data() + done, src.size() - done, static_cast<off_t>(off + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::IOError("write " + path_, errno);
      }
      // A write that makes no progress will never finish: the disk is full.
      if (n == 0) return Status::IOError("write " + path_, ENOSPC);
      done += static_cast<size_t>(n);
    }
    return Status::OK();
  }

  Status Size(uint64_t* size) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return Status::IOError("stat " + path_, errno);
    *size = static_cast<uint64_t>(st.st_size);
    return Status::OK();
  }

  Status Truncate(uint64_t size) override {
    while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return Status::IOError("truncate " + path_, errno);
    }
    return Status::OK();
  }

  Status Sync() override {
    if (fsync(fd_) != 0) return Status::IOError("sync " + path_, errno);
    return Status::OK();
  }

  // kBlock waits in the kernel; the other modes ask without waiting, kNoWait once and kRetry as
  // often as the policy says. With 50 tries and 20 ms a lock that stays taken is reported Busy
  // after 49 sleeps, about a second.
  Status Lock(uint64_t off, uint64_t len, LockMode mode, Wait wait) override {
    short type = mode == LockMode::kShared ? F_RDLCK : F_WRLCK;
    if (wait == Wait::kBlock) return SetLock(off, len, type, F_OFD_SETLKW);
    // A policy of zero or negative tries still makes one attempt.
    int tries = wait == Wait::kRetry ? std::max(1, retry_.tries) : 1;
    for (int i = 0;; ++i) {
      Status s = SetLock(off, len, type, F_OFD_SETLK);
      // Only Busy is worth another try; other errors return at once, and the last attempt returns
      // without a sleep after it.
      if (!s.IsBusy() || i + 1 >= tries) return s;
      SleepMs(std::max(0, retry_.sleep_ms));
    }
  }

  Status Unlock(uint64_t off, uint64_t len) override {
    return SetLock(off, len, F_UNLCK, F_OFD_SETLK);
  }

 private:
  Status SetLock(uint64_t off, uint64_t len, short type, int cmd) {
    // Compared by subtraction because off + len could wrap around in 64 bits. The first test must
    // come first, or the subtraction itself would wrap. A len of 0 passes, and fcntl takes it as
    // everything from off onward.
    if (off > static_cast<uint64_t>(LLONG_MAX) || len > static_cast<uint64_t>(LLONG_MAX) - off) {
      return Status::InvalidArgument("lock range of " + path_);
    }
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;  // required by OFD locks
    // fcntl overwrites errno only on failure, and a signal may break off a blocking wait; the same
    // request is then made again.
    while (fcntl(fd_, cmd, &fl) != 0) {
      int err = errno;
      if (err == EINTR) continue;
      // POSIX lets a system report a conflicting lock with either of these two values.
      if (err == EAGAIN || err == EACCES) {
        return Status::Busy("lock " + path_ + " at " + std::to_string(off));
      }
      if (err == EDEADLK) return Status::Busy("lock " + path_ + ": deadlock");
      return Status::IOError("lock " + path_, err);
    }
    return Status::OK();
  }

  int fd_;
  std::string path_;
  LinuxFileSystem::RetryPolicy retry_;
};

}  // namespace

LinuxFileSystem::LinuxFileSystem(DriveMap drives, RetryPolicy retry)
    : drives_(std::move(drives)), retry_(retry) {}

// Gives an empty string for a path with a NUL, since there is no Status to carry the refusal.
std::string LinuxFileSystem::RealPath(std::string_view path) {
  return HasNul(path) ? std::string() : MapDosPath(path, drives_);
}

// Sets the mode to exactly 0600, taking away the group access that kFileMode grants. The file must
// exist already.
Status LinuxFileSystem::SetOwnerOnly(std::string_view path) {
  std::string real;
  KITE_RETURN_IF_ERROR(Map(path, &real));
  if (chmod(real.c_str(), S_IRUSR | S_IWUSR) != 0) {
    return errno == ENOENT ? Status::NotFound(real) : Status::IOError("chmod " + real, errno);
  }
  return Status::OK();
}

Status LinuxFileSystem::Map(std::string_view path, std::string* real) {
  // The system calls would stop at the NUL and act on some other name.
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  *real = MapDosPath(path, drives_);
  return Status::OK();
}

// Finds the directory as Map does but leaves the last name alone. With Sub/A.TXT on disk,
// "SUB\a.txt" is cut at 3 into "SUB\" and "a.txt" and becomes Sub/a.txt, where Map would settle on
// A.TXT.
Status LinuxFileSystem::MapAsWritten(std::string_view path, std::string* real) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  // The colon counts as a separator too, so "K:A.TXT" splits into the drive "K:" and the name
  // "A.TXT".
  const size_t cut = path.find_last_of("\\/:");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // A path ending in a separator or a dot name has no name of its own to preserve.
  if (name.empty() || name == "." || name == "..") return Map(path, real);
  // The separator stays with the directory: for "\A.TXT" the directory is "\" and not an empty
  // string.
  const std::string_view dir = cut == std::string_view::npos ? "." : path.substr(0, cut + 1);
  *real = MapDosPath(dir, drives_);
  if (real->empty() || real->back() != '/') real->push_back('/');
  real->append(name);
  return Status::OK();
}

// stat follows links, so a dangling link counts as absent, and so does a path that cannot be
// mapped.
bool LinuxFileSystem::ExistsAsWritten(std::string_view path) {
  struct stat st;
  std::string real;
  return MapAsWritten(path, &real).ok() && stat(real.c_str(), &st) == 0;
}

Result<std::unique_ptr<File>> LinuxFileSystem::CreateNewAsWritten(std::string_view path) {
  std::string real;
  KITE_RETURN_IF_ERROR(MapAsWritten(path, &real));
  // O_EXCL leaves the existence check to the kernel, so of two callers creating the same name only
  // one succeeds.
  return OpenReal(std::move(real), O_CLOEXEC | O_RDWR | O_CREAT | O_EXCL);
}

Result<std::unique_ptr<File>> LinuxFileSystem::Open(std::string_view path, Access access,
                                                    Create create) {
  std::string real;
  KITE_RETURN_IF_ERROR(Map(path, &real));
  int flags = O_CLOEXEC | (access == Access::kRead ? O_RDONLY : O_RDWR);
  switch (create) {
    case Create::kOpenExisting:
      break;
    case Create::kOpenOrCreate:
      flags |= O_CREAT;
      break;
    case Create::kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case Create::kTruncate:
      // POSIX leaves O_TRUNC on a read-only open undefined, so the pair is refused before any file
      // is touched.
      if (access == Access::kRead) return Status::InvalidArgument("truncate read-only " + real);
      flags |= O_CREAT | O_TRUNC;
      break;
  }
  return OpenReal(std::move(real), flags);
}

// Opens an already mapped path and wraps the descriptor. kFileMode matters only when flags hold
// O_CREAT and a file is made. Directories are refused because Linux lets them be opened read-only,
// and reads would fail only later.
Result<std::unique_ptr<File>> LinuxFileSystem::OpenReal(std::string real, int flags) {
  int fd;
  do {
    fd = open(real.c_str(), flags, kFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FromErrno("open " + real, errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    return Status::IOError("open " + real, err);
  }
  return std::unique_ptr<File>(new LinuxFile(fd, std::move(real), retry_));
}

// Opens a regular file for reading and refuses everything else as InvalidArgument. O_NOFOLLOW
// makes open fail with ELOOP if the last name is a link, so a dangling link is not reported as
// missing.
Result<std::unique_ptr<File>> LinuxFileSystem::OpenNoFollow(std::string_view path) {
  std::string real;
  KITE_RETURN_IF_ERROR(Map(path, &real));
  // O_NONBLOCK: a pipe in its place must not hold the open.
  int fd;
  do {
    fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) return Status::InvalidArgument(real + ": a symbolic link");
  if (fd < 0) return FromErrno("open " + real, errno);
  struct stat st;
  // Asks the open descriptor rather than the name, so the type tested belongs to the very file
  // that will be read.
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return Status::IOError("stat " + real, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Status::InvalidArgument(real + ": not a regular file");
  }
  // The flag was needed for the open alone; clearing it gives the File the same mode as one from
  // Open. A failure here is not reported.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<File>(new LinuxFile(fd, std::move(real), retry_));
}

Status LinuxFileSystem::Remove(std::string_view path) {
  std::string real;
  KITE_RETURN_IF_ERROR(Map(path, &real));
  if (unlink(real.c_str()) != 0) return FromErrno("erase " + real, errno);
  return Status::OK();
}

// Replaces an existing target. As the target goes through Map, "AREA.IDX" replaces a file stored
// as Area.Idx instead of standing beside it.
Status LinuxFileSystem::Rename(std::string_view from, std::string_view to) {
  std::string real_from, real_to;
  KITE_RETURN_IF_ERROR(Map(from, &real_from));
  KITE_RETURN_IF_ERROR(Map(to, &real_to));
  if (rename(real_from.c_str(), real_to.c_str()) != 0) {
    return FromErrno("rename " + real_from + " to " + real_to, errno);
  }
  return Status::OK();
}

// The source is found in any letter case, the target is taken as written. That makes a change of
// case alone possible: through Map the new name would lead back to the existing file.
Status LinuxFileSystem::RenameNoReplace(std::string_view from, std::string_view to) {
  std::string real_from, real_to;
  KITE_RETURN_IF_ERROR(Map(from, &real_from));
  KITE_RETURN_IF_ERROR(MapAsWritten(to, &real_to));
  const std::string what = "rename " + real_from + " to " + real_to;
  if (renameat2(AT_FDCWD, real_from.c_str(), AT_FDCWD, real_to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::OK();
  }
  // Only these errors mean that the flag itself is not supported. Any other, such as EEXIST for a
  // taken target, is the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return FromErrno(what, errno);
  // A file system without the flag (NFS, some FUSE ones): link() never
  // replaces either; then the first name goes.
  if (link(real_from.c_str(), real_to.c_str()) != 0) {
    // link() gives EPERM where hard links are not possible, so neither way of renaming without
    // replacing is left.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
      return Status::NotSupported(what);
    }
    return FromErrno(what, errno);
  }
  // The file stands under its new name either way; a first name that stays
  // is the leftover the contract allows.
  (void)unlink(real_from.c_str());
  return Status::OK();
}

Status LinuxFileSystem::List(std::string_view dir, std::string_view pattern,
                             std::vector<DirEntry>* out) {
  // Cleared before anything can fail, so a bad or missing directory leaves no entries of an
  // earlier call.
  out->clear();
  std::string real;
  KITE_RETURN_IF_ERROR(Map(dir, &real));
  DIR* d = opendir(real.c_str());
  if (d == nullptr) return FromErrno("list " + real, errno);
  int dfd = dirfd(d);
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno that was zero before the
    // call tells them apart.
    errno = 0;
    dirent* ent = readdir(d);
    if (ent == nullptr) {
      // Saved first, as closedir may change errno.
      int err = errno;
      closedir(d);
      if (err != 0) return Status::IOError("list " + real, err);
      break;
    }
    std::string name = ent->d_name;
    if (name == "." || name == ".." || !MatchWildcard(pattern, name)) continue;
    struct stat st;
    // A name that vanished since readdir is simply not listed.
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Taken from the link itself, before st is replaced by the target's data. A link to a regular
    // file is thus still marked other_type, though its size, time and is_dir are the target's.
    const bool other = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      if (fstatat(dfd, name.c_str(), &target, 0) == 0) {
        st = target;
      } else {
        // For a link st_size is the length of the path stored in it, not the size of a file.
        st.st_size = 0;  // dangling
      }
    }
    DirEntry e = EntryFromStat(std::move(name), st);
    e.other_type = other || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
    out->push_back(std::move(e));
  }
  // readdir has no useful order. Names compare byte by byte, not as numbers: "10.msg" comes before
  // "2.MSG".
  std::sort(out->begin(), out->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return Status::OK();
}

Status LinuxFileSystem::Stat(std::string_view path, DirEntry* out) {
  std::string real;
  KITE_RETURN_IF_ERROR(Map(path, &real));
  struct stat st;
  if (stat(real.c_str(), &st) != 0) return FromErrno("stat " + real, errno);
  // The name comes from the mapped path, so the caller gets the spelling on disk and not the one
  // asked for.
  size_t slash = real.find_last_of('/');
  *out = EntryFromStat(slash == std::string::npos ? real : real.substr(slash + 1), st);
  return Status::OK();
}

bool LinuxFileSystem::Exists(std::string_view path) {
  struct stat st;
  std::string real;
  return Map(path, &real).ok() && stat(real.c_str(), &st) == 0;
}

Status LinuxFileSystem::MakeDir(std::string_view path) {
  std::string real;
  KITE_RETURN_IF_ERROR(Map(path, &real));
  // Each missing level in turn, so that the parents exist first.
  for (size_t pos = 1; pos <= real.size(); ++pos) {
    if (pos != real.size() && real[pos] != '/') continue;
    std::string part = real.substr(0, pos);
    if (mkdir(part.c_str(), kDirMode) != 0 && errno != EEXIST) {
      return Status::IOError("make directory " + part, errno);
    }
  }
  // mkdir's EEXIST was let through, and it also comes when a plain file has the name; only this
  // check tells whether a directory is there.
  struct stat st;
  if (stat(real.c_str(), &st) != 0) return Status::IOError("make directory " + real, errno);
  if (!S_ISDIR(st.st_mode)) return Status::IOError("make directory " + real, ENOTDIR);
  return Status::OK();
}

Status LinuxFileSystem::RemoveDir(std::string_view path) {
  std::string real;
  KITE_RETURN_IF_ERROR(Map(path, &real));
  // rmdir takes only empty directories; one with entries comes back as IOError.
  if (rmdir(real.c_str()) != 0) return FromErrno("remove directory " + real, errno);
  return Status::OK();
}

}  // namespace kite::platform
