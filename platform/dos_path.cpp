#include "platform/dos_path.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "platform/wildcard.h"

namespace kite::platform {
namespace {

namespace fs = std::filesystem;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string BoardDir(const DriveMap& drives) {
  if (!drives.board_dir.empty()) return drives.board_dir;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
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

SplitPath SplitDosPath(std::string_view path, const DriveMap& drives) {
  SplitPath out;
  std::string_view rest = path;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    auto it = drives.drives.find(Upper(rest[0]));
    out.root = it != drives.drives.end() ? it->second : BoardDir(drives);
    rest.remove_prefix(2);
  } else if (!rest.empty() && rest[0] == '/') {
    out.root = "/";
  } else {
    out.root = BoardDir(drives);
  }
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t end = rest.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(pos, end - pos);
    if (part == "..") {
      if (!out.components.empty()) out.components.pop_back();
    } else if (!part.empty() && part != ".") {
      out.components.emplace_back(part);
    }
    pos = end + 1;
  }
  return out;
}

std::string MapDosPath(std::string_view path, const DriveMap& drives) {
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

Status ParseDriveConfig(std::string_view text, DriveMap* out) {
  std::map<char, std::string> parsed;
  int line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.size() < 3 || !IsLetter(line[0]) || line[1] != ':' ||
        (line[2] != ' ' && line[2] != '\t') || Trim(line.substr(2)).empty()) {
      return Status::InvalidArgument("DRIVES.CFG line " + std::to_string(line_no) +
                                     ": expected \"X: /directory\"");
    }
    std::string dir(Trim(line.substr(2)));
    if (dir[0] != '/') dir = (fs::path(BoardDir(*out)) / dir).string();
    parsed[Upper(line[0])] = dir;
  }
  for (auto& [letter, dir] : parsed) out->drives[letter] = dir;
  return Status::OK();
}

Status LoadDriveMap(std::string_view board_dir, DriveMap* out, const EnvLookup& getenv_fn) {
  DriveMap map;
  map.board_dir = std::string(board_dir);
  if (map.board_dir.empty()) map.board_dir = BoardDir(map);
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
