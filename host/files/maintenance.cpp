// The sysop's upkeep of the catalog: adding, editing, moving and retiring
// entries, checking them against the disks, packing, importing another
// board's file list, and the /FILECHECK batch job.
#include "host/files/maintenance.h"

#include <functional>
#include <string>
#include <utility>

#include "host/files/files_common.h"
#include "host/io/fatal.h"
#include "msgbase/util/dates.h"
#include "msgbase/util/files.h"
#include "msgbase/util/strings.h"
#include "platform/printer.h"

namespace kite::host {

namespace {

// Yes and No look for a capital letter, so callers upper-case the answer first. An empty answer is
// neither: a question tested with No goes ahead on Enter, while one tested with Yes holds back.
bool Yes(const std::string& answer) { return !answer.empty() && answer[0] == 'Y'; }
bool No(const std::string& answer) { return !answer.empty() && answer[0] == 'N'; }

// An area number the sysop typed: 1..254, and 99 or 255 where `special` lets
// them through. Says so when it is not.
bool ValidArea(Session& s, long area, bool special) {
  // The uploads area 99 already lies within this range, so the special flag decides only about
  // 255.
  if (area >= 1 && area <= 254) return true;
  if (special && area == msgbase::kMissingFilesArea) return true;
  s.io().SendLine("Invalid area number: " + std::to_string(area) + ". Nothing was changed.");
  return false;
}

// The count includes the placeholder at record 0, so real entries run from 1 to count - 1 and a
// count of 1 means an empty catalog. Refreshing the index here is what lets callers read c.Slot(n)
// for the numbers below the count; call this again before relying on entries added since.
uint32_t IndexedCount(Session& s) {
  Catalog& c = TheCatalog(s);
  const uint32_t count = std::min(ValueOrFatal(c.Count()), kQuickIndexSlots);
  FatalIfError(c.RefreshIndex(count));
  return count;
}

// Every record whose NAME.EXT equals `name` (exact) or matches it (wildcards).
// `change` edits a copy and says whether to write it back; a refused write is
// reported and stops the command.
int ForEachRecord(Session& s, const std::string& name, bool wildcards,
                  const std::function<bool(uint32_t n, CatalogRecord& r)>& change) {
  Catalog& c = TheCatalog(s);
  const uint32_t count = IndexedCount(s);
  int matches = 0;
  for (uint32_t n = 1; n < count; ++n) {
    // The name test needs the index alone; a full record is read from the catalog just for a
    // match.
    const std::string candidate = c.Slot(n).FileName();
    if (wildcards ? !msgbase::MatchFileName(candidate, name) : candidate != name) continue;
    // Counted before the change is tried, so the result covers entries that the callback declined
    // as well. Callers that need the number really changed keep their own counter.
    ++matches;
    CatalogRecord r = ValueOrFatal(c.Read(n));
    if (!change(n, r)) continue;
    Status w = c.Write(n, r);
    if (!w.ok()) {
      ReportCatalogFailure(s, w);
      // Entries written before the refusal stay changed; there is no rollback.
      break;
    }
  }
  return matches;
}

// Collects all fields first, then looks for the file on disk, and appends the record only when a
// file with some content was found and the sysop did not answer N.
void AddFile(Session& s) {
  SessionIo& io = s.io();
  CatalogRecord r;
  r.name = AskUpperField(s, "Enter file Name : ", 8);
  // NAME.EXT typed whole would be stored as a name holding a dot, an entry
  // no listing or download could ever find on disk.
  if (r.name.empty() || r.name.find('.') != std::string::npos) {
    SayColored(s, 12, r.name.empty() ? "No file name given; nothing added."
                                     : "Give the name without its extension: the next question asks for it.");
    return;
  }
  r.extension = AskUpperField(s, "Enter file extension : ", 3);
  const long accesses = AskNumber(s, "Enter number of accesses : ", 3);
  // The count is kept in one byte, so an answer of 999 is stored as 255 and a negative one as 0.
  r.downloads = static_cast<uint8_t>(std::clamp<long>(accesses, 0, 255));
  r.uploader = AskUpperField(s, "Enter name of uploader [Sysop] : ", 20);
  if (r.uploader.empty()) r.uploader = "Sysop";
  io.SendText("Enter description : ");
  r.description = io.InputField(50, true);
  const long area = AskNumber(s, "Enter area number : ", 3);
  io.SendText("Enter date MMDDYY : ");
  r.date = io.InputField(6, true);
  // The area is judged after the date has been typed, so a bad number ends the command with all
  // questions answered and nothing stored.
  if (r.name.empty() || !ValidArea(s, area, true)) return;
  r.area = static_cast<uint8_t>(area);
  const std::string dir = LocateCatalogFile(s, r.name, r.extension);
  // An empty folder name means the file was not found. It becomes size 0, and a file of zero bytes
  // is therefore turned away in the same manner below.
  const int64_t size = dir.empty() ? 0 : DiskFileSize(s, dir, r.FileName());
  // The record holds a signed 32-bit size, so anything larger is stored as 2147483647, while the
  // message shows the true size.
  r.size = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  io.SendLine("File size is " + std::to_string(size) + " bytes.");
  if (size == 0) {
    io.SendLine("File not found!!!!");
    return;
  }
  io.SendText("Add file (Y/N) ? ");
  // Enter alone adds the file; it takes an N to stop.
  if (No(msgbase::UpperCase(io.InputField(1, true)))) return;
  Result<uint32_t> n = TheCatalog(s).Append(r);
  if (!n.ok()) ReportCatalogFailure(s, n.status());
}

// The numbers shown are the keys that BrowseAndEdit switches on, so the two must be changed
// together. Clearing the screen wipes whatever was sent before, which is why replies to the last
// answer go below the record.
void ShowRecord(Session& s, const CatalogRecord& r) {
  SessionIo& io = s.io();
  io.ClearScreen();
  io.SendLine("1. File name......... " + r.name);
  io.SendLine("2. File extension.... " + r.extension);
  io.SendLine("3. File description.. " + r.description);
  io.SendLine("4. Number accesses... " + std::to_string(r.downloads));
  io.SendLine("5. Area.............. " + std::to_string(r.area));
  io.SendLine("6. Date.............. " + r.date);
  io.SendLine("7. Uploader.......... " + r.uploader);
  io.SendLine("8. Size.............. " + std::to_string(r.size));
  io.SendLine();
}

// Works on a copy: r holds record n, edits change r and set the changed flag, and the catalog is
// written when the sysop moves on or quits. The rule to keep is that n and r always belong
// together.
void BrowseAndEdit(Session& s) {
  SessionIo& io = s.io();
  Catalog& c = TheCatalog(s);
  uint32_t count = IndexedCount(s);
  if (count < 2) {
    io.SendLine("The file catalog is empty.");
    return;
  }
  uint32_t n = 1;
  CatalogRecord r = ValueOrFatal(c.Read(n));
  bool changed = false;
  // Writes the pending edit back to record n, and is true when nothing was pending or the write
  // succeeded. It captures n and r by reference, so it must run before either is pointed at
  // another record.
  const auto leave = [&]() -> bool {
    if (!changed) return true;
    Status w = c.Write(n, r);
    if (!w.ok()) ReportCatalogFailure(s, w);
    changed = false;
    return w.ok();
  };
  // What the last answer got: said under the redrawn record, since the clear
  // screen of the redraw would wipe it if it were sent at once.
  std::string notice;
  while (true) {
    ShowRecord(s, r);
    // The exchange empties the notice as it is shown, so it appears under one redraw and not the
    // next.
    if (!notice.empty()) SayColored(s, 12, std::exchange(notice, {}));
    io.SendText("Enter number, Quit, Next, Previous, Search > ");
    const std::string answer = msgbase::UpperCase(io.InputField(1, true));
    if (answer.empty()) continue;
    const char k = answer[0];
    if (k == 'Q') {
      leave();
      return;
    }
    if (k == 'N' || k == 'P' || k == 'S') {
      // Saving comes before n moves; otherwise the edited copy would be written over the
      // neighbouring entry. A refused write leaves the browser.
      if (!leave()) return;
      count = IndexedCount(s);
      // With a count of 5 the entries are 1 to 4, so N at 4 stays there, as P does at 1.
      if (k == 'N' && n + 1 < count) ++n;
      if (k == 'P' && n > 1) --n;
      if (k == 'S') {
        const std::string name = AskUpperField(s, "Name : ", 8);
        const std::string ext = AskUpperField(s, "Ext : ", 3);
        // The scan does not stop at a hit, so of several entries with the same name the last one
        // is shown. Without a hit n keeps its value and the current entry is read again.
        for (uint32_t i = 1; i < count; ++i) {
          if (c.Slot(i).name == name && c.Slot(i).extension == ext) n = i;
        }
      }
      r = ValueOrFatal(c.Read(n));
      continue;
    }
    // Inside this switch, break leads to the line that marks the record as changed, while continue
    // goes straight back to the redraw. A case that refuses its input must therefore use continue.
    switch (k) {
      case '1': {
        const std::string name = AskUpperField(s, "File name : ", 8);
        if (name.empty()) {
          notice = "An entry must have a file name; name not changed.";
          continue;
        }
        r.name = name;
        break;
      }
      case '2': r.extension = AskUpperField(s, "File extension : ", 3); break;
      case '3':
        io.SendText("File description : ");
        r.description = io.InputField(50, true);
        break;
      case '4': {
        const long v = AskNumber(s, "Accesses : ", 3);
        // Clamped to the one-byte field, as in AddFile.
        r.downloads = static_cast<uint8_t>(std::clamp<long>(v, 0, 255));
        break;
      }
      case '5': {
        const long v = AskNumber(s, "Area : ", 3);
        if (!ValidArea(s, v, true)) continue;
        r.area = static_cast<uint8_t>(v);
        break;
      }
      case '6':
        io.SendText("Date : ");
        r.date = io.InputField(6, true);
        break;
      case '7': r.uploader = AskUpperField(s, "Uploader : ", 20); break;
      case '8':
        // The size is measured from the disk file, so it is not typed here.
        notice = "Please use -Resize- option instead.";
        continue;
      default:
        notice = "Answer a field number from 1 to 8, or Q, N, P or S.";
        continue;
    }
    changed = true;
  }
}

// Takes an exact name, and every entry that carries it moves, duplicates included. The area field
// alone changes; the file on disk stays in its folder.
void MoveEntries(Session& s) {
  const std::string name = AskFileName(s, "Filename: ");
  const long area = AskNumber(s, "Move to dir number : ", 3);
  if (name.empty() || !ValidArea(s, area, true)) return;
  const int n = ForEachRecord(s, name, false, [&](uint32_t, CatalogRecord& r) {
    r.area = static_cast<uint8_t>(area);
    return true;
  });
  s.io().SendLine(std::to_string(n) + " matches found and moved.");
}

// Deleting is a mark: the entry goes to area 255 and the disk file stays. The record itself is
// removed by PackCatalog, and until then MoveEntries can bring it back.
void DeleteEntries(Session& s) {
  const std::string name = AskFileName(s, "Filename: ");
  if (name.empty()) return;
  const int n = ForEachRecord(s, name, false, [&](uint32_t, CatalogRecord& r) {
    r.area = msgbase::kMissingFilesArea;
    return true;
  });
  s.io().SendLine(std::to_string(n) + " matches found and deleted.");
}

void Resize(Session& s) {
  const std::string pattern = AskFileName(s, "Filename to resize (wildcards allowed) : ");
  if (pattern.empty()) return;
  const int n = ForEachRecord(s, pattern, true, [&](uint32_t, CatalogRecord& r) {
    const std::string dir = LocateFile(s, r.FileName());
    const int64_t size = dir.empty() ? 0 : DiskFileSize(s, dir, r.FileName());
    // Returning false leaves the stored size as it was when the file is absent or empty.
    if (size == 0) {
      s.io().SendLine("Error - File " + r.FileName() + " could not find on disk");
      return false;
    }
    r.size = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
    s.io().SendLine("File " + r.FileName() + " resized to " + std::to_string(size) + " bytes");
    return true;
  });
  s.io().SendLine(std::to_string(n) + " matches found and resized.");
}

void MissingReport(Session& s) {
  const std::string pattern = AskFileName(s, "Filename (wildcards allowed) : ");
  if (pattern.empty()) return;
  int missing = 0;
  const int n = ForEachRecord(s, pattern, true, [&](uint32_t, CatalogRecord& r) {
    if (LocateFile(s, r.FileName()).empty()) {
      s.io().SendLine("File " + r.FileName() + " not found on disk.");
      ++missing;
    }
    // Nothing is ever written here; the walk serves to count and report.
    return false;
  });
  s.io().SendLine(std::to_string(n) + " matches found, " + std::to_string(missing) + " missing.");
}

void MissingToArea255(Session& s) {
  SessionIo& io = s.io();
  const std::string pattern = AskFileName(s, "Filename (wildcards allowed) : ");
  if (pattern.empty()) return;
  // Prompting is on unless the answer starts with N, so Enter picks the careful way. At the
  // question for each file below, Enter likewise leaves the entry alone.
  const bool prompting = !No(AskUpperField(s, "Do you want prompting (Y/N) ? ", 1));
  int missing = 0, moved = 0;
  const int n = ForEachRecord(s, pattern, true, [&](uint32_t, CatalogRecord& r) {
    if (!LocateFile(s, r.FileName()).empty()) return false;
    ++missing;
    if (prompting) {
      if (!Yes(AskUpperField(s, "File " + r.FileName() + " not found. Move to dir #255 ? ", 1))) {
        return false;
      }
    } else {
      io.SendLine("File " + r.FileName() + " not found on disk. Entry moved to dir #255");
    }
    r.area = msgbase::kMissingFilesArea;
    ++moved;
    return true;
  });
  io.SendLine(std::to_string(n) + " matches found, " + std::to_string(missing) + " missing, " +
              std::to_string(moved) + " deleted.");
}

// Entries dated before a cut-off the sysop types go to area 255; without
// prompting their disk files are erased too, so the list of what would go is
// shown and confirmed first.
void RetireOldEntries(Session& s) {
  SessionIo& io = s.io();
  const std::string pattern = AskFileName(s, "Filename (wildcards allowed) : ");
  if (pattern.empty()) return;
  io.SendText("Retire entries dated before (MMDDYY) : ");
  const std::string cutoff = io.InputField(6, true);
  // Checked before any comparison, since the cut-off decides which entries count as old. An answer
  // such as 0101 ends the command here.
  if (!msgbase::DayNumberFromMMDDYY(cutoff).has_value()) {
    io.SendLine("Invalid date. aborted.");
    return;
  }
  const bool prompting = !No(AskUpperField(s, "Do you want prompting (Y/N) ? ", 1));
  // An entry is old when its date lies strictly before the cut-off: with 010190, 061589 is old and
  // 061590 is not, and an entry dated 010190 itself stays. Entries already in 255 and those with a
  // date shorter than six characters are passed over.
  const auto old = [&](const CatalogRecord& r) {
    return r.area != msgbase::kMissingFilesArea && r.date.size() >= 6 &&
           !msgbase::CatalogDateOnOrAfter(r.date, cutoff);
  };
  if (!prompting) {
    int listed = 0;
    // A dry run: the callback returns false throughout, so the entries are listed and counted but
    // not changed.
    ForEachRecord(s, pattern, true, [&](uint32_t, CatalogRecord& r) {
      if (old(r)) {
        io.SendLine("File " + r.FileName() + " date: " + r.date);
        ++listed;
      }
      return false;
    });
    if (listed == 0) {
      io.SendLine("No entries are dated before " + cutoff + ".");
      return;
    }
    io.SendText("Move these " + std::to_string(listed) +
                " entries to dir #255 and erase their files (Y/N) ? ");
    // Only an answer starting with Y goes on; Enter leaves entries and files untouched.
    if (!Yes(msgbase::UpperCase(io.InputField(1, true)))) return;
  }
  int olds = 0, moved = 0;
  // The second pass reads each record anew and applies the same test, rather than working from the
  // list shown above.
  const int n = ForEachRecord(s, pattern, true, [&](uint32_t, CatalogRecord& r) {
    if (!old(r)) return false;
    ++olds;
    if (prompting) {
      if (!Yes(AskUpperField(s, "File " + r.FileName() + " date: " + r.date +
                               ". Move to dir #255 ? ", 1))) {
        return false;
      }
    } else {
      io.SendLine("File " + r.FileName() + " date: " + r.date + ". Entry moved to dir #255");
      const std::string dir = LocateFile(s, r.FileName());
      // When the file is not on disk there is nothing to erase, and the entry is still moved to
      // 255.
      if (!dir.empty()) (void)s.fs().Remove(JoinDosPath(dir, PlainName(r.FileName())));
    }
    r.area = msgbase::kMissingFilesArea;
    ++moved;
    return true;
  });
  io.SendLine(std::to_string(n) + " matches found, " + std::to_string(olds) + " old, " +
              std::to_string(moved) + " deleted.");
}

void KillFile(Session& s) {
  SessionIo& io = s.io();
  const std::string name = AskFileName(s, "Filename to kill : ");
  if (name.empty()) return;
  SayColored(s, 12, "WARNING: FILE WILL BE PERMANENTLY ERASED!");
  io.SendText("Are you sure you wish to continue (Y/N) ? ");
  // Erasing cannot be undone, so everything but Y ends the command.
  if (msgbase::UpperCase(io.InputField(1, true)) != "Y") return;
  int killed = 0;
  ForEachRecord(s, name, false, [&](uint32_t, CatalogRecord& r) {
    const std::string dir = LocateFile(s, r.FileName());
    if (dir.empty()) return false;
    // The file goes first and the entry is marked only when that worked, so a file that could not
    // be erased keeps its place in the catalog.
    Status rm = s.fs().Remove(JoinDosPath(dir, PlainName(r.FileName())));
    if (!rm.ok()) {
      io.SendLine("Error - File " + r.FileName() + " could not be erased");
      return false;
    }
    r.area = msgbase::kMissingFilesArea;
    ++killed;
    return true;
  });
  io.SendLine(std::to_string(killed) + " matches found and killed.");
}

// The text is asked once and stored in each entry of that exact name.
void Redescribe(Session& s) {
  const std::string name = AskFileName(s, "Filename to redescribe : ");
  if (name.empty()) return;
  s.io().SendText("Please enter the new description > ");
  const std::string text = s.io().InputField(50, true);
  const int n = ForEachRecord(s, name, false, [&](uint32_t, CatalogRecord& r) {
    r.description = text;
    return true;
  });
  s.io().SendLine(std::to_string(n) + " matches found and redescribed.");
}

void ChangeUploader(Session& s) {
  const std::string name = AskFileName(s, "Filename to change uploader : ");
  if (name.empty()) return;
  const std::string who = AskUpperField(s, "Please enter the new uploader name > ", 20);
  const int n = ForEachRecord(s, name, false, [&](uint32_t, CatalogRecord& r) {
    r.uploader = who;
    return true;
  });
  s.io().SendLine(std::to_string(n) + " matches found and redescribed.");
}

// Offers the entries waiting in area 99 one at a time. An area number places the entry, 0 leaves
// it for another run and 999 ends the command.
void PlaceUploads(Session& s) {
  SessionIo& io = s.io();
  Catalog& c = TheCatalog(s);
  io.SendLine();
  io.SendLine("Enter dir number or <999> to quit.");
  const uint32_t count = IndexedCount(s);
  bool any = false;
  for (uint32_t n = 1; n < count; ++n) {
    if (c.Slot(n).area != msgbase::kUnplacedUploadsArea) continue;
    // Set before the question is asked, so the closing message about no uploads appears only when
    // there were none, not when all were skipped.
    any = true;
    CatalogRecord r = ValueOrFatal(c.Read(n));
    long area = 0;
    while (true) {
      area = AskNumber(s, r.FileName() + ": " + r.description + " ? ", 3);
      // A number such as 300 is reported by ValidArea and the same file is asked about again,
      // while 0 and 999 get past the check.
      if (area == 0 || area == 999 || ValidArea(s, area, true)) break;
    }
    if (area == 999) return;
    if (area == 0) continue;
    r.area = static_cast<uint8_t>(area);
    // Each placement is written at once, so leaving with 999 keeps the ones already made.
    Status w = c.Write(n, r);
    if (!w.ok()) {
      ReportCatalogFailure(s, w);
      return;
    }
    s.Log("   placed " + r.FileName() + " in file area " + std::to_string(area));
  }
  if (!any) io.SendLine("No uploads are waiting in area 99.");
}

// Removes the entries of area 255 for good. The entries behind a removed one move up, so record
// numbers held from before a pack no longer fit.
void PackCatalog(Session& s) {
  SessionIo& io = s.io();
  io.SendLine("WARNING WARNING WARNING WARNING WARNING WARNING");
  io.SendLine("DO NOT ATTEMPT TO PACK CATALOG WHILE NETWORKED.");
  io.SendText("Do you wish to continue? ");
  if (msgbase::UpperCase(io.InputField(1, true)) != "Y") return;
  Result<Catalog::PackResult> r = TheCatalog(s).Pack();
  if (!r.ok()) {
    ReportCatalogFailure(s, r.status());
    return;
  }
  io.SendLine("Catalog packed: " + std::to_string(r->kept) + " files kept, " +
              std::to_string(r->dropped) + " entries of dir #255 removed.");
  s.Log("   packed the file catalog");
}

// Drops every blank, inner ones too, because the list pads its name columns.
std::string NoBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Reads a fixed-column list and appends one entry for each line that is long enough, names a valid
// area and has a file on disk. Every line is echoed, also the ones that are then skipped.
void ImportList(Session& s) {
  SessionIo& io = s.io();
  io.SendText("Pathname of FMS file to convert ? ");
  const std::string path = io.InputText();
  if (path.empty()) return;
  Result<std::string> text = msgbase::ReadWholeFile(s.fs(), path);
  if (!text.ok()) {
    io.SendLine("File does not exit.");
    return;
  }
  int added = 0;
  for (std::string_view each : msgbase::SplitLines(*text)) {
    const std::string line(each);
    io.SendLine(line);
    // The area sits in columns 74 and 75, so a shorter line cannot hold one; this also drops
    // headings and blank lines.
    if (line.size() < 75) continue;
    CatalogRecord r;
    const size_t dot = line.find('.');
    // A line without a dot gives npos, and the minimum then takes the first 13 characters as the
    // name.
    r.name = msgbase::UpperCase(NoBlanks(line.substr(0, std::min<size_t>(dot, 13))));
    // The dot is a position counted from 0 and ListColumns counts from 1, hence the 2: in
    // IMPORT.ZIP the dot is at 6, and the extension starts at column 8.
    r.extension = dot < 13 ? msgbase::UpperCase(NoBlanks(ListColumns(line, dot + 2, 13))) : "";
    r.date = ListDate(line);
    r.description = msgbase::Trimmed(ListColumns(line, 34, 73));
    const long area = TextToNumber(msgbase::Trimmed(ListColumns(line, 74, 75)));
    if (r.name.empty() || area < 1 || area > 255) continue;
    r.area = static_cast<uint8_t>(area);
    const std::string dir = LocateCatalogFile(s, r.name, r.extension);
    const int64_t size = dir.empty() ? 0 : DiskFileSize(s, dir, r.FileName());
    // The size comes from the disk and not from the list, and a file that is absent or empty is
    // not imported.
    if (size == 0) continue;
    r.size = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
    Result<uint32_t> n = TheCatalog(s).Append(r);
    if (!n.ok()) {
      ReportCatalogFailure(s, n.status());
      // Stops at the first refused append; the entries added so far stay and are counted below.
      break;
    }
    ++added;
  }
  io.SendLine(std::to_string(added) + " files added to the catalog.");
}

}  // namespace

int FileCheck(Session& s, const std::vector<std::string>& args) {
  SessionIo& io = s.io();
  std::string path;
  bool print = false;
  // The first two arguments are the node and /FILECHECK itself. Among the rest /P may stand
  // anywhere, and the first other word is the path.
  for (size_t i = 2; i < args.size(); ++i) {
    if (msgbase::UpperCase(args[i]) == "/P") {
      print = true;
    } else if (path.empty()) {
      path = args[i];
    }
  }
  io.ClearScreen();
  if (path.empty()) {
    io.SendLine("Usage: kite3 <node> /FILECHECK <path> [/P]");
    return 1;
  }
  io.SendLine("Performing File-Check on Dir: " + path);
  // The path is a folder, or a folder and a wildcard.
  std::string dir = path, pattern = "*.*";
  platform::DirEntry st;
  // An existing folder is checked whole. Otherwise the last separator splits the path:
  // FILES\GENERAL\*.ZIP gives the folder FILES\GENERAL and the pattern *.ZIP, and a bare NOWHERE
  // is looked for in the current folder.
  if (!(s.fs().Stat(path, &st).ok() && st.is_dir)) {
    const size_t cut = path.find_last_of("\\/");
    dir = cut == std::string::npos ? "." : path.substr(0, cut);
    pattern = cut == std::string::npos ? path : path.substr(cut + 1);
  }
  std::vector<platform::DirEntry> files;
  if (Status ls = s.fs().List(dir, pattern, &files); !ls.ok()) {
    io.SendLine("Cannot read " + path + ": " + ls.ToString());
    return 1;
  }
  // An empty result is an error only for a plain name. A wildcard without matches, or an empty
  // folder, goes on and ends with code 0.
  if (files.empty() && pattern.find_first_of("*?") == std::string::npos) {
    io.SendLine("No files match " + path + ".");
    return 1;
  }
  Catalog& c = TheCatalog(s);
  const uint32_t count = IndexedCount(s);
  std::string printed;
  int bad = 0;
  for (const auto& f : files) {
    if (f.is_dir) continue;
    const std::string name = msgbase::UpperCase(f.name);
    std::string base, ext;
    msgbase::SplitFileName(name, &base, &ext);
    bool known = false;
    // Only name and extension are compared, not the area, so an entry retired to 255 still makes
    // its file known until the catalog is packed.
    for (uint32_t n = 1; n < count && !known; ++n) {
      known = c.Slot(n).name == base && c.Slot(n).extension == ext;
    }
    // The carriage return lets the next name overwrite a known one, while BAD ends its line and so
    // stays on the screen.
    io.SendText("\r" + msgbase::LeftAligned(name, 14));
    if (!known) {
      io.SendLine("BAD");
      printed += name + "\r\n";
      ++bad;
    }
  }
  io.SendLine();
  io.SendLine(std::to_string(files.size()) + " files checked, " + std::to_string(bad) +
              " not in the file catalog.");
  // Without stray files no page is printed, and a missing printer then does not matter.
  if (print && !printed.empty()) {
    platform::Printer* printer = s.platform().printer;
    // The form feed pushes the page out. A platform without a printer is turned into a failed
    // status, so both cases share the error path and exit code 1.
    Status p = printer != nullptr ? printer->Print(printed + "\f")
                                  : Status::NotSupported("no printer");
    if (!p.ok()) {
      io.SendLine("The report could not be printed: " + p.ToString());
      return 1;
    }
  }
  return 0;
}

// Maps the command number to its handler; a number that is not in the list does nothing.
void RunMaintenanceCommand(Session& s, int number) {
  switch (number) {
    case 101: AddFile(s); break;
    case 103: BrowseAndEdit(s); break;
    case 104: MoveEntries(s); break;
    case 105: DeleteEntries(s); break;
    case 111: Resize(s); break;
    case 119: MissingReport(s); break;
    case 120: MissingToArea255(s); break;
    case 124: KillFile(s); break;
    case 125: Redescribe(s); break;
    case 127: PlaceUploads(s); break;
    case 130: PackCatalog(s); break;
    case 131: ChangeUploader(s); break;
    case 133: RetireOldEntries(s); break;
    case 135: ImportList(s); break;
    default: break;
  }
}

}  // namespace kite::host
