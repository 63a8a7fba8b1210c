/*
 * Gives the file commands their common ground: one catalog per session held in FilesState, access
 * and directory lookups against the control file's tables, prompts, and fixed-column text.
 * Commands reach the catalog through TheCatalog, and OpenCatalog fills the same slot whichever
 * call comes first. File names pass from AskFileName, which leaves a dot on a name without an
 * extension, to LocateFile and DiskFileSize, which drop it again through PlainName before they
 * look on disk.
 */
#include "host/files/files_common.h"

#include <algorithm>
#include <cstdio>

#include "msgbase/util/dates.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

void OpenCatalog(Session& s) {
  FilesState& st = s.State<FilesState>();
  // Assigning here destroys a catalog opened earlier, so a reference got from TheCatalog must not
  // be kept across this call.
  st.catalog = ValueOrFatal(Catalog::Open(s.fs(), s.config().catalog_file));
}

Catalog& TheCatalog(Session& s) {
  FilesState& st = s.State<FilesState>();
  if (!st.catalog) OpenCatalog(s);
  return *st.catalog;
}

void EnsureQuickIndex(Session& s) {
  FilesState& st = s.State<FilesState>();
  if (st.catalog && st.catalog->index_built()) return;
  s.io().SendLine("Standby, Generating quick file index.....");
  if (!st.catalog) {
    // Opening also builds the index, so a rebuild after it would only repeat the work.
    OpenCatalog(s);
    return;
  }
  FatalIfError(st.catalog->RebuildIndex());
}

bool CanEnterFileArea(Session& s, int area) {
  // Tested before the conference's own area, so a conference set to area 99 or 255 still does not
  // open it to ordinary callers.
  if ((area == msgbase::kUnplacedUploadsArea || area == msgbase::kMissingFilesArea) &&
      !s.is_sysop) {
    return false;
  }
  if (area != 0 && area == s.conference.file_area) return true;
  const FileAreaEntry* row = s.control.FindFileArea(area);
  if (row == nullptr) return true;
  return row->access.Admits(s.user.access_level, s.caller_flags());
}

std::string PlainName(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

std::string JoinDosPath(std::string_view dir, std::string_view name) {
  std::string d(dir);
  while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  if (d.empty()) return std::string(name);
  return d + "\\" + std::string(name);
}

std::string LocateFile(Session& s, const std::string& file_name) {
  const std::string plain = PlainName(file_name);
  // A name with a separator or a drive colon finds nothing, which keeps the search to entries
  // directly inside the listed directories.
  if (plain.empty() || plain.find_first_of("\\/:") != std::string::npos) return {};
  for (const DirEntry& d : s.control.dirs) {
    std::string dir = d.path;
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    platform::DirEntry st;
    if (s.fs().Stat(JoinDosPath(dir, plain), &st).ok() && !st.is_dir) return dir;
  }
  return {};
}

std::string LocateCatalogFile(Session& s, const std::string& name, const std::string& ext) {
  // An empty extension gives "NAME.", and LocateFile drops that dot.
  return LocateFile(s, name + "." + ext);
}

int64_t DiskFileSize(Session& s, const std::string& dir, const std::string& file_name) {
  const std::string plain = PlainName(file_name);
  platform::DirEntry st;
  if (!s.fs().Stat(JoinDosPath(dir, plain), &st).ok() || st.is_dir) return 0;
  return static_cast<int64_t>(st.size);
}

const DirEntry* UploadDirEntry(Session& s) {
  for (const DirEntry& d : s.control.dirs) {
    // The pointer leads into s.control.dirs and lasts only as long as that table is left
    // unchanged.
    if (d.upload) return &d;
  }
  return nullptr;
}

std::string FileAreaName(Session& s, int area) {
  if (area == 0) return "ALL";
  const FileAreaEntry* row = s.control.FindFileArea(area);
  return row != nullptr ? row->name : "Unknown";
}

std::string AskUpperField(Session& s, std::string_view prompt, int max) {
  s.io().SendText(prompt);
  return msgbase::UpperCase(s.io().InputField(max, true));
}

std::string AskFileName(Session& s, std::string_view prompt, int max) {
  std::string answer = AskUpperField(s, prompt, max);
  while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  if (!answer.empty() && answer.find('.') == std::string::npos) answer += ".";
  return answer;
}

long AskNumber(Session& s, std::string_view prompt, int max) {
  s.io().SendText(prompt);
  return TextToNumber(s.io().InputField(max, true));
}

void SayColored(Session& s, int color, std::string_view text) {
  s.io().SetColor(color);
  s.io().SendLine(text);
  s.io().RestoreDefaultColor();
}

void ReportCatalogFailure(Session& s, const Status& status) {
  const bool plain = status.IsBusy() || status.IsAlreadyExists();
  SayColored(s, 12, plain ? status.message() : "The file catalog could not be changed.");
  s.Log("   file catalog: " + status.ToString());
}

std::string ListColumns(const std::string& line, size_t from, size_t to) {
  if (line.size() < from) return {};
  // from must be at least 1. For columns 24 to 31 of a 26-character line this takes three
  // characters from offset 23; the size test before it keeps substr from throwing.
  return line.substr(from - 1, std::min(line.size(), to) - (from - 1));
}

std::string ListDate(const std::string& line) {
  const std::string d = ListColumns(line, 24, 31);
  return d.size() == 8 ? d.substr(0, 2) + d.substr(3, 2) + d.substr(6, 2) : "";
}

std::string SlashedDate(const std::string& d) {
  if (d.size() < 6) return d;
  return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2);
}

std::string TodayMMDDYY(Session& s) { return msgbase::DateMMDDYY(s.platform().clock->Now()); }

void SendListingLine(Session& s, const CatalogRecord& r) {
  SessionIo& io = s.io();
  std::string first = msgbase::LeftAligned(r.name, 9) + r.extension;
  // Name and extension fill 13 columns, then come the date in 8, a space, the size in 8 and a
  // space, so the download count starts at column 32, under Acc in the listing header.
  first = msgbase::LeftAligned(first, 13) + SlashedDate(r.date) + " " +
          msgbase::RightAligned(std::to_string(r.size), 8) + " ";
  io.SetColor(15);
  io.SendText(first);
  io.SetColor(14);
  io.SendLine(msgbase::Cut(
      msgbase::RightAligned(std::to_string(r.downloads), 3) + " " + r.description, 42));
}

}  // namespace kite::host
