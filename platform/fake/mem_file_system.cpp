/*
 * Keeps a directory tree in memory behind the FileSystem interface. A path is split by the DOS
 * path rules into names, the drive's directory first, and the tree is walked from one root,
 * matching each name exactly and then without regard to case. Open files share the State and their
 * FileData through shared_ptr, so they go on working after the file is removed or renamed. One
 * mutex guards the tree, bytes, locks and fault triggers.
 */
#include "platform/fake/mem_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/dos_path.h"
#include "platform/wildcard.h"

namespace kite::platform {

namespace {

// A byte range held by one open file. `owner` is a number given out per open, so two opens of the
// same file can conflict with each other.
struct LockRange {
  uint64_t owner;
  uint64_t begin;
  uint64_t end;  // exclusive
  LockMode mode;
};

// Shared by the tree and the open files, so bytes and locks outlive a Remove() until the last
// holder lets go.
struct FileData {
  std::vector<uint8_t> bytes;
  std::vector<LockRange> locks;
  int64_t mtime = 0;
};

// A file has `file` set and keeps its time there; `kids` and the `mtime` here serve directories.
struct Node {
  bool is_dir = true;
  std::shared_ptr<FileData> file;                     // files
  std::map<std::string, std::unique_ptr<Node>> kids;  // directories, by stored name
  int64_t mtime = 0;
};

// Removes `owner`'s locks over [begin, end), keeping the parts outside it.
void CutOwnerRange(std::vector<LockRange>* locks, uint64_t owner, uint64_t begin, uint64_t end) {
  std::vector<LockRange> kept;
  for (const LockRange& l : *locks) {
    // Ranges that merely touch do not overlap, as `end` is exclusive: a cut of [10, 20) leaves [0,
    // 10) alone.
    if (l.owner != owner || l.end <= begin || l.begin >= end) {
      kept.push_back(l);
      continue;
    }
    // A cut in the middle leaves two pieces: [4, 6) out of [0, 10) keeps [0, 4) and [6, 10), both
    // in the old mode.
    if (l.begin < begin) kept.push_back({owner, l.begin, begin, l.mode});
    if (l.end > end) kept.push_back({owner, end, l.end, l.mode});
  }
  *locks = std::move(kept);
}

}  // namespace

// What the file system shares with its open files. The methods here do not lock: `mu` is not
// recursive, so the caller must already hold it.
struct MemFileSystem::State {
  std::mutex mu;
  Node root;
  DriveMap drives;
  Clock* clock = nullptr;
  uint64_t next_owner = 1;
  // A fault hits call number `fail_at` (and, kAlways, every later one) of
  // its kind; 0: none armed.
  struct Trigger {
    int64_t calls = 0;
    int64_t fail_at = 0;
    Mode mode = Mode::kOnce;

    void Arm(int n, Mode m) {
      // Counts from the calls already made: after 3 calls, Arm(2) sets fail_at to 5, so one more
      // call passes and the one after it fails. Below 1 means the next call.
      fail_at = calls + (n < 1 ? 1 : n);
      mode = m;
    }
    bool Next() {
      // Counted even when nothing is armed, as write_count() and read_count() report this number.
      // A kOnce fault needs no disarming, since `calls` only grows and equals `fail_at` once.
      ++calls;
      if (fail_at == 0 || calls < fail_at) return false;
      return mode == Mode::kAlways || calls == fail_at;
    }
  };
  Trigger write_trigger;
  Trigger read_trigger;
  Fault fault = Fault::kIo;

  int64_t Now() {
    if (clock == nullptr) return 0;
    DateTime t = clock->Now();
    // Whole seconds, so two changes within the same second of the clock get the same time.
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  }

  static Node* Child(Node* dir, const std::string& name, std::string* stored = nullptr) {
    // The exact name goes first because names that differ only in case can stand side by side.
    // With README and readme present, `readme` finds its own entry and `ReadMe` finds README.
    // `stored` gets the name as the tree has it, which is the key needed to erase it.
    auto exact = dir->kids.find(name);
    if (exact != dir->kids.end()) {
      if (stored) *stored = exact->first;
      return exact->second.get();
    }
    for (auto& [kid_name, kid] : dir->kids) {  // name order: the first match wins
      if (EqualsNoCase(kid_name, name)) {
        if (stored) *stored = kid_name;
        return kid.get();
      }
    }
    return nullptr;
  }

  // The full component list, the drive's directory first.
  std::vector<std::string> Parts(std::string_view path) {
    SplitPath split = SplitDosPath(path, drives);
    // The drive's directory is itself a path. Splitting it against a map with no drives gives its
    // names, which go ahead of those of the path.
    std::vector<std::string> parts = SplitDosPath(split.root, DriveMap{"/", {}}).components;
    parts.insert(parts.end(), split.components.begin(), split.components.end());
    return parts;
  }

  // Walks the first `count` of `parts`, making missing directories.
  Status MakeDirs(const std::vector<std::string>& parts, size_t count, const std::string& what,
                  Node** out) {
    Node* n = &root;
    for (size_t i = 0; i < count; ++i) {
      // Existing directories are reused. A file in the way can only be met before the first
      // missing name, because a new directory is empty, so a failure leaves nothing half made.
      Node* kid = Child(n, parts[i]);
      if (kid == nullptr) {
        auto node = std::make_unique<Node>();
        node->mtime = Now();
        // The raw pointer stays good after the move below, which hands over ownership without
        // moving the node.
        kid = node.get();
        n->kids[parts[i]] = std::move(node);
      } else if (!kid->is_dir) {
        return Status::IOError(what, ENOTDIR);
      }
      n = kid;
    }
    *out = n;
    return Status::OK();
  }

  std::unique_ptr<Node> NewFile() {
    auto node = std::make_unique<Node>();
    node->is_dir = false;
    node->file = std::make_shared<FileData>();
    node->file->mtime = Now();
    return node;
  }

  // The node `parts` names; nullptr when it (or a directory above it) is missing.
  Node* Find(const std::vector<std::string>& parts, size_t count, std::string* real = nullptr) {
    Node* n = &root;
    if (real) real->clear();
    for (size_t i = 0; i < count; ++i) {
      // A file part way along has nothing below it, so the rest counts as missing.
      if (!n->is_dir) return nullptr;
      std::string stored;
      n = Child(n, parts[i], &stored);
      if (n == nullptr) return nullptr;
      if (real) *real += "/" + stored;
    }
    return n;
  }
  Node* Find(std::string_view path) {
    std::vector<std::string> parts = Parts(path);
    return Find(parts, parts.size());
  }

  // The directory that holds `parts`' last component, or the Status why none does.
  Status Parent(const std::vector<std::string>& parts, const std::string& what, Node** out) {
    if (parts.empty()) return Status::InvalidArgument(what + ": the root");
    // A file directly above the last name gives ENOTDIR below; a file higher up makes Find()
    // return null and so gives NotFound.
    Node* p = Find(parts, parts.size() - 1);
    if (p == nullptr) return Status::NotFound(what);
    if (!p->is_dir) return Status::IOError(what, ENOTDIR);
    *out = p;
    return Status::OK();
  }

  // Removes a file (dir false) or an empty directory (dir true).
  Status Unlink(std::string_view path, const std::string& what, bool dir) {
    std::vector<std::string> parts = Parts(path);
    Node* parent = nullptr;
    KITE_RETURN_IF_ERROR(Parent(parts, what, &parent));
    std::string stored;
    Node* n = Child(parent, parts.back(), &stored);
    if (n == nullptr) return Status::NotFound(what);
    if (n->is_dir != dir) return Status::IOError(what, dir ? ENOTDIR : EISDIR);
    if (dir && !n->kids.empty()) return Status::IOError(what, ENOTEMPTY);
    // Erases by the stored name, since the path may be written in another case. Just the tree's
    // share of the FileData goes; an open file keeps its bytes.
    parent->kids.erase(stored);
    return Status::OK();
  }
};

namespace {

using State = MemFileSystem::State;
using Fault = MemFileSystem::Fault;

void WriteBytes(FileData* f, uint64_t off, const uint8_t* src, size_t n) {
  // Without this an empty write past the end would make the file longer.
  if (n == 0) return;
  // The gap is filled with zeros: 2 bytes written at offset 10 of a 4-byte file make it 12 bytes
  // long, with zeros at 4 to 9.
  if (f->bytes.size() < off + n) f->bytes.resize(off + n);
  std::memcpy(f->bytes.data() + off, src, n);
}

// One open of a file. It holds the bytes and not the tree node, so the tree may change under it;
// `path_` keeps the name as opened and serves the error messages.
class MemFile : public File {
 public:
  MemFile(std::shared_ptr<State> state, std::shared_ptr<FileData> data, std::string path,
          bool writable, uint64_t owner)
      : state_(std::move(state)),
        data_(std::move(data)),
        path_(std::move(path)),
        writable_(writable),
        owner_(owner) {}
  ~MemFile() override {
    std::lock_guard<std::mutex> g(state_->mu);
    // Gives up the locks of this open alone; other opens of the file have other owner numbers. The
    // guard is gone before `state_` is, as members are destroyed after the body.
    CutOwnerRange(&data_->locks, owner_, 0, std::numeric_limits<uint64_t>::max());
  }

  Status ReadAt(uint64_t off, std::span<uint8_t> dst, size_t* got) override {
    std::lock_guard<std::mutex> g(state_->mu);
    *got = 0;
    // Comes before the range check, so a read at the end of the file is counted and can fail too.
    if (state_->read_trigger.Next()) return Status::IOError("read " + path_, EIO);
    if (off >= data_->bytes.size()) return Status::OK();
    *got = static_cast<size_t>(std::min<uint64_t>(dst.size(), data_->bytes.size() - off));
    std::memcpy(dst.data(), data_->bytes.data() + off, *got);
    return Status::OK();
  }

  Status WriteAt(uint64_t off, std::span<const uint8_t> src) override {
    std::lock_guard<std::mutex> g(state_->mu);
    // Comes before the trigger, so a write to a read-only file is not counted and does not use up
    // an armed fault.
    if (!writable_) return Status::IOError("write " + path_, EBADF);
    if (state_->write_trigger.Next()) {
      switch (state_->fault) {
        case Fault::kIo:
          return Status::IOError("write " + path_, EIO);
        case Fault::kDiskFull:
          return Status::IOError("write " + path_, ENOSPC);
        case Fault::kShortWrite:
          // Half the bytes, rounded down, reach the file before the error: a write of 5 leaves 2,
          // a write of 1 none.
          WriteBytes(data_.get(), off, src.data(), src.size() / 2);
          data_->mtime = state_->Now();
          return Status::IOError("short write " + path_, ENOSPC);
      }
    }
    WriteBytes(data_.get(), off, src.data(), src.size());
    data_->mtime = state_->Now();
    return Status::OK();
  }

  Status Size(uint64_t* size) override {
    std::lock_guard<std::mutex> g(state_->mu);
    *size = data_->bytes.size();
    return Status::OK();
  }

  Status Truncate(uint64_t size) override {
    std::lock_guard<std::mutex> g(state_->mu);
    if (!writable_) return Status::IOError("truncate " + path_, EBADF);
    // Grows the file with zeros as well as cutting it. This does not pass the write trigger, so it
    // is neither counted nor failed.
    data_->bytes.resize(size);
    data_->mtime = state_->Now();
    return Status::OK();
  }

  // Nothing is buffered: a write is visible to other opens as soon as it returns.
  Status Sync() override { return Status::OK(); }

  // The wait mode is ignored and a conflict gives Busy at once. Waiting here would hold the mutex
  // that the other owner needs for its Unlock().
  Status Lock(uint64_t off, uint64_t len, LockMode mode, Wait) override {
    std::lock_guard<std::mutex> g(state_->mu);
    uint64_t end;
    if (!Range(off, len, &end)) return Status::InvalidArgument("lock range of " + path_);
    for (const LockRange& l : data_->locks) {
      // The owner's own locks do not stand in its way, and two shared locks may overlap.
      if (l.owner == owner_ || l.end <= off || l.begin >= end) continue;
      if (l.mode == LockMode::kExclusive || mode == LockMode::kExclusive) {
        return Status::Busy("lock " + path_ + " at " + std::to_string(off));
      }
    }
    // Done after the conflict check, so a refused lock leaves the old ones in place. The new range
    // replaces what the owner held there: a shared lock on [4, 6) inside an exclusive [0, 10)
    // leaves the two outer parts exclusive.
    CutOwnerRange(&data_->locks, owner_, off, end);
    data_->locks.push_back({owner_, off, end, mode});
    return Status::OK();
  }

  Status Unlock(uint64_t off, uint64_t len) override {
    std::lock_guard<std::mutex> g(state_->mu);
    uint64_t end;
    if (!Range(off, len, &end)) return Status::InvalidArgument("lock range of " + path_);
    CutOwnerRange(&data_->locks, owner_, off, end);
    return Status::OK();
  }

 private:
  // Length 0 reaches to the end of any file, as with fcntl.
  static bool Range(uint64_t off, uint64_t len, uint64_t* end) {
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    // Comparing `len` with what is left above `off` avoids a sum that could wrap around.
    if (off > kMax || len > kMax - off) return false;
    *end = len == 0 ? std::numeric_limits<uint64_t>::max() : off + len;
    return true;
  }

  std::shared_ptr<State> state_;
  std::shared_ptr<FileData> data_;
  std::string path_;
  bool writable_;
  uint64_t owner_;
};

DirEntry EntryOf(const std::string& name, const Node& n) {
  DirEntry e;
  e.name = name;
  e.is_dir = n.is_dir;
  e.size = n.is_dir ? 0 : n.file->bytes.size();
  e.mtime = n.is_dir ? n.mtime : n.file->mtime;
  return e;
}

}  // namespace

MemFileSystem::MemFileSystem(Clock* clock) : state_(std::make_shared<State>()) {
  state_->drives.board_dir = "/";
  // Not owned: a clock given here must outlive the file system and its open files, which ask it
  // for the time of each change.
  state_->clock = clock;
}

MemFileSystem::~MemFileSystem() = default;

void MemFileSystem::MapDrive(char letter, std::string dir) {
  std::lock_guard<std::mutex> g(state_->mu);
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // The directory is neither checked nor made here.
  state_->drives.drives[letter] = std::move(dir);
}

Result<std::unique_ptr<File>> MemFileSystem::Open(std::string_view path, Access access,
                                                  Create create) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  std::string what(path);
  if (create == Create::kTruncate && access == Access::kRead) {
    return Status::InvalidArgument("truncate read-only " + what);
  }
  std::vector<std::string> parts = state_->Parts(path);
  Node* parent = nullptr;
  // Missing directories are an error here, while WriteFile() makes them.
  KITE_RETURN_IF_ERROR(state_->Parent(parts, "open " + what, &parent));
  std::string stored;
  Node* n = State::Child(parent, parts.back(), &stored);
  if (n != nullptr && n->is_dir) return Status::IOError("open " + what, EISDIR);
  if (n == nullptr) {
    if (create == Create::kOpenExisting) return Status::NotFound("open " + what);
    auto node = state_->NewFile();
    n = node.get();
    parent->kids[parts.back()] = std::move(node);
  } else if (create == Create::kCreateNew) {
    return Status::AlreadyExists("open " + what);
  } else if (create == Create::kTruncate) {
    // Cleared in place, so other opens of the file see it empty too.
    n->file->bytes.clear();
    n->file->mtime = state_->Now();
  }
  return std::unique_ptr<File>(
      new MemFile(state_, n->file, what, access == Access::kReadWrite, state_->next_owner++));
}

Status MemFileSystem::Remove(std::string_view path) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->Unlink(path, "erase " + std::string(path), /*dir=*/false);
}

Status MemFileSystem::Rename(std::string_view from, std::string_view to) {
  return Move(from, to, /*replace=*/true);
}

Status MemFileSystem::RenameNoReplace(std::string_view from, std::string_view to) {
  return Move(from, to, /*replace=*/false);
}

// The checks all run before the tree is touched, so a failed rename leaves it as it was.
Status MemFileSystem::Move(std::string_view from, std::string_view to, bool replace) {
  if (HasNul(from) || HasNul(to)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  std::string what = "rename " + std::string(from) + " to " + std::string(to);
  std::vector<std::string> src = state_->Parts(from);
  std::vector<std::string> dst = state_->Parts(to);
  Node* src_parent = nullptr;
  Node* dst_parent = nullptr;
  KITE_RETURN_IF_ERROR(state_->Parent(src, what, &src_parent));
  KITE_RETURN_IF_ERROR(state_->Parent(dst, what, &dst_parent));
  std::string src_name, dst_name;
  Node* n = State::Child(src_parent, src.back(), &src_name);
  if (n == nullptr) return Status::NotFound(what);
  // Without replacing, only the name exactly as written counts as taken.
  if (!replace && dst_parent->kids.count(dst.back()) != 0) return Status::AlreadyExists(what);
  Node* old = replace ? State::Child(dst_parent, dst.back(), &dst_name) : nullptr;
  // Both paths name the same node. Going on would erase it below as the target being replaced.
  if (old == n) return Status::OK();
  if (n->is_dir) {
    // A directory cannot move below itself.
    std::string real_src, real_dst;
    // Compares the stored spellings, as the paths may differ in case. The target itself need not
    // exist, so its parent is looked up.
    state_->Find(src, src.size(), &real_src);
    state_->Find(dst, dst.size() - 1, &real_dst);
    // The added slashes keep siblings apart: /a may move into /ab, but not into /a/b.
    if ((real_dst + "/").rfind(real_src + "/", 0) == 0) return Status::IOError(what, EINVAL);
  }
  if (old != nullptr) {
    if (old->is_dir != n->is_dir) return Status::IOError(what, old->is_dir ? EISDIR : ENOTDIR);
    if (old->is_dir && !old->kids.empty()) return Status::IOError(what, ENOTEMPTY);
    // The replaced entry's spelling stays: renaming onto `log.txt` when the tree has LOG.TXT gives
    // LOG.TXT.
    dst_parent->kids.erase(dst_name);
  } else {
    dst_name = dst.back();
  }
  // Taken out before the erase, which would otherwise destroy the node and all below it.
  std::unique_ptr<Node> moving = std::move(src_parent->kids[src_name]);
  src_parent->kids.erase(src_name);
  dst_parent->kids[dst_name] = std::move(moving);
  return Status::OK();
}

Status MemFileSystem::List(std::string_view dir, std::string_view pattern,
                           std::vector<DirEntry>* out) {
  if (HasNul(dir)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  out->clear();
  Node* d = state_->Find(dir);
  if (d == nullptr) return Status::NotFound("list " + std::string(dir));
  if (!d->is_dir) return Status::IOError("list " + std::string(dir), ENOTDIR);
  // The map keeps names in byte order, so listings are repeatable, with capitals ahead of small
  // letters.
  for (const auto& [name, kid] : d->kids) {
    if (MatchWildcard(pattern, name)) out->push_back(EntryOf(name, *kid));
  }
  return Status::OK();
}

Status MemFileSystem::Stat(std::string_view path, DirEntry* out) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  std::vector<std::string> parts = state_->Parts(path);
  std::string real;
  // `real` has the stored spelling, and its last name becomes the entry's. It is empty for the
  // root, which is named `/`.
  Node* n = state_->Find(parts, parts.size(), &real);
  if (n == nullptr) return Status::NotFound("stat " + std::string(path));
  *out = EntryOf(real.empty() ? "/" : real.substr(real.find_last_of('/') + 1), *n);
  return Status::OK();
}

bool MemFileSystem::Exists(std::string_view path) {
  if (HasNul(path)) return false;
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->Find(path) != nullptr;
}

bool MemFileSystem::ExistsAsWritten(std::string_view path) {
  if (HasNul(path)) return false;
  std::lock_guard<std::mutex> g(state_->mu);
  std::vector<std::string> parts = state_->Parts(path);
  Node* parent = nullptr;
  if (!state_->Parent(parts, std::string(path), &parent).ok()) return false;
  // The last name must match to the letter; the directories above it were still found without
  // regard to case.
  return parent->kids.count(parts.back()) != 0;
}

Result<std::unique_ptr<File>> MemFileSystem::CreateNewAsWritten(std::string_view path) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  std::string what(path);
  std::vector<std::string> parts = state_->Parts(path);
  Node* parent = nullptr;
  KITE_RETURN_IF_ERROR(state_->Parent(parts, "open " + what, &parent));
  // A name that differs only in case does not count as taken, unlike in Open() with kCreateNew.
  if (parent->kids.count(parts.back()) != 0) return Status::AlreadyExists("open " + what);
  auto node = state_->NewFile();
  Node* n = node.get();
  parent->kids[parts.back()] = std::move(node);
  return std::unique_ptr<File>(new MemFile(state_, n->file, what, true, state_->next_owner++));
}

Status MemFileSystem::MakeDir(std::string_view path) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  std::vector<std::string> parts = state_->Parts(path);
  Node* dir = nullptr;
  // Makes missing parents too, and succeeds when the directory is already there.
  return state_->MakeDirs(parts, parts.size(), "make directory " + std::string(path), &dir);
}

Status MemFileSystem::RemoveDir(std::string_view path) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->Unlink(path, "remove directory " + std::string(path), /*dir=*/true);
}

Status MemFileSystem::SetOwnerOnly(std::string_view path) {
  // Exists() and RealPath() take the mutex themselves, so it must not be held here.
  if (!Exists(path)) return Status::NotFound(std::string(path));
  owner_only_.insert(RealPath(path));
  return Status::OK();
}

std::string MemFileSystem::RealPath(std::string_view path) {
  if (HasNul(path)) return {};
  std::lock_guard<std::mutex> g(state_->mu);
  std::vector<std::string> parts = state_->Parts(path);
  std::string real;
  Node* n = &state_->root;
  size_t i = 0;
  // Follows the tree as far as it goes; the loop after it adds the remaining names as written.
  // With just /Data present, /data/new/x gives /Data/new/x.
  for (; i < parts.size() && n != nullptr && n->is_dir; ++i) {
    std::string stored;
    Node* kid = State::Child(n, parts[i], &stored);
    if (kid == nullptr) break;
    real += "/" + stored;
    n = kid;
  }
  for (; i < parts.size(); ++i) real += "/" + parts[i];
  return real.empty() ? "/" : real;
}

void MemFileSystem::FailAfter(int n, Fault fault, Mode mode) {
  std::lock_guard<std::mutex> g(state_->mu);
  state_->write_trigger.Arm(n, mode);
  // One kind serves the single write trigger, so a new call replaces the fault armed before.
  state_->fault = fault;
}

void MemFileSystem::FailReadAfter(int n, Mode mode) {
  std::lock_guard<std::mutex> g(state_->mu);
  state_->read_trigger.Arm(n, mode);
}

void MemFileSystem::ClearFault() {
  std::lock_guard<std::mutex> g(state_->mu);
  // Disarms without resetting `calls`, so the counts run on.
  state_->write_trigger.fail_at = 0;
  state_->read_trigger.fail_at = 0;
}

int64_t MemFileSystem::write_count() const {
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->write_trigger.calls;
}

int64_t MemFileSystem::read_count() const {
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->read_trigger.calls;
}

Status MemFileSystem::WriteFile(std::string_view path, std::string_view contents) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  std::string what = "write " + std::string(path);
  std::vector<std::string> parts = state_->Parts(path);
  if (parts.empty()) return Status::InvalidArgument(what + ": the root");
  Node* dir = nullptr;
  // Sets a file up directly, making its directories and passing by the write trigger, so an armed
  // fault does not hit it.
  KITE_RETURN_IF_ERROR(state_->MakeDirs(parts, parts.size() - 1, what, &dir));
  Node* n = State::Child(dir, parts.back());
  if (n != nullptr && n->is_dir) return Status::IOError(what, EISDIR);
  if (n == nullptr) {
    auto node = state_->NewFile();
    n = node.get();
    dir->kids[parts.back()] = std::move(node);
  }
  // An existing file keeps its FileData, so those who have it open see the new contents.
  n->file->bytes.assign(contents.begin(), contents.end());
  n->file->mtime = state_->Now();
  return Status::OK();
}

Result<std::string> MemFileSystem::ReadFile(std::string_view path) {
  if (HasNul(path)) return Status::InvalidArgument("NUL in a file name");
  std::lock_guard<std::mutex> g(state_->mu);
  Node* n = state_->Find(path);
  if (n == nullptr) return Status::NotFound("read " + std::string(path));
  if (n->is_dir) return Status::IOError("read " + std::string(path), EISDIR);
  return std::string(n->file->bytes.begin(), n->file->bytes.end());
}

Status MemFileSystem::TruncateTo(std::string_view path, uint64_t size) {
  std::lock_guard<std::mutex> g(state_->mu);
  Node* n = state_->Find(path);
  if (n == nullptr || n->is_dir) return Status::NotFound("truncate " + std::string(path));
  // A larger size changes nothing. The mtime stays, so the damage does not show in the file's
  // time.
  if (size < n->file->bytes.size()) n->file->bytes.resize(size);
  return Status::OK();
}

Status MemFileSystem::FlipByte(std::string_view path, uint64_t offset) {
  std::lock_guard<std::mutex> g(state_->mu);
  Node* n = state_->Find(path);
  if (n == nullptr || n->is_dir) return Status::NotFound("flip " + std::string(path));
  if (offset >= n->file->bytes.size()) return Status::InvalidArgument("flip past the end");
  // Neither counted as a write nor given a new mtime; a second flip at the same offset restores
  // the byte.
  n->file->bytes[offset] ^= 0xFF;
  return Status::OK();
}

}  // namespace kite::platform
