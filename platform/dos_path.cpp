#include "platform/dos_path.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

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

// The name in `dir` that stands for `want`: itself when it exists as written,
// else the first (in name order) letter-case-blind match, else empty.
std::string FindNoCase(const fs::path& dir, const std::string& want) {
  std::error_code ec;
  if (fs::symlink_status(dir / want, ec).type() != fs::file_type::not_found && !ec) return want;
  std::string best;
  fs::directory_iterator it(dir, ec);
  if (ec) return best;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (EqualsNoCase(name, want) && (best.empty() || name < best)) best = name;
  }
  return best;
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
