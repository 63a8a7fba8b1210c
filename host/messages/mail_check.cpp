// Commands that look across every message area at once, and the upkeep of
// the callers' lastread pointers.
#include <algorithm>
#include <string>
#include <vector>

#include "host/core/menu.h"
#include "host/core/services/external_runner.h"
#include "host/messages/mail_commands.h"
#include "host/messages/message_util.h"
#include "msgbase/records/board_file_names.h"
#include "msgbase/util/bytes.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::MessageHeader;

// Limits the lines kept for one area. Messages beyond it are still marked and are counted in the
// closing "more in this area" line.
constexpr size_t kMaxListLines = 363;
// A reply chain is followed this far at most (a damaged chain may loop).
constexpr int kMaxAnswerSteps = 50;

// A base that cannot be read counts as having no messages, so NewMailCheck and UnreadAreas pass
// over the area.
int Highest(Session& s, const AreaEntry& a) {
  Result<int32_t> high = BaseFor(s, a).HighestMessage(a.base_name, a.Folder());
  return high.ok() ? high.value() : 0;
}

// The entry holds the last read message number, plus kIgnoreOffset while the caller ignores the
// area. The result is a reference, so assigning to it changes the user record in memory. Area
// numbers outside the table share one dummy slot that is zeroed on each such call, so a write to
// it is lost.
uint16_t& Entry(Session& s, int area) {
  static uint16_t none = 0;
  if (area < 1 || area > msgbase::kMaxLastreadArea) {
    none = 0;
    return none;
  }
  return s.user.last_read[static_cast<size_t>(area)];
}

// When the conference lists areas, that list alone decides; the access level counts only when the
// list is empty.
bool CheckVisible(const Session& s, const AreaEntry& a) {
  if (!s.conference.areas.empty()) {
    return std::find(s.conference.areas.begin(), s.conference.areas.end(), a.number) !=
           s.conference.areas.end();
  }
  return a.access.level <= s.user.access_level;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // An empty prefix has to fail, or a caller with an empty name would match the addressee of every
  // message.
  if (prefix.empty() || text.size() < prefix.size()) return false;
  return msgbase::UpperCase(text.substr(0, prefix.size())) == msgbase::UpperCase(prefix);
}

bool AddressedToCaller(const Session& s, const MessageHeader& m) {
  const std::string name(msgbase::TrimRight(s.user.name));
  const std::string alias(msgbase::TrimRight(s.user.alias));
  // A one-character alias is not used, since it would match any addressee starting with that
  // character.
  return StartsWithNoCase(m.to, name) || (alias.size() >= 2 && StartsWithNoCase(m.to, alias));
}

// Follows the next_reply links from a received message until one reply comes from the caller's
// name; replies under the alias do not count. With 5 -> 9 -> 14, message 5 is answered if the
// caller wrote 9 or 14. A deleted or unreadable reply, a number seen before or the step limit ends
// the search with false, and NewMailCheck then marks the message.
bool Answered(Session& s, const AreaEntry& a, const MessageHeader& m) {
  if ((m.attribute & msgbase::attr::kReceived) == 0 || m.next_reply == 0) return false;
  const std::string name(msgbase::TrimRight(s.user.name));
  std::vector<int> seen;
  int next = m.next_reply;
  for (int step = 0; step < kMaxAnswerSteps && next > 0; ++step) {
    if (std::find(seen.begin(), seen.end(), next) != seen.end()) return false;
    seen.push_back(next);
    MessageHeader reply;
    if (!BaseFor(s, a).ReadMessageHeader(a.base_name, a.Folder(), next, &reply).ok()) return false;
    if (reply.IsDeleted()) return false;
    if (StartsWithNoCase(reply.from, name)) return true;
    next = reply.next_reply;
  }
  return false;
}

void Colored(Session& s, int color, std::string_view text) {
  s.io().SetColor(color);
  s.io().SendText(text);
}

// Polls without blocking, so a scan can go on while no key is pressed. A waiting key is consumed
// even when it is not S.
bool AbortKeyWaiting(Session& s) {
  if (!s.io().KeyAvailable()) return false;
  const uint8_t k = s.io().WaitKey();
  return k == 'S' || k == 's';
}

// Carries the outcome of NewMailCheck to ReadNewMarks, which asks its question only if that check
// marked something.
struct CheckState {
  bool marked_by_check = false;
};

}  // namespace

void NewMailCheck(Session& s) {
  SessionIo& io = s.io();
  CheckState& st = s.State<CheckState>();
  // Cleared before the question, so that declining the check does not leave an earlier result for
  // ReadNewMarks.
  st.marked_by_check = false;
  if (AskUpperLine(s, "Check for new mail (y/N) ? ") != "Y") {
    io.SendLine();
    return;
  }
  io.ClearScreen();
  Colored(s, 10, "International Confrences Set to IGNORE will not be checked");
  io.SendLine();
  Colored(s, 2, "(Type \"S\" to abort)");
  io.SendLine();
  io.SendLine();
  bool aborted = false;
  for (const AreaEntry& a : s.control.areas) {
    if (aborted) break;
    if (a.kind == kAreaKindAuto || !CheckVisible(s, a) || Entry(s, a.number) >= kIgnoreOffset) {
      continue;
    }
    // Ends in a bare CR so that the next area's line is written over this one; the trailing blanks
    // cover the rest of a longer name.
    Colored(s, 2,
            " Checking area #" + std::to_string(a.number) + " (" + Harmless(a.name) +
                ")            \r");
    const int high = Highest(s, a);
    // A pointer above the highest message is pulled down to it, and the loop below then finds
    // nothing new.
    const int from = std::clamp<int>(Entry(s, a.number), 0, high);
    std::vector<std::string> lines;
    long beyond = 0;
    for (int n = from + 1; n <= high; ++n) {
      if (AbortKeyWaiting(s)) {
        aborted = true;
        break;
      }
      MessageHeader m;
      if (!BaseFor(s, a).ReadMessageHeader(a.base_name, a.Folder(), n, &m).ok()) continue;
      // The deleted test reads the header as ApplyVisibility leaves it, so this call has to come
      // first.
      ApplyVisibility(s, &m);
      if (m.IsDeleted() || !AddressedToCaller(s, m)) continue;
      std::string line = msgbase::RightAligned(std::to_string(n), 5) + " from " + Harmless(m.from);
      line = msgbase::LeftAligned(line, 30) + " about " + Harmless(m.subject);
      // The cut to 70 columns, the six of the received flag and the two of the asterisk give at
      // most 78, which fits an 80-column screen without wrapping.
      line = msgbase::LeftAligned(line, 70).substr(0, 70);
      line += (m.attribute & msgbase::attr::kReceived) != 0 ? "[RCVD]" : "      ";
      if (!Answered(s, a, m)) {
        line += " *";
        AddMarked(s, a.number, n);
        st.marked_by_check = true;
      }
      if (lines.size() < kMaxListLines) {
        lines.push_back(line.substr(0, 80));
      } else {
        ++beyond;
      }
    }
    // After an abort the lines collected for the current area are not shown, but messages already
    // marked stay marked.
    if (!lines.empty() && !aborted) {
      io.SetColor(15);
      io.SendLine();
      for (const std::string& l : lines) io.SendLine(l);
      if (beyond > 0) io.SendLine("      ... and " + std::to_string(beyond) + " more in this area");
      io.SendLine();
    }
  }
  io.RestoreDefaultColor();
  io.SendLine();
  if (st.marked_by_check) {
    io.SendLine();
    io.SendLine("(An asterisk (*) indicates message has been marked for later retrieval)");
  }
  io.SendLine();
}

void ReadNewMarks(Session& s) {
  if (!s.State<CheckState>().marked_by_check) return;
  // Any answer but N, an empty one included, starts reading.
  if (AskUpperLine(s, "Read your new messages now (Y/N) ? ") != "N") ReadMarked(s);
  s.io().SendLine();
}

void AutoDisplayAreas(Session& s) {
  SessionIo& io = s.io();
  const int previous = s.area_number;
  for (const AreaEntry& a : s.control.areas) {
    if (a.kind != kAreaKindAuto) continue;
    // Lastread, ReadVisible, ShowMessage and StoreLastread are given no area, so the area has to
    // be selected first; the caller's own is selected again at the end.
    SelectArea(s, a.number);
    const int high = Highest(s, a);
    bool ignored = false;
    const int from = std::clamp(Lastread(s, &ignored), 0, high);
    for (int n = from + 1; n <= high; ++n) {
      if (ReadVisible(s, n).IsDeleted()) continue;
      ShowMessage(s, n);
      Colored(s, s.config().prompt_color, "Hit Enter to Continue");
      io.WaitKey();
      io.SendLine();
    }
    StoreLastread(s, high, ignored);
  }
  io.RestoreDefaultColor();
  SelectArea(s, previous);
}

namespace {

// Counts the screen rows it uses in *rows for PadToRow20: four for the title, the blank line and
// the two heading lines, then one for each row of up to three areas. Seven areas give 4 + 3 = 7.
void ShowIgnoreTable(Session& s, int* rows) {
  SessionIo& io = s.io();
  io.ClearScreen();
  Colored(s, 5, "Message Check Ignore System");
  io.SendLine();
  io.SendLine();
  Colored(s, 13, "Num Name        Stat   Num Name        Stat   Num Name        Stat");
  io.SendLine();
  Colored(s, 15, "--- ----------- ----   --- ----------- ----   --- ----------- ----");
  io.SendLine();
  *rows = 4;
  io.SetColor(5);
  int cells = 0;
  for (const AreaEntry& a : s.control.areas) {
    if (a.kind == kAreaKindAuto || !CheckVisible(s, a)) continue;
    std::string name = Harmless(a.name).substr(0, 11);
    io.SendText(msgbase::RightAligned(std::to_string(a.number), 3) + " " +
                msgbase::LeftAligned(name, 11) + " " +
                (Entry(s, a.number) < kIgnoreOffset ? "ACTV" : "IGNR") + "   ");
    if (++cells % 3 == 0) {
      io.SendLine();
      ++*rows;
    }
  }
  if (cells % 3 != 0) {
    io.SendLine();
    ++*rows;
  }
  io.RestoreDefaultColor();
}

void PadToRow20(Session& s, int rows) {
  // After 7 rows this sends 12 empty lines, 19 in all, so the prompt lands on row 20. From 19 rows
  // up it sends nothing.
  for (int r = rows + 1; r < 20; ++r) s.io().SendLine();
}

int AskAreaNumber(Session& s, std::string_view prompt) {
  const long n = TypedNumber(AskUpperLine(s, prompt));
  // 0 stands for "no area" and makes the menu do nothing; whether an area with that number exists
  // is not checked.
  return n >= 1 && n <= 199 ? static_cast<int>(n) : 0;
}

void SetInternational(Session& s, bool ignore) {
  s.io().ClearScreen();
  s.io().SendLine("Setting All NATIONAL/INERNATIONAL echos to ignore status.");
  s.io().SendLine();
  for (const AreaEntry& a : s.control.areas) {
    if (!a.international || a.number < 1 || a.number > msgbase::kMaxLastreadArea) continue;
    uint16_t& e = Entry(s, a.number);
    // Testing the current state first makes repeated calls harmless: adding the offset twice, or
    // taking it off an unmarked entry, would destroy the message number stored in it.
    if (ignore && e < kIgnoreOffset) e = static_cast<uint16_t>(e + kIgnoreOffset);
    if (!ignore && e >= kIgnoreOffset) e = static_cast<uint16_t>(e - kIgnoreOffset);
  }
}

}  // namespace

void IgnoreInternationalAreas(Session& s) { SetInternational(s, true); }

void IgnoreSystem(Session& s) {
  int rows = 0;
  ShowIgnoreTable(s, &rows);
  PadToRow20(s, rows);
  while (true) {
    const std::string a =
        AskUpperLine(s, "Ignore: Activate, Ignore, List, Nat-ignore, Unignore-Nat, Quit ? ");
    // An answer that is not exactly one character just repeats the prompt; only Q leaves the loop
    // normally.
    if (a.size() != 1) continue;
    switch (a[0]) {
      case 'A': {
        const int n = AskAreaNumber(s, "Accept-Area number ? ");
        // The offset comes off only if it is there, so the old message number reappears and
        // reading resumes where it stopped.
        if (n != 0 && Entry(s, n) >= kIgnoreOffset) Entry(s, n) -= kIgnoreOffset;
        break;
      }
      case 'I': {
        const int n = AskAreaNumber(s, "Ignore-Area number ? ");
        if (n != 0 && Entry(s, n) < kIgnoreOffset) Entry(s, n) += kIgnoreOffset;
        break;
      }
      // The three share the redraw: N and U first change the international areas, L changes
      // nothing.
      case 'L':
      case 'N':
      case 'U':
        if (a[0] != 'L') SetInternational(s, a[0] == 'N');
        ShowIgnoreTable(s, &rows);
        PadToRow20(s, rows);
        break;
      case 'Q':
        return;
      default:
        break;
    }
  }
}

void UnreadAreas(Session& s) {
  SessionIo& io = s.io();
  io.ClearScreen();
  Colored(s, 2, "Message areas with unread messages: (ignored areas not listed)");
  io.SendLine();
  io.SendLine();
  int cells = 0;
  for (const AreaEntry& a : s.control.areas) {
    if (a.access.level > s.user.access_level) continue;
    const int high = Highest(s, a);
    const int entry = Entry(s, a.number);
    // This also drops ignored areas: their entry includes kIgnoreOffset and so exceeds the highest
    // number as long as message numbers stay below that offset.
    if (entry >= high) continue;
    std::string name = Harmless(a.name).substr(0, 15);
    if (name.size() < 15) name += std::string(15 - name.size(), '.');
    Colored(s, 15, name);
    // The difference of two message numbers, so deleted messages in between are counted too.
    Colored(s, 14, msgbase::RightAligned(std::to_string(high - entry), 3) + " messages     ");
    if (++cells % 2 == 0) io.SendLine();
  }
  if (cells % 2 != 0) io.SendLine();
  io.RestoreDefaultColor();
  io.SendLine();
}

void DirectoryTest(Session& s) {
  SessionIo& io = s.io();
  int column = 1;
  for (const AreaEntry& a : s.control.areas) {
    std::string name = Harmless(a.name).substr(0, 18);
    if (name.size() < 20) name += std::string(20 - name.size(), '.');
    Colored(s, 2, name);
    const std::string test = a.Folder() + "\\msgtest";
    auto f = s.fs().Open(test, platform::Access::kReadWrite, platform::Create::kCreateNew);
    if (f.ok()) {
      // Closes the file before it is removed, since Windows may refuse to delete an open one. Only
      // the held pointer is reset; f.ok() still tells below whether the open succeeded.
      f->reset();
      (void)s.fs().Remove(test);
    }
    Colored(s, 15, f.ok() ? "OK   " : "BAD  ");
    // A cell is 20 columns of name and 5 of result. The column goes 1, 26, 51, 76, so the line
    // ends after three areas.
    column += 25;
    if (column > 72) {
      io.SendLine();
      column = 1;
    }
  }
  if (column > 5) io.SendLine();
  io.RestoreDefaultColor();
}

// ---- the sysop's lastreads, shared with other tools' lastread files ------------

namespace {

// Keeps the entries as they were after loading, so that SaveSysopLastreads can write only the
// files whose pointer has changed.
struct SysopLastreads {
  std::vector<uint16_t> loaded;  // by area number
};

bool UsesLastreadFiles(const Session& s) { return s.config().use_lastreads && IsSysop(s); }

std::string LastreadFile(const AreaEntry& a) { return a.Folder() + "\\lastread"; }

}  // namespace

void LoadSysopLastreads(Session& s) {
  if (!UsesLastreadFiles(s)) return;
  SysopLastreads& st = s.State<SysopLastreads>();
  // One element more than the highest area number, because the area number is the index and 0 is
  // unused.
  st.loaded.assign(msgbase::kMaxLastreadArea + 1, 0);
  for (const AreaEntry& a : s.control.areas) {
    if (a.number < 1 || a.number > msgbase::kMaxLastreadArea) continue;
    auto f = s.fs().Open(LastreadFile(a), platform::Access::kRead, platform::Create::kOpenExisting);
    // Without a readable two-byte file the caller's own pointer stays and the loaded value stays
    // 0, so saving later writes the file if the pointer is not 0.
    if (!f.ok()) continue;
    std::array<uint8_t, 2> b{};
    size_t got = 0;
    if (!(*f)->ReadAt(0, b, &got).ok() || got != 2) continue;
    uint16_t v = msgbase::GetU16LE(b, 0);
    // Other tools know nothing of our ignore mark: the caller's stays.
    if (v >= kIgnoreOffset) v = static_cast<uint16_t>(v % kIgnoreOffset);
    uint16_t& e = Entry(s, a.number);
    // The number comes from the file and the ignore mark from the caller: a file value of 25 over
    // an ignored entry at 10 gives kIgnoreOffset + 25.
    e = static_cast<uint16_t>(v + (e >= kIgnoreOffset ? kIgnoreOffset : 0));
    st.loaded[static_cast<size_t>(a.number)] = e;
  }
}

void SaveSysopLastreads(Session& s) {
  if (!UsesLastreadFiles(s)) return;
  SysopLastreads& st = s.State<SysopLastreads>();
  // If nothing was loaded in this session, the comparison runs against zeros and every nonzero
  // pointer in the table's range is written.
  if (st.loaded.empty()) st.loaded.assign(msgbase::kMaxLastreadArea + 1, 0);
  for (const AreaEntry& a : s.control.areas) {
    if (a.number < 1 || a.number > msgbase::kMaxLastreadArea) continue;
    const uint16_t e = Entry(s, a.number);
    if (e == st.loaded[static_cast<size_t>(a.number)]) continue;
    std::array<uint8_t, 2> b{};
    // The ignore mark is taken off, so the file holds the plain message number as two bytes, low
    // byte first, the form LoadSysopLastreads reads.
    msgbase::PutU16LE(b, 0, static_cast<uint16_t>(e % kIgnoreOffset));
    auto f =
        s.fs().Open(LastreadFile(a), platform::Access::kReadWrite, platform::Create::kTruncate);
    // Unlike loading, which skips a file it cannot open, a failed save is raised as a fatal error.
    if (!f.ok()) ThrowFatal(f.status());
    FatalIfError((*f)->WriteAt(0, b));
  }
}

}  // namespace kite::host
