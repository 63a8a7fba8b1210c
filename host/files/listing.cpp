// The caller's listings and searches of the catalog, and the file-area lists.
#include "host/files/listing.h"

#include <functional>

#include "host/core/menu.h"
#include "host/files/files_common.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

// ListFileArea starts its count from io.page_line() after the header, so this limit covers more
// than records; kSearchPageLines counts records alone.
constexpr int kListPageLines = 23;
constexpr int kSearchPageLines = 19;

// The general page pause off for the life of a listing, restored after.
class PagePauseOff {
 public:
  // The old setting is read before the body switches the pause off. Restoring it in the destructor
  // also covers a listing left early by a break or by an exception such as SessionEnded.
  explicit PagePauseOff(SessionIo& io) : io_(io), was_(io.page_pause()) { io.SetPagePause(false); }
  ~PagePauseOff() { io_.SetPagePause(was_); }
  PagePauseOff(const PagePauseOff&) = delete;
  PagePauseOff& operator=(const PagePauseOff&) = delete;

 private:
  SessionIo& io_;
  bool was_;
};

// Slots 1 .. count - 1, with what other nodes appended meanwhile read in.
uint32_t ScanCount(Session& s) {
  Catalog& c = TheCatalog(s);
  const uint32_t count = ValueOrFatal(c.Count());
  // Has to run before the callers use Slot, or records appended by other nodes would lack an index
  // entry.
  FatalIfError(c.RefreshIndex(count));
  // The cap keeps every n of the callers' loops inside the quick index; records past
  // kQuickIndexSlots are not scanned. A count of 1 gives an empty scan, since the loops start at
  // 1.
  return std::min(count, kQuickIndexSlots);
}

void PageHeader(Session& s, int area, bool* header_file_shown) {
  SessionIo& io = s.io();
  io.ClearScreen();
  io.SetColor(15);
  io.SendLine("File directory #" + std::to_string(area) + " " + FileAreaName(s, area));
  io.SendLine();
  // A search passes nullptr and gets no header file. A listing passes its own flag, so for area 3
  // the file 3.PRE comes with the first page and not again on later ones.
  if (header_file_shown != nullptr && !*header_file_shown) {
    const std::string pre = JoinDosPath(s.config().dir_info_path, std::to_string(area) + ".PRE");
    if (s.fs().Exists(pre)) {
      io.SetColor(7);
      ShowTextFile(s, pre);
      *header_file_shown = true;
    }
  }
  io.SetColor(2);
  io.SendLine("Filename Ext Date     Size     Acc Description");
  io.SetColor(10);
  io.SendLine("-------- --- -------- -------- --- ------------------------------------------");
}

// The answer of a page prompt: false when the caller stops.
bool PageAnswer(uint8_t key, bool* non_stop) {
  // The unsigned key keeps the argument in the range std::toupper accepts. Any key other than S or
  // N means continue, and non_stop is never switched back off here.
  key = static_cast<uint8_t>(std::toupper(key));
  if (key == 'S') return false;
  if (key == 'N') *non_stop = true;
  return true;
}

// The file-name and text searches: the matches a caller may see, 19 lines a
// page under the header of area 0.
void SearchListing(Session& s, const std::function<bool(uint32_t n, CatalogRecord*)>& matches) {
  // ScanCount refreshes the index before the first call of matches, so the callbacks may use Slot
  // freely. A callback that returns true must have filled the record, because it is printed
  // straight away.
  SessionIo& io = s.io();
  PagePauseOff pause(io);
  const uint32_t count = ScanCount(s);
  int found = 0, on_page = 0;
  bool non_stop = false;
  for (uint32_t n = 1; n < count; ++n) {
    CatalogRecord r;
    if (!matches(n, &r)) continue;
    if (on_page == 0) PageHeader(s, 0, nullptr);
    SendListingLine(s, r);
    ++found;
    if (++on_page >= kSearchPageLines) {
      // Reset before the nonstop test, so that the header still comes back after every 19 matches
      // when the caller no longer wants prompts.
      on_page = 0;
      if (non_stop) continue;
      io.SetColor(12);
      io.SendText("Continue, Stop, Nonstop ? ");
      const std::string answer = msgbase::UpperCase(io.InputField(1, false));
      io.SendText("\b \b\b \b\b \b");
      io.ClearScreen();
      if (!answer.empty() && !PageAnswer(static_cast<uint8_t>(answer[0]), &non_stop)) break;
    }
  }
  io.RestoreDefaultColor();
  // After a stop this counts only what was shown: with 40 matches and S at the first prompt it
  // says 19.
  io.SendLine(std::to_string(found) + " matches found. ");
}

bool Visible(Session& s, int area) {
  // The missing-files area is ruled out here even for the sysop, whom CanEnterFileArea would let
  // in.
  return area != msgbase::kMissingFilesArea && CanEnterFileArea(s, area);
}

// Asks for directory numbers as commands 102 and 118 do and lists each with
// the date.
void ChooseDirectories(Session& s, const std::string& date) {
  SessionIo& io = s.io();
  // A conference with its own file area leaves no choice of directory, so the prompt is skipped.
  if (s.conference.file_area != 0) {
    SayColored(s, 12, "Listing file directory for " + s.conference.name + " conference.");
    ListFileArea(s, s.conference.file_area, date);
    return;
  }
  while (true) {
    io.SetColor(11);
    io.SendText("Enter Directory number(s), [L] to list, [A] for all, or [Q] to quit > ");
    io.SetColor(15);
    const std::string answer = msgbase::UpperCase(io.InputText());
    io.RestoreDefaultColor();
    if (answer == "L") {
      // The access row's list file when it names one; without one the
      // prompt's [L] would show nothing at all, so the table's list it is.
      if (s.access.file_area_list_file.empty()) {
        ListFileAreas(s);
      } else {
        ShowFileAreaListFile(s);
      }
      io.SendLine();
      continue;
    }
    if (answer == "Q" || answer.empty()) return;
    if (answer == "A") {
      ListFileArea(s, 0, date);
      return;
    }
    size_t start = 0;
    // The <= lets an empty last part through once; start then becomes size + 1 and the loop ends.
    // In "1,,3" the empty middle part is passed over without a message.
    while (start <= answer.size()) {
      size_t comma = answer.find(',', start);
      if (comma == std::string::npos) comma = answer.size();
      const std::string part = answer.substr(start, comma - start);
      const long n = TextToNumber(part);
      // Leaves out 0, which ListFileArea takes as all areas, and 255, the missing files. "2,300"
      // lists area 2 and then reports that 300 does not exist. Area 99 passes here and is refused
      // to ordinary callers by ListFileArea.
      if (n >= 1 && n <= 254) {
        ListFileArea(s, static_cast<int>(n), date);
      } else if (!msgbase::Trim(part).empty()) {
        SayColored(s, 12,
                   "There is no file directory " +
                       msgbase::Cut(std::string(msgbase::Trim(part)), 10) + ".");
      }
      start = comma + 1;
    }
    return;
  }
}

void ListSinceDate(Session& s) {
  SessionIo& io = s.io();
  io.SetColor(11);
  io.SendText("Enter date MMDDYY or <enter> for last date on " + s.user.last_call_date + " > ");
  std::string date = io.InputField(6, true);
  io.RestoreDefaultColor();
  // Filled in before the length test, so a user record without a full six-character date is turned
  // away as well.
  if (date.empty()) date = s.user.last_call_date;
  if (date.size() < 6) {
    io.SendLine("Invalid date. aborted.");
    return;
  }
  ChooseDirectories(s, date);
}

void SearchByName(Session& s) {
  const std::string pattern = AskFileName(s, "Filename (wildcards allowed) : ");
  s.io().ClearScreen();
  if (pattern.empty()) return;
  Catalog& c = TheCatalog(s);
  SearchListing(s, [&](uint32_t n, CatalogRecord* r) {
    const QuickIndexEntry& e = c.Slot(n);
    // Area and name both come from the index, so a record is read from the catalog only once it is
    // known to match.
    if (!Visible(s, e.area) || !msgbase::MatchFileName(e.FileName(), pattern)) return false;
    *r = ValueOrFatal(c.Read(n));
    return true;
  });
}

void SearchByText(Session& s) {
  const std::string text = AskUpperField(s, "String to search for : ", 50);
  if (text.empty()) return;
  Catalog& c = TheCatalog(s);
  SearchListing(s, [&](uint32_t n, CatalogRecord* r) {
    // Tested first so that records the caller may not see are neither read nor matched. The
    // visible ones must all be read, since the description is part of the searched text, which is
    // upper-cased because the answer is too.
    if (!Visible(s, c.Slot(n).area)) return false;
    *r = ValueOrFatal(c.Read(n));
    return msgbase::UpperCase(r->FileName() + " " + r->description).find(text) !=
           std::string::npos;
  });
}

// Commands 109 and 110: every matching record, no access test.
void ForEachMatch(Session& s, const std::function<void(const CatalogRecord&)>& show) {
  const std::string pattern = AskFileName(s, "Filename (wildcards allowed) : ");
  if (pattern.empty()) return;
  Catalog& c = TheCatalog(s);
  // Fixed for the whole run: records that other nodes append while the matches are being shown are
  // not picked up.
  const uint32_t count = ScanCount(s);
  int found = 0;
  for (uint32_t n = 1; n < count; ++n) {
    if (!msgbase::MatchFileName(c.Slot(n).FileName(), pattern)) continue;
    show(ValueOrFatal(c.Read(n)));
    ++found;
  }
  s.io().SendLine(std::to_string(found) + " matches found and displayed.");
}

void ShowUploaders(Session& s) {
  ForEachMatch(s, [&](const CatalogRecord& r) {
    s.io().SendLine("File " + r.FileName() + " uploaded by " + msgbase::ProperName(r.uploader));
  });
}

void ShowFileInfo(Session& s) {
  SessionIo& io = s.io();
  ForEachMatch(s, [&](const CatalogRecord& r) {
    const auto field = [&](std::string_view label, const std::string& value) {
      io.RestoreDefaultColor();
      io.SendText(label);
      io.SetColor(15);
      io.SendLine(value);
    };
    field("   Filename : ", r.FileName());
    field("       Size : ", std::to_string(r.size));
    field("       Date : ", SlashedDate(r.date));
    field("   Accesses : ", std::to_string(r.downloads));
    field("   Uploader : ", r.uploader);
    field("Description : ", r.description);
    io.RestoreDefaultColor();
    io.SendLine();
  });
}

void ShowCatalogText(Session& s) {
  const std::string name = AskFileName(s, "Enter filename to read : ");
  if (name.empty()) return;
  Catalog& c = TheCatalog(s);
  const uint32_t count = ScanCount(s);
  uint32_t found = 0;
  for (uint32_t n = 1; n < count; ++n) {
    // There is no break, so the last of several records with one name wins: with matches in slots
    // 4 and 9, slot 9 is used. Slot 0 is never scanned, which leaves 0 free to mean not found.
    if (c.Slot(n).FileName() == name) found = n;
  }
  if (found == 0) {
    s.io().SendLine("Sorry, but that file cannot be found.");
    return;
  }
  const CatalogRecord r = ValueOrFatal(c.Read(found));
  // Access is judged by the record's area before the disk is searched, because LocateFile goes
  // through the directories without looking at areas.
  if (!CanEnterFileArea(s, r.area)) {
    SayColored(s, 12, "Sorry, but you do not have access to that file!");
    return;
  }
  const std::string dir = LocateFile(s, name);
  if (dir.empty()) {
    s.io().SendLine("Sorry, but that file is not present on disk. Please inform sysop.");
    return;
  }
  ShowTextFile(s, JoinDosPath(dir, PlainName(name)));
}

void NewFilesSinceLastCall(Session& s) {
  Catalog& c = TheCatalog(s);
  const uint32_t count = ScanCount(s);
  int fresh = 0;
  for (uint32_t n = 1; n < count; ++n) {
    const QuickIndexEntry& e = c.Slot(n);
    if (e.area == msgbase::kMissingFilesArea) continue;
    if (e.area == msgbase::kUnplacedUploadsArea && !s.is_sysop) continue;
    if (msgbase::CatalogDateOnOrAfter(e.date, s.user.last_call_date)) ++fresh;
  }
  // With nothing new the command ends without any output, not even a blank line.
  if (fresh == 0) return;
  SessionIo& io = s.io();
  io.SetColor(2);
  io.SendLine("There are " + std::to_string(fresh) + " new files since your last logon.");
  io.SendText("Do you want a listing of them ? ");
  const std::string answer = msgbase::UpperCase(io.InputText());
  io.RestoreDefaultColor();
  if (answer == "Y" || answer == "YES") ListFileArea(s, 0, s.user.last_call_date);
  io.SendLine();
}

void RegenerateIndex(Session& s) {
  // EnsureQuickIndex skips an index that is already built; this rebuilds it regardless.
  FatalIfError(TheCatalog(s).RebuildIndex());
}

}  // namespace

void ListFileArea(Session& s, int area, const std::string& date) {
  SessionIo& io = s.io();
  bool header_file_shown = false;
  // Area 0 is let through because its records are tested one by one with Visible. For a single
  // area this one test settles access, and the loop then compares only numbers.
  if (area != 0 && !CanEnterFileArea(s, area)) {
    SayColored(s, 12, "Sorry, but you do not have access to that area!");
    return;
  }
  io.SendLine();
  PagePauseOff pause(io);
  Catalog& c = TheCatalog(s);
  const uint32_t count = ScanCount(s);
  int counter = 1;
  bool non_stop = false;
  bool listed = false;
  for (uint32_t n = 1; n < count; ++n) {
    const QuickIndexEntry& e = c.Slot(n);
    if (!msgbase::CatalogDateOnOrAfter(e.date, date)) continue;
    const bool wanted = area != 0 ? e.area == area : Visible(s, e.area);
    if (!wanted) continue;
    listed = true;
    if (counter == 1) {
      PageHeader(s, area, &header_file_shown);
      // Counting from the header's last line lets a long header file shorten the first page. If
      // page_line() gives 8, fifteen records bring the counter to 23 and the prompt appears.
      counter = io.page_line();
    }
    SendListingLine(s, ValueOrFatal(c.Read(n)));
    if (++counter >= kListPageLines) {
      // Set to 1 even in nonstop mode, since that value is what makes the next record start a new
      // page with its header.
      counter = 1;
      if (non_stop) continue;
      io.SetColor(4);
      const std::string prompt = "[C]ontinue, [S]top, [N]onstop ? ";
      io.SendText(prompt);
      const uint8_t key = io.WaitKey();
      io.ClearScreen();
      std::string erase;
      // Each "\b \b" steps back, blanks a character and steps back again; building it from the
      // prompt's length keeps the two in step when the wording changes.
      for (size_t i = 0; i < prompt.size(); ++i) erase += "\b \b";
      io.SendText(erase);
      if (!PageAnswer(key, &non_stop)) break;
    }
  }
  // Needs its own flag, as the counter is back at 1 after a full page and cannot tell an empty
  // listing from one that ended there.
  if (!listed)
    io.SendLine(date.empty() ? "No files in this directory." : "No files since " + date + ".");
  io.RestoreDefaultColor();
}

void ListFileAreas(Session& s) {
  SessionIo& io = s.io();
  io.SendLine();
  for (const FileAreaEntry& a : s.control.file_areas) {
    // Only the row's own access counts here; the current conference's area gets no exception as it
    // does in CanEnterFileArea.
    if (!a.access.Admits(s.user.access_level, s.caller_flags())) continue;
    io.SetColor(12);
    io.SendText("[");
    io.SetColor(14);
    io.SendText(std::to_string(a.number));
    io.SetColor(12);
    io.SendText("]");
    io.SetColor(15);
    // Holds the text as the caller sees it, only to measure it. "[1] Uploads" is 11 characters, so
    // 13 spaces follow and the description starts at column 25; a head of 24 or more gets a single
    // space.
    const std::string head = "[" + std::to_string(a.number) + "] " + a.name;
    io.SendText(" " + a.name + std::string(head.size() < 24 ? 24 - head.size() : 1, ' '));
    io.SetColor(2);
    io.SendLine(a.description);
  }
  io.RestoreDefaultColor();
}

void ShowFileAreaListFile(Session& s) {
  const std::string& file = s.access.file_area_list_file;
  // Without a file name nothing is shown, which is why ChooseDirectories tests for that itself. A
  // name whose file cannot be found falls back to the table's list.
  if (file.empty()) return;
  if (!FindTextFileVariant(s, file).empty()) {
    ShowTextFile(s, file);
  } else {
    ListFileAreas(s);
  }
}

void RunListingCommand(Session& s, int number) {
  switch (number) {
    case 102:
      ChooseDirectories(s, "");
      break;
    case 109:
      ShowUploaders(s);
      break;
    case 110:
      ShowFileInfo(s);
      break;
    case 118:
      ListSinceDate(s);
      break;
    case 121:
      SearchByName(s);
      break;
    case 122:
      ListFileAreas(s);
      break;
    case 123:
      ShowFileAreaListFile(s);
      break;
    case 126:
      ShowCatalogText(s);
      break;
    case 128:
      SearchByText(s);
      break;
    case 129:
      NewFilesSinceLastCall(s);
      break;
    case 134:
      RegenerateIndex(s);
      break;
    // Does nothing for an unknown number, so the cases must match the listing numbers in
    // RunFileCommand or a command would end silently.
    default:
      break;
  }
}

}  // namespace kite::host
