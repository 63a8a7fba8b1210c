#include "frontend/board_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "msgbase/records/node_record.h"
#include "msgbase/records/record_file.h"
#include "msgbase/util/strings.h"

namespace kite::frontend {
namespace {

namespace fs = std::filesystem;

// A door command line is one line; anything this big was not written by kite3.
constexpr uintmax_t kMaxDoorFileBytes = 64 * 1024;

class DiskBoardFiles : public BoardFiles {
 public:
  DiskBoardFiles(std::string board_dir, platform::FileSystem* fs)
      : dir_(std::move(board_dir)), fs_(fs) {}

  Result<std::optional<std::string>> TakeDoorFile(int node) override {
    std::optional<fs::path> path = FindDoorFile(node);
    if (!path) return std::optional<std::string>();
    std::error_code ec;
    fs::file_status st = fs::symlink_status(*path, ec);
    uintmax_t size = fs::is_regular_file(st) ? fs::file_size(*path, ec) : 0;
    if (!fs::is_regular_file(st) || ec || size > kMaxDoorFileBytes) {
      fs::remove(*path, ec);
      return Status::Corruption(path->filename().string() +
                                ": not a plain file of a door command line");
    }
    std::ifstream in(*path, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool read_ok = !in.bad();
    fs::remove(*path, ec);
    if (!read_ok) return Status::IOError("read " + path->string(), EIO);
    if (ec) return Status::IOError("remove " + path->string(), ec.value());
    std::string script;
    for (char c : raw) {
      if (c == '\r') continue;
      if (c == '\x1a') break;  // DOS end-of-file mark
      script.push_back(c);
    }
    return std::optional<std::string>(std::move(script));
  }

  void DiscardDoorFile(int node) override {
    while (std::optional<fs::path> path = FindDoorFile(node)) {
      std::error_code ec;
      if (!fs::remove(*path, ec)) break;
    }
  }

  Result<bool> NodeInUse(int node) override {
    auto file = OpenNodeFile();
    if (!file.ok()) return file.status().IsNotFound() ? Result<bool>(false) : file.status();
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
    msgbase::NodeRecord cleared = *rec;
    cleared.in_use = false;
    cleared.in_chat = false;
    cleared.at_menu = false;
    return (*file)->Write(static_cast<uint64_t>(node), cleared);
  }

  Result<bool> ClaimNode(int node) override {
    if (claims_ == nullptr) {
      auto f = fs_->Open((fs::path(dir_) / kNodeClaimFile).string(), platform::Access::kReadWrite,
                         platform::Create::kOpenOrCreate);
      if (!f.ok()) return f.status();
      claims_ = std::move(f.value());
    }
    if (held_.count(node) != 0) return true;
    auto lock = std::make_unique<msgbase::RangeLock>(*claims_, msgbase::NodeClaimByte(node), 1,
                                                     platform::Wait::kNoWait);
    const Status& s = lock->status();
    if (s.IsBusy()) return false;
    if (!s.ok()) return s;
    held_[node] = std::move(lock);
    return true;
  }

  Status ReleaseNode(int node) override {
    auto it = held_.find(node);
    if (it == held_.end()) return Status::OK();
    Status s = it->second->Release();
    held_.erase(it);
    return s;
  }

 private:
  using NodeFile = msgbase::RecordFile<msgbase::NodeCodec>;

  Result<std::unique_ptr<NodeFile>> OpenNodeFile() {
    return NodeFile::Open(*fs_, (fs::path(dir_) / msgbase::kNodeFileName).string(),
                          platform::Create::kOpenExisting);
  }

  std::optional<fs::path> FindDoorFile(int node) {
    std::string name = DoorFileName(node);
    std::error_code ec;
    fs::path exact = fs::path(dir_) / name;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
      if (msgbase::EqualIgnoringCase(entry.path().filename().string(), name)) return entry.path();
    }
    return std::nullopt;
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
