// The parts of the DOS path mapping that look at the disk: the letter-case-blind
// match of existing components, and reading the board's DRIVES.CFG.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "platform/dos_path.h"

namespace kite::platform {
namespace {

namespace fs = std::filesystem;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string CurrentDir() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

std::string FoldName(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = Upper(c);
  return s;
}

// Letter-case-blind names of recently listed directories, so that opening
// every file of a large directory under other-case names does not list it
// once per file. An entry is trusted only while the directory's modification
// time is what it was when listed AND was at least a second older than the
// listing: a change within the file system's time granularity after a listing
// would not move the time, and such an entry is listed afresh.
class DirCache {
 public:
  // The first name (in name order) of `dir` equal to `want` but for case;
  // empty when none.
  std::string Find(const fs::path& dir, const std::string& want) {
    std::error_code ec;
    fs::file_time_type mtime = fs::last_write_time(dir, ec);
    if (ec) return {};
    std::string key = dir.string();
    std::string folded = FoldName(want);
    std::lock_guard<std::mutex> lock(mu_);
    auto it = dirs_.find(key);
    if (it == dirs_.end() || it->second.mtime != mtime || !it->second.settled) {
      if (dirs_.size() >= kMaxDirs) dirs_.clear();
      Entry fresh;
      fresh.mtime = mtime;
      fresh.settled = mtime + std::chrono::seconds(1) < fs::file_time_type::clock::now();
      fs::directory_iterator iter(dir, ec);
      if (ec) return {};
      for (const auto& entry : iter) {
        std::string name = entry.path().filename().string();
        auto [slot, inserted] = fresh.names.emplace(FoldName(name), name);
        if (!inserted && name < slot->second) slot->second = name;
      }
      it = dirs_.insert_or_assign(key, std::move(fresh)).first;
    }
    auto found = it->second.names.find(folded);
    return found == it->second.names.end() ? std::string() : found->second;
  }

 private:
  static constexpr size_t kMaxDirs = 64;
  struct Entry {
    fs::file_time_type mtime;
    bool settled = false;
    std::unordered_map<std::string, std::string> names;  // folded -> first stored name
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> dirs_;
};

DirCache& Cache() {
  static DirCache* cache = new DirCache;  // never destroyed: used until exit
  return *cache;
}

// The name in `dir` that stands for `want`: itself when it exists as written,
// else the first (in name order) letter-case-blind match, else empty.
std::string FindNoCase(const fs::path& dir, const std::string& want) {
  std::error_code ec;
  if (fs::symlink_status(dir / want, ec).type() != fs::file_type::not_found && !ec) return want;
  return Cache().Find(dir, want);
}

}  // namespace

std::string MapDosPath(std::string_view path, const DriveMap& drives) {
  if (drives.board_dir.empty()) {
    // The current directory at the time of the call, as a relative path means.
    DriveMap here = drives;
    here.board_dir = CurrentDir();
    return MapDosPath(path, here);
  }
  SplitPath split = SplitDosPath(path, drives);
  fs::path p(split.root);
  bool resolving = true;
  for (const std::string& part : split.components) {
    if (resolving) {
      std::string found = FindNoCase(p, part);
      if (found.empty()) {
        resolving = false;  // nothing below a missing component can exist
        p /= part;
      } else {
        p /= found;
      }
    } else {
      p /= part;
    }
  }
  return p.string();
}

Status LoadDriveMap(std::string_view board_dir, DriveMap* out, const EnvLookup& getenv_fn) {
  DriveMap map;
  map.board_dir = std::string(board_dir);
  if (map.board_dir.empty()) map.board_dir = CurrentDir();
  fs::path cfg = MapDosPath("DRIVES.CFG", map);
  std::ifstream in(cfg, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return Status::IOError(cfg.string(), EIO);
    KITE_RETURN_IF_ERROR(ParseDriveConfig(text.str(), &map));
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("KITE_DRIVE_") + letter;
    const char* value = getenv_fn ? getenv_fn(name.c_str()) : std::getenv(name.c_str());
    if (value != nullptr && *value != '\0') map.drives[letter] = value;
  }
  *out = std::move(map);
  return Status::OK();
}

}  // namespace kite::platform
