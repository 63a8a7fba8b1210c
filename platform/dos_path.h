// Mapping the DOS paths of settings and data (`K:\MESSAGE\17.MSG`, `USERS.KT3`)
// to Linux paths, in one place.
//
//  - `\` and `/` both separate components.
//  - `X:` (any letter case) maps through the DriveMap. A drive without an entry
//    maps to the board directory itself: `C:\KITE3\USERS.KT3` is
//    `<board>/KITE3/USERS.KT3`.
//  - A path starting with `\` (the root of the current drive) and a relative
//    path are both taken below the board directory. A path starting with `/` is
//    already a Linux path.
//  - `.` is dropped; `..` goes up one component but never above the drive's
//    root (or the board directory), as on DOS.
//  - Every EXISTING component is matched letter-case-blind (`Users.kt3`,
//    `USERS.KT3`, `users.kt3` are one file); an exact-case match is preferred
//    when several exist. A component that does not exist yet keeps the name as
//    written, and so does everything below it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace kite::platform {

struct DriveMap {
  // Relative paths and unmapped drives are taken below this directory; empty
  // means the current directory.
  std::string board_dir;
  // Upper-case drive letter -> Linux directory.
  std::map<char, std::string> drives;
};

// The purely textual part of the mapping: the Linux directory the path starts
// from (taken literally) and the components below it, with `.`/`..` resolved.
struct SplitPath {
  std::string root;
  std::vector<std::string> components;
};
SplitPath SplitDosPath(std::string_view path, const DriveMap& drives);

// The full mapping, matching existing components letter-case-blind on disk
// (an empty board directory is the current one at the time of the call). It
// and LoadDriveMap look at the disk, so they are the Linux file system's own
// (platform/linux/linux_dos_path.cpp); the fakes need only SplitDosPath.
std::string MapDosPath(std::string_view path, const DriveMap& drives);

// Looks an environment variable up; nullptr when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// Builds the drive map of a board: the optional file `DRIVES.CFG` in
// `board_dir` holds lines `K: /srv/bbs/msg` (blank lines and lines starting
// with `;` or `#` are skipped; a relative directory is taken below the board
// directory), and an environment variable `KITE_DRIVE_K=/srv/bbs/msg` wins over
// the file. A missing file is not an error; a malformed line is
// InvalidArgument naming the line, and nothing of the file is used then.
Status LoadDriveMap(std::string_view board_dir, DriveMap* out,
                    const EnvLookup& getenv_fn = nullptr);

// Parses the text of a DRIVES.CFG into `out->drives` (see LoadDriveMap).
Status ParseDriveConfig(std::string_view text, DriveMap* out);

}  // namespace kite::platform
