/*
 * Lets a caller browse, view, test and download files of a CD-ROM using only the text lists in the
 * configured folder. Browsing reads the numbered lists line by line, cuts each line into fixed
 * columns and shows those that meet the caller's criteria. The archive and download commands
 * instead look the name up in CDFILES.LST to get a full path, then hand that path to the archive
 * viewer or a file sender. Nothing is kept between commands: the lists are read again each time
 * and the criteria last for one browse.
 */
#include "host/files/cdrom.h"

#include "host/core/menu.h"
#include "host/files/archive.h"
#include "host/files/files_common.h"
#include "host/files/transfer.h"
#include "msgbase/util/files.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

constexpr int kCdromLists = 4;
// Shorter lines are passed over, so the columns ParseListLine reads, up to 75, are there.
constexpr size_t kShortestListLine = 79;
// Counts the lines read, skipped ones too, so the caller sees progress while nothing matches.
constexpr int kDotEvery = 74;

std::string CdromFile(Session& s, const std::string& name) {
  return JoinDosPath(s.config().cdrom_path, name);
}

// A line must meet all of these at once; an empty pattern or text leaves that test out.
struct Criteria {
  std::string date;     // MMDDYY
  std::string pattern;  // wildcards
  std::string text;
};

// One line of a directory list, in its columns (1-based).
struct ListLine {
  std::string name, extension, size, date, description;
  int dir = 0;
};

// The name ends at the first dot, or after 12 characters when no dot comes sooner, and the
// extension is then empty. For "GAME.ZIP" the dot is at index 4, which is column 5, so the
// extension is taken from column 6 (dot + 2) through 13 and its padding removed.
ListLine ParseListLine(const std::string& line) {
  ListLine l;
  const size_t dot = line.find('.');
  l.name = msgbase::Trimmed(line.substr(0, std::min<size_t>(dot, 12)));
  if (dot != std::string::npos && dot < 12) {
    std::string ext = ListColumns(line, dot + 2, 13);
    ext.erase(std::remove(ext.begin(), ext.end(), ' '), ext.end());
    l.extension = ext;
  }
  l.size = msgbase::Trimmed(ListColumns(line, 16, 21));
  l.date = ListDate(line);
  l.description = msgbase::Trimmed(ListColumns(line, 34, 73));
  l.dir = static_cast<int>(TextToNumber(msgbase::Trimmed(ListColumns(line, 74, 75))));
  return l;
}

// The text is looked for in "NAME.EXT description" without regard to case, so "disk" finds "A disk
// tool". A `dir` of 0 accepts every directory.
bool Wanted(const ListLine& l, const Criteria& c, int dir) {
  const std::string upper_name = msgbase::UpperCase(l.name + "." + l.extension);
  if (!c.pattern.empty() && !msgbase::MatchFileName(upper_name, c.pattern)) return false;
  if (!msgbase::CatalogDateOnOrAfter(l.date, c.date)) return false;
  if (!c.text.empty() &&
      msgbase::UpperCase(upper_name + " " + l.description).find(msgbase::UpperCase(c.text)) ==
          std::string::npos) {
    return false;
  }
  return dir == 0 || l.dir == dir;
}

// Changes the caller's criteria directly, one field per round, until Q; there is no way to undo an
// entry.
void SetCriteria(Session& s, Criteria* c) {
  SessionIo& io = s.io();
  while (true) {
    io.SetColor(10);
    io.SendLine("Search Criteria:");
    io.SetColor(11);
    io.SendLine("1. Date....... " + c->date);
    io.SendLine("2. Filename... " + c->pattern);
    io.SendLine("3. Text....... " + c->text);
    io.SendText("Set-Criteria [1..3] or [Q] to quit ? ");
    const std::string k = msgbase::UpperCase(io.InputField(1, true));
    const auto ask = [&](const char* prompt, int max) {
      io.SetColor(11);
      io.SendText(prompt);
      io.SetColor(15);
      return io.InputField(max, true);
    };
    if (k == "1") c->date = ask("Lowest date to search for (MMDDYY) ? ", 6);
    if (k == "2") {
      c->pattern = msgbase::UpperCase(ask("Filename to search for (Wildcards allowed) ? ", 12));
      // Wanted always joins name and extension with a dot, so a file without an extension is
      // compared as "README."; a pattern typed as "README" needs the same dot to match it.
      if (!c->pattern.empty() && c->pattern.find('.') == std::string::npos) c->pattern += ".";
    }
    if (k == "3") c->text = ask("Text strings to search for ? ", 50);
    if (k == "Q") {
      io.RestoreDefaultColor();
      return;
    }
  }
}

// The keys that bring up the prompt during a listing; another key pressed then is read and
// dropped.
bool StopKey(uint8_t k) { return k == 3 || k == 24 || k == 11 || k == 19; }

// Lists the directory lists in turn; false when the caller stopped.
void ListDirectories(Session& s, const Criteria& c, int dir) {
  SessionIo& io = s.io();
  const bool was = io.page_pause();
  // The listing has its own prompt every 23 rows, so the session's pause is off until the end,
  // where the earlier setting is put back.
  io.SetPagePause(false);
  io.SendLine();
  io.SetColor(2);
  io.SendLine("Filename  Ext  Date      Size    Description                                 ");
  io.SendLine("--------  ---  --------  ------  --------------------------------------------");
  io.SetColor(15);
  int shown = 0;
  bool non_stop = false, stop = false;
  for (int list = 1; list <= kCdromLists && !stop; ++list) {
    const std::string name = "CDROM" + std::to_string(list) + ".DIR";
    Result<std::string> text = msgbase::ReadWholeFile(s.fs(), CdromFile(s, name));
    // A missing list is reported and the next one tried, so a disc may come with fewer than four.
    if (!text.ok()) {
      io.SendLine("The CD-ROM list " + name + " is not there.");
      continue;
    }
    int read = 0, dots = 0;
    for (std::string_view each : msgbase::SplitLines(*text)) {
      if (stop) break;
      const std::string line(each);
      if (++read % kDotEvery == 0) {
        io.SendText(".");
        ++dots;
      }
      if (line.size() < kShortestListLine) continue;
      const ListLine l = ParseListLine(line);
      if (!Wanted(l, c, dir)) continue;
      // Wipes the progress dots, so the row starts where they began.
      for (; dots > 0; --dots) io.SendText("\b \b");
      const std::string date = SlashedDate(l.date);
      io.SendLine(msgbase::LeftAligned(l.name, 10) + msgbase::LeftAligned(l.extension, 3) + "  " +
                  msgbase::LeftAligned(date, 8) + "  " + msgbase::RightAligned(l.size, 6) + "  " +
                  l.description);
      // Runs on across the lists, so the prompt comes after every 23 rows shown, not 23 per list.
      ++shown;
      bool prompt_now = false;
      // Asks for a key only when one is waiting, so the listing does not halt here. After N
      // neither keys nor the row count are looked at again.
      if (!non_stop && io.KeyAvailable()) prompt_now = StopKey(io.WaitKey());
      if (!non_stop && (prompt_now || shown % 23 == 0)) {
        io.SetColor(3);
        io.SendText("[C]ontinue, [S]top, [N]onstop ? ");
        const uint8_t k = static_cast<uint8_t>(std::toupper(io.WaitKey()));
        io.SendLine();
        io.SetColor(15);
        // Ends both loops: the line loop at its next turn, the list loop by its condition.
        if (k == 'S') stop = true;
        if (k == 'N') non_stop = true;
      }
    }
    for (; dots > 0; --dots) io.SendText("\b \b");
  }
  io.SetPagePause(was);
  io.RestoreDefaultColor();
}

void Browse(Session& s) {
  SessionIo& io = s.io();
  Criteria c;
  while (true) {
    io.SendLine();
    io.SetColor(3);
    io.SendText("CD-ROM directory # to list, [L]ist dirs, [S]et Search, or [Q]uit ? ");
    io.RestoreDefaultColor();
    const std::string answer = msgbase::UpperCase(io.InputField(3, true));
    if (answer == "L") {
      ShowTextFile(s, CdromFile(s, "CDROM.DIR"));
    } else if (answer == "S") {
      SetCriteria(s, &c);
    } else if (answer == "Q") {
      return;
    } else if (answer == "A") {
      ListDirectories(s, c, 0);
      return;
    } else if (const long n = TextToNumber(answer); n > 0) {
      // Only a number above 0 gets here, since 0 would mean all directories; other input brings
      // the question back.
      ListDirectories(s, c, static_cast<int>(n));
      return;
    }
  }
}

// The full path of a disc file by CDFILES.LST; empty (the caller told) when
// it is not listed.
std::string LocateDiscFile(Session& s, const std::string& name) {
  Result<std::string> text = msgbase::ReadWholeFile(s.fs(), CdromFile(s, "CDFILES.LST"));
  if (!text.ok()) {
    s.io().SendLine("The CD-ROM file list is not there. Please inform the sysop.");
    return {};
  }
  // `name` must not be empty, which both callers check first. A closing dot is dropped, so
  // "README." also finds a line listed as "README".
  const std::string plain = name.back() == '.' ? name.substr(0, name.size() - 1) : name;
  for (std::string_view line : msgbase::SplitLines(*text)) {
    const std::string first = msgbase::UpperCase(line.substr(0, line.find(' ')));
    // The directory starts at index 13: "GAME.ZIP" and five spaces, then "DISC\GAMES". The length
    // check makes sure something is there. Names must be equal, and the first match wins.
    if ((first == name || first == plain) && line.size() > 13) {
      return JoinDosPath(msgbase::Trimmed(line.substr(13)), plain);
    }
  }
  s.io().SendLine("Sorry, but that file cannot be found.");
  return {};
}

void DiscArchive(Session& s, char verb) {
  const std::string name = AskFileName(
      s, verb == 'V' ? "Enter filename for arcview : " : "Enter filename for arctest : ");
  if (name.empty()) return;
  const std::string path = LocateDiscFile(s, name);
  // An empty path means LocateDiscFile has already told the caller why.
  if (!path.empty()) ShowArchive(s, verb, path, name);
}

void DiscDownload(Session& s) {
  const std::string name = AskFileName(s, "Enter filename to download : ");
  if (name.empty()) return;
  const std::string path = LocateDiscFile(s, name);
  if (path.empty()) return;
  // A sender registered with the session goes first; the protocol sender is used when there is
  // none.
  if (FileSender* sender = s.Service<FileSender>()) {
    sender->SendFileByPath(s, path);
  } else {
    ProtocolFileSender().SendFileByPath(s, path);
  }
}

}  // namespace

void RunCdromCommand(Session& s, int number) {
  switch (number) {
    case 175: ShowTextFile(s, CdromFile(s, "CDROM.DIR")); break;
    case 176: Browse(s); break;
    case 177: DiscArchive(s, 'V'); break;
    case 178: DiscArchive(s, 'T'); break;
    case 179: DiscDownload(s); break;
    default: break;
  }
}

}  // namespace kite::host
