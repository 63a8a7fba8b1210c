/*
 * Handles three kinds of file in the board folder: door batch files, the node file, and a claim
 * file whose byte locks keep two front ends off the same node. A door file is found by listing the
 * folder, then checked, read and removed before its text is handed on, so no script is returned
 * while its file remains. The node file is opened afresh for each query, while the claim file
 * stays open from the first claim on, because the locks in held_ depend on it.
 */
#include "frontend/board_files.h"

#include <map>
#include <vector>

#include "msgbase/records/node_record.h"
#include "msgbase/records/record_file.h"
#include "msgbase/util/strings.h"

namespace kite::frontend {
namespace {

// A door command line is one line; anything this big was not written by kite3.
constexpr uint64_t kMaxDoorFileBytes = 64 * 1024;

class DiskBoardFiles : public BoardFiles {
 public:
  DiskBoardFiles(std::string board_dir, platform::FileSystem* fs)
      : dir_(std::move(board_dir)), fs_(fs) {}

  Result<std::optional<std::string>> TakeDoorFile(int node) override {
    std::optional<platform::DirEntry> entry = FindDoorFile(node);
    if (!entry) return std::optional<std::string>();
    const std::string path = InBoard(entry->name);
    // Judged from the directory entry, before any open: opening a link would follow it, and
    // opening a pipe could block.
    if (entry->is_dir || entry->other_type || entry->size > kMaxDoorFileBytes) {
      (void)fs_->Remove(path);
      return Status::Corruption(entry->name + ": not a plain file of a door command line");
    }
    Result<std::string> raw = ReadDoorFile(path);
    // Removed before either result is looked at, so an unreadable file does not turn up again at
    // the next call. If the removal fails the text is withheld, as the same script would otherwise
    // be found and run a second time.
    Status removed = fs_->Remove(path);
    if (!raw.ok()) return raw.status();
    if (!removed.ok()) return removed;
    std::string script;
    // "DOOR.EXE\r\n\x1a junk" comes out as "DOOR.EXE\n": carriage returns are dropped wherever
    // they stand, and nothing after the mark is kept.
    for (char c : *raw) {
      if (c == '\r') continue;
      if (c == '\x1a') break;  // DOS end-of-file mark
      script.push_back(c);
    }
    return std::optional<std::string>(std::move(script));
  }

  void DiscardDoorFile(int node) override {
    // A case-sensitive folder can hold several spellings of the name, and each pass finds one. A
    // failed removal has to end the loop, or the same entry would be found for ever.
    while (std::optional<platform::DirEntry> entry = FindDoorFile(node)) {
      if (!fs_->Remove(InBoard(entry->name)).ok()) break;
    }
  }

  Result<bool> NodeInUse(int node) override {
    auto file = OpenNodeFile();
    if (!file.ok()) return file.status().IsNotFound() ? Result<bool>(false) : file.status();
    // The node number is the record index as it stands, so node 2 is the third record in the file.
    auto rec = (*file)->Read(static_cast<uint64_t>(node));
    if (!rec.ok()) return rec.status().IsNotFound() ? Result<bool>(false) : rec.status();
    return rec->in_use;
  }

  Status ClearNodeInUse(int node) override {
    auto file = OpenNodeFile();
    if (!file.ok()) return file.status().IsNotFound() ? Status::OK() : file.status();
    auto rec = (*file)->Read(static_cast<uint64_t>(node));
    if (!rec.ok()) return rec.status().IsNotFound() ? Status::OK() : rec.status();
    if (!rec->in_use) return Status::OK();
    // Starts from the record just read, so the user name, the activity and the other fields are
    // written back as they were.
    msgbase::NodeRecord cleared = *rec;
    cleared.in_use = false;
    cleared.in_chat = false;
    cleared.at_menu = false;
    return (*file)->Write(static_cast<uint64_t>(node), cleared);
  }

  Result<bool> ClaimNode(int node) override {
    if (claims_ == nullptr) {
      auto f = fs_->Open(InBoard(kNodeClaimFile), platform::Access::kReadWrite,
                         platform::Create::kOpenOrCreate);
      if (!f.ok()) return f.status();
      claims_ = std::move(f.value());
    }
    // A node we already hold is answered from the map. Storing a second lock on the same byte
    // would destroy the first one after the new one was taken.
    if (held_.count(node) != 0) return true;
    auto lock = std::make_unique<msgbase::RangeLock>(*claims_, msgbase::NodeClaimByte(node), 1,
                                                     platform::Wait::kNoWait);
    const Status& s = lock->status();
    // With kNoWait, a byte locked by someone else shows as Busy, which is an ordinary answer;
    // other failures go back as errors, so they are not mistaken for a taken node.
    if (s.IsBusy()) return false;
    if (!s.ok()) return s;
    held_[node] = std::move(lock);
    return true;
  }

  Status ReleaseNode(int node) override {
    auto it = held_.find(node);
    if (it == held_.end()) return Status::OK();
    // The status is fetched before the erase destroys the lock. The entry goes even when the
    // unlock failed, so a later ClaimNode tries for a real lock again.
    Status s = it->second->Release();
    held_.erase(it);
    return s;
  }

 private:
  using NodeFile = msgbase::RecordFile<msgbase::NodeCodec>;

  Result<std::unique_ptr<NodeFile>> OpenNodeFile() {
    // Never creates the node file; a missing one comes back as NotFound, which the callers turn
    // into "free".
    return NodeFile::Open(*fs_, InBoard(msgbase::kNodeFileName), platform::Create::kOpenExisting);
  }

  std::string InBoard(std::string_view name) const {
    std::string path = dir_;
    if (path.empty() || path.back() != '/') path += '/';
    return path + std::string(name);
  }

  // The door file of `node` in any letter case (the name as written first),
  // links and special files included: they are refused, not followed.
  std::optional<platform::DirEntry> FindDoorFile(int node) {
    const std::string name = DoorFileName(node);
    std::vector<platform::DirEntry> found;
    if (!fs_->List(dir_, name, &found).ok()) return std::nullopt;
    std::optional<platform::DirEntry> pick;
    for (platform::DirEntry& e : found) {
      if (!msgbase::EqualIgnoringCase(e.name, name)) continue;
      if (!pick || e.name == name) pick = std::move(e);
    }
    return pick;
  }

  Result<std::string> ReadDoorFile(const std::string& path) {
    auto f = fs_->Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
    if (!f.ok()) return f.status();
    // One byte more than the limit, to notice a file that grew after it was listed: 65,536 bytes
    // still pass, while a read of 65,537 is refused.
    std::string raw(kMaxDoorFileBytes + 1, '\0');
    size_t got = 0;
    KITE_RETURN_IF_ERROR((*f)->ReadAt(
        0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(raw.data()), raw.size()), &got));
    if (got > kMaxDoorFileBytes) return Status::Corruption(path + ": grew past a door command line");
    raw.resize(got);
    return raw;
  }

  std::string dir_;
  platform::FileSystem* fs_;
  std::unique_ptr<platform::File> claims_;
  // The claims of our nodes; declared after claims_, so they go before the file.
  std::map<int, std::unique_ptr<msgbase::RangeLock>> held_;
};

}  // namespace

std::unique_ptr<BoardFiles> NewDiskBoardFiles(std::string board_dir, platform::FileSystem* fs) {
  return std::make_unique<DiskBoardFiles>(std::move(board_dir), fs);
}

}  // namespace kite::frontend
