// What the commands of the file areas share: the subsystem's state on the
// session, the area access test, finding a catalogued file on disk, and the
// prompts every command asks the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/session.h"
#include "host/files/catalog.h"

namespace kite::host {

struct FilesState {
  std::unique_ptr<Catalog> catalog;
};

// The open catalog. Opens it when start-up has not (a command run by a test
// or after a failed open); a catalog that cannot be opened ends the process
// with the run-time error report.
Catalog& TheCatalog(Session& s);
// Opens CATALOGFILE (creating it) and builds the index.
void OpenCatalog(Session& s);

// The dispatcher's check before every command of 101..149: the index is
// built, or is built now with the standby line.
void EnsureQuickIndex(Session& s);

// True for the current sub-board's own file area; otherwise true unless the
// FILEAREATABLE row with that number asks for more than the caller has. A
// number without a row is open. Areas 99 (unplaced uploads) and 255 (missing
// files) are never open to callers other than the sysop.
bool CanEnterFileArea(Session& s, int area);

// The first DIRTABLE directory (in table order) that holds NAME.EXT, without
// a trailing backslash, as written in the control file; "" when none does.
std::string LocateCatalogFile(Session& s, const std::string& name, const std::string& ext);
// The same for a "NAME.EXT" text.
std::string LocateFile(Session& s, const std::string& file_name);
// The size of dir\file on disk, 0 when it cannot be read.
int64_t DiskFileSize(Session& s, const std::string& dir, const std::string& file_name);
// The disk name of "NAME." is NAME: the trailing dot dropped.
std::string PlainName(std::string file_name);
// dir + "\" + name (dir without its trailing backslash).
std::string JoinDosPath(std::string_view dir, std::string_view name);
// The first DIRTABLE row marked for uploads; nullptr when none is.
const DirEntry* UploadDirEntry(Session& s);
// The name of the file area for listings: "ALL" for 0, the row's name, or
// "Unknown".
std::string FileAreaName(Session& s, int area);

// Reads an answer of at most `max` characters, upper-cased. (Not AskUpper: the
// message commands have an inline one of that name taking a colour, and two
// functions of one name and signature are one function to the linker.)
std::string AskUpperField(Session& s, std::string_view prompt, int max);
// A file name answer: AskUpperField, then "." appended when it has none.
std::string AskFileName(Session& s, std::string_view prompt, int max = 12);
// A number answer (anything else reads as 0).
long AskNumber(Session& s, std::string_view prompt, int max = 5);
// Tells the caller why a catalog operation failed (one line, colour 12) and
// logs it.
void ReportCatalogFailure(Session& s, const Status& status);
// A line in a colour, then the caller's default colour again (not the colour
// before, which ColoredLine puts back).
void SayColored(Session& s, int color, std::string_view text);

// Columns `from` to `to` (1-based, both counted, as the lists' own layouts
// count them) of a file-list line (a CD-ROM list, an FMS list); shorter or
// empty where the line is.
std::string ListColumns(const std::string& line, size_t from, size_t to);
// The MMDDYY of a file-list line's MM-DD-YY date (columns 24-31); "" when
// the line has none there.
std::string ListDate(const std::string& line);

// MM/DD/YY for an MMDDYY text (shorter texts as they are).
std::string SlashedDate(const std::string& mmddyy);
// Today as MMDDYY.
std::string TodayMMDDYY(Session& s);
// The listing line of a record: name, extension, date and size in colour 15,
// then the download count and description in colour 14, cut to 42.
void SendListingLine(Session& s, const CatalogRecord& r);

}  // namespace kite::host
