/*
 * Splits DOS paths into a Linux root and a list of components, and reads drive letters from
 * configuration text. Both work on text alone and never look at the disk. They share the DriveMap:
 * ParseDriveConfig fills its drives under upper-case letters, and SplitDosPath looks letters up in
 * that form, so the configuration has to be parsed before paths that depend on it are split.
 */
#include "platform/dos_path.h"

#include <map>
#include <string>

namespace kite::platform {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The Linux file system fills an empty board directory in with the current
// one before it maps; "." stands for it here.
std::string BoardDir(const DriveMap& drives) {
  return drives.board_dir.empty() ? std::string(".") : drives.board_dir;
}

std::string JoinPath(const std::string& dir, std::string_view below) {
  // An empty directory adds no slash, since that would turn a relative name into an absolute one.
  if (dir.empty() || dir.back() == '/') return dir + std::string(below);
  return dir + "/" + std::string(below);
}

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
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
  // Running while pos equals the size lets a trailing separator end in an empty part, which is
  // dropped like a leading or doubled one. So `K:\A\..\..\B` leaves only B: the first `..` removes
  // A and the second finds nothing to remove.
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

Status ParseDriveConfig(std::string_view text, DriveMap* out) {
  // Entries gather here first, so an error on a later line leaves the caller's map as it was.
  std::map<char, std::string> parsed;
  int line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so the number in the message is the one
    // an editor shows.
    ++line_no;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.size() < 3 || !IsLetter(line[0]) || line[1] != ':' ||
        (line[2] != ' ' && line[2] != '\t') || Trim(line.substr(2)).empty()) {
      return Status::InvalidArgument("DRIVES.CFG line " + std::to_string(line_no) +
                                     ": expected \"X: /directory\"");
    }
    std::string dir(Trim(line.substr(2)));
    // Uses the board directory already in *out, which the caller must therefore set before
    // parsing.
    if (dir[0] != '/') dir = JoinPath(BoardDir(*out), dir);
    parsed[Upper(line[0])] = dir;
  }
  for (auto& [letter, dir] : parsed) out->drives[letter] = dir;
  return Status::OK();
}

}  // namespace kite::platform
