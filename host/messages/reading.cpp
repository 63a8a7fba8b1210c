/*
 * Lets the caller pick an area, page through its messages, mark some for later and limit reading
 * to matching ones. ReadLoop and ReadMarked share one pattern: show a message, run the prompt
 * event, ask for a command, then act or move. Messages to show are fetched through ReadVisible, so
 * private ones the caller may not see look deleted. Marks, the filter and the flag that holds back
 * a redisplay live in the session's MessageState and outlast a single command.
 */
#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/core/menu.h"
#include "host/messages/message_util.h"
#include "host/messages/messages.h"
#include "msgbase/records/file_locks.h"
#include "msgbase/util/dates.h"
#include "msgbase/util/strings.h"

namespace kite::host {
namespace {

using msgbase::MessageHeader;

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  return msgbase::UpperCase(hay).find(msgbase::UpperCase(needle)) != std::string::npos;
}

void Colored(Session& s, int color, std::string_view text, bool line = true) {
  s.io().SetColor(color);
  if (line) {
    s.io().SendLine(text);
  } else {
    s.io().SendText(text);
  }
}

// Fields that are set must all match, each as a part of the text in either case. The body is
// tested last and line by line, so a phrase broken over two lines is not found, while control
// lines hidden from display are searched too.
bool PassesFilter(const ReadFilter& f, const MessageHeader& m) {
  if (!f.from_user.empty() && !ContainsNoCase(m.from, f.from_user)) return false;
  if (!f.to_user.empty() && !ContainsNoCase(m.to, f.to_user)) return false;
  if (!f.subject.empty() && !ContainsNoCase(m.subject, f.subject)) return false;
  if (!f.text.empty()) {
    for (int i = 0; i < m.line_count; ++i) {
      if (ContainsNoCase(m.lines[i], f.text)) return true;
    }
    return false;
  }
  return true;
}

void AddReadMinutes(Session& s, int minutes) {
  s.user.read_minutes = static_cast<uint16_t>(s.user.read_minutes + minutes);
  s.today.read_minutes += minutes;
}

bool StopKey(uint8_t key) { return key == 'S' || key == 3 || key == 11 || key == 24; }

// Prints the body from screen row r0 and does its own paging, with row 21 as the last text row.
// With r0 at 6, rows 6 to 21 take 16 lines before the prompt appears.
void ShowMessageText(Session& s, const MessageHeader& m, int r0) {
  SessionIo& io = s.io();
  // Trailing lines of fewer than two characters, such as a lone carriage return, are not printed;
  // a body of nothing else returns before any setting is changed.
  int count = m.line_count;
  while (count > 0 && m.lines[count - 1].size() < 2) --count;
  if (count == 0) return;
  // The terminal's page pause would add its own stops to the prompt below, so it is off until the
  // end and then put back as it was.
  const bool pause_was = io.page_pause();
  io.SetPagePause(false);
  io.SetColor(s.config().message_text_color);
  int counter = r0;
  bool nonstop = false;
  for (int i = 0; i < count; ++i) {
    const std::string& line = m.lines[i];
    if (!IsShownLine(line)) continue;
    if (io.ansi()) io.SendRemote("\x1b[K");
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    io.SendLine(Harmless(text));
    const int this_row = counter++;
    bool more = false;
    // Looks ahead for another visible line, so that hidden lines at the end do not cause a prompt
    // with nothing after it.
    for (int j = i + 1; j < count; ++j) more = more || IsShownLine(m.lines[j]);
    if (!more) break;
    if (this_row == 21 && !nonstop) {
      io.SetColor(3);
      const std::string prompt = "[C]ontinue,[S]top,[N]onstop ? ";
      io.SendText(prompt);
      const uint8_t key = static_cast<uint8_t>(std::toupper(io.WaitKey()));
      for (size_t k = 0; k < prompt.size(); ++k) io.SendText("\b \b");
      io.SetColor(s.config().message_text_color);
      if (key == 'N') {
        nonstop = true;
      } else if (key == 'S') {
        break;
      } else if (io.ansi()) {
        // On an ANSI screen the next page overwrites the last one below the header, each line
        // clearing its row first. Without ANSI the text scrolls on and the next page has the full
        // 21 rows.
        io.GotoXY(1, r0);
        counter = r0;
      } else {
        counter = 1;
      }
    }
    if (io.KeyAvailable()) {
      uint8_t key = static_cast<uint8_t>(std::toupper(io.WaitKey()));
      if (key == 'P') key = io.WaitKey();
      if (StopKey(key)) break;
    }
  }
  // Blanks the rest of the page through row 21, which removes remains of an earlier page. If the
  // last line went to row 8, rows 9 to 21 are cleared.
  for (int row = counter; row < 22; ++row) {
    if (io.ansi()) io.SendRemote("\x1b[K");
    io.SendLine();
  }
  io.SetPagePause(pause_was);
  io.RestoreDefaultColor();
}

void HeaderItem(Session& s, std::string_view label, std::string_view value, bool pad) {
  const std::string text = std::string(label) + std::string(value);
  Colored(s, s.config().message_header_color, label, false);
  s.io().SetColor(s.config().hilight_color);
  s.io().SendText(Harmless(value));
  // Example: the Number label of 9 characters with value 12 makes 11, so 20 blanks follow and the
  // next item starts in column 32. Longer items get no padding.
  if (pad && text.size() < 31) s.io().SendText(std::string(31 - text.size(), ' '));
}

// Moves from `from` in `step` direction to the next message that is there and
// passes the filter; 0 when there is none within 1..high.
int NextShown(Session& s, int from, int step, int high, bool filter) {
  // The start number itself is not tested. Messages the caller may not see come back from
  // ReadVisible as deleted and are passed over like killed ones.
  for (int n = from + step; n >= 1 && n <= high; n += step) {
    MessageHeader m = ReadVisible(s, n);
    if (m.IsDeleted()) continue;
    if (filter && !PassesFilter(Messages(s).filter, m)) continue;
    return n;
  }
  return 0;
}

// Sets the validated flag on the user who wrote message n. The scan goes on after a match, so each
// record with that name gets the flag. The sender of a private message hidden from the caller is
// not looked up.
void ValidateSender(Session& s, int n) {
  MessageHeader m;
  if (!Base(s).ReadMessageHeader(AreaTag(s), AreaDir(s), n, &m).ok()) m.from.clear();
  ApplyVisibility(s, &m);
  const std::string from = msgbase::UpperCase(m.from);
  bool found = false;
  Result<uint32_t> count = s.users->Count();
  for (uint32_t i = 1; !from.empty() && !m.IsDeleted() && count.ok() && i <= count.value(); ++i) {
    Result<UserRecord> u = s.users->Read(i);
    if (!u.ok() || msgbase::UpperCase(u.value().name) != from) continue;
    UserRecord rec = u.value();
    rec.flags |= msgbase::kUserValidated;
    if (s.users->Write(rec, i).ok()) found = true;
    if (i == s.user_number) s.user.flags |= msgbase::kUserValidated;
  }
  s.io().SendLine(found ? "User found and validated" : "Not found!");
}

Status AppendToFile(platform::FileSystem& fs, std::string_view name, std::string_view text) {
  Result<std::unique_ptr<platform::File>> f =
      fs.Open(name, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  if (!f.ok()) return f.status();
  platform::File& file = *f.value();
  msgbase::RangeLock lock(file, msgbase::kAppendLockByte, 1);
  KITE_RETURN_IF_ERROR(lock.status());
  // The size is taken only once the lock is held; otherwise two nodes could read the same end and
  // write over each other.
  uint64_t size = 0;
  Status st = file.Size(&size);
  if (st.ok()) {
    st = file.WriteAt(size, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  return lock.ReleaseWith(st);
}

}  // namespace

bool IsShownLine(std::string_view line) {
  // Markers count in the first or second column: SEEN-BY: after one blank is hidden, but --- after
  // two blanks is shown. Case matters, and an empty line is shown.
  for (size_t col = 0; col < 2 && col < line.size(); ++col) {
    std::string_view rest = line.substr(col);
    if (rest[0] == '\x01') return false;
    for (std::string_view marker : {"SEEN-BY:", "PATH:", "AREA:", "---"}) {
      if (rest.starts_with(marker)) return false;
    }
  }
  return true;
}

void AddMarked(Session& s, int area, int n) {
  if (!IsMarked(s, area, n)) Messages(s).marked.emplace_back(area, n);
}

bool IsMarked(Session& s, int area, int n) {
  const auto& list = Messages(s).marked;
  return std::find(list.begin(), list.end(), std::make_pair(area, n)) != list.end();
}

// Clears the screen, prints header and body, and counts the message as read. A deleted or hidden
// message returns early, before the received mark or a counter is touched.
void ShowMessage(Session& s, int n) {
  SessionIo& io = s.io();
  io.ClearScreen();
  MessageHeader m = ReadVisible(s, n);
  if (m.IsDeleted()) {
    io.SendLine("Message has been deleted.");
    io.SendLine();
    return;
  }
  // The whole name (or alias) marks a message received, never a prefix of it.
  if ((m.attribute & msgbase::attr::kReceived) == 0 &&
      (NamesCaller(s, m.to) || msgbase::UpperCase(m.to) == "ALL")) {
    m.attribute |= msgbase::attr::kReceived;
    Status st = Base(s).MarkReceived(AreaTag(s), AreaDir(s), n);
    if (!st.ok()) s.Log("   Received mark not stored: " + st.ToString());
  }
  ++s.user.messages_read;
  ++s.today.messages_read;
  if (s.area_number >= 1 && s.area_number < static_cast<int>(s.today.reads_by_area.size())) {
    ++s.today.reads_by_area[s.area_number];
  }
  std::string number = std::to_string(n);
  if (IsMarked(s, s.area_number, n)) number += " (Marked) ";
  HeaderItem(s, " Number: ", number, true);
  HeaderItem(s, "   Date: ", m.date, false);
  io.SendLine();
  HeaderItem(s, "   From: ", m.from, true);
  HeaderItem(s, "Private: ", (m.attribute & msgbase::attr::kPrivate) ? "Yes" : "No", false);
  io.SendLine();
  HeaderItem(s, "     To: ", m.to, true);
  HeaderItem(s, "  Recvd: ", (m.attribute & msgbase::attr::kReceived) ? "Yes" : "No", false);
  io.SendLine();
  HeaderItem(s, "Subject: ", m.subject, false);
  io.SendLine();
  // The four header lines fill rows 1 to 4. The count must follow each line sent, since
  // ShowMessageText places its pages by it: the body starts at row 6 without links, 8 with one
  // link and 9 with both.
  int row = 5;
  if (m.reply_to != 0) {
    io.SendLine();
    HeaderItem(s, "Reply to #", std::to_string(m.reply_to), false);
    io.SendLine();
    row += 2;
  }
  if (m.next_reply != 0) {
    if (m.reply_to == 0) {
      io.SendLine();
      ++row;
    }
    HeaderItem(s, "See also #", std::to_string(m.next_reply), false);
    io.SendLine();
    ++row;
  }
  io.SendLine();
  ++row;
  ShowMessageText(s, m, row);
  if (m.line_count > 0 && !m.lines[m.line_count - 1].empty() && m.lines[m.line_count - 1] != "\r") {
    io.SendLine();
  }
}

// Appends the message to a file of the node, PACK1.KT3 for node 1, so captures add up there. A
// failed write goes to the log only, and a deleted message writes nothing.
void CaptureMessage(Session& s, int n) {
  Colored(s, 14, "Message Recorded.");
  s.io().RestoreDefaultColor();
  MessageHeader m = ReadVisible(s, n);
  if (m.IsDeleted()) return;
  std::string text = "\r\n\r\n";
  text += " Number: " + std::to_string(n) + "\r\n";
  text += "   Date: " + m.date + "\r\n";
  text += "   From: " + m.from + "\r\n";
  text += "     To: " + m.to + "\r\n";
  text += "Subject: " + m.subject + "\r\n\r\n";
  for (int i = 0; i < m.line_count; ++i) {
    if (!IsShownLine(m.lines[i])) continue;
    std::string line = m.lines[i];
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    text += line + "\r\n";
  }
  Status st = AppendToFile(s.fs(), "PACK" + std::to_string(s.node) + ".KT3", text);
  if (!st.ok()) s.Log("   Capture failed: " + st.ToString());
}

void SelectAreaCommand(Session& s) {
  SessionIo& io = s.io();
  if (s.conference.areas.size() == 1) {
    io.SendLine("Sorry, but you cannot select an area from within this subboard.");
    return;
  }
  for (;;) {
    io.SetColor(14);
    io.SendText("Area number, [L]ist, <Area-name>, [Q]uit ? ");
    io.SetColor(15);
    const std::string answer = msgbase::UpperCase(io.InputText());
    io.RestoreDefaultColor();
    if (answer == "Q") return;
    if (answer == "L") {
      // The prepared list goes with the caller's access and cannot follow a conference's own
      // areas, so inside such a conference the visible areas are printed one by one.
      if (s.conference.areas.empty() && !s.access.area_list_file.empty() &&
          !FindTextFileVariant(s, s.access.area_list_file).empty()) {
        ShowTextFile(s, s.access.area_list_file);
        continue;
      }
      io.SetColor(15);
      for (const AreaEntry& a : s.control.areas) {
        if (AreaVisible(s, a)) io.SendLine(std::to_string(a.number) + ". " + a.description);
      }
      io.SendLine();
      io.RestoreDefaultColor();
      continue;
    }
    // Names are tried before numbers and need three characters. The answer 123 picks an area of
    // that name first, then area 123; 12 is taken only as a number.
    if (answer.size() >= 3) {
      for (const AreaEntry& a : s.control.areas) {
        if (AreaVisible(s, a) && msgbase::UpperCase(a.name) == answer) {
          SelectArea(s, a.number);
          return;
        }
      }
    }
    const long number = TypedNumber(answer);
    if (answer.size() < 3 || number != 0) {
      if (number != 0) {
        for (const AreaEntry& a : s.control.areas) {
          if (a.number == number && AreaVisible(s, a)) {
            SelectArea(s, a.number);
            return;
          }
        }
      } else if (answer.empty()) {
        continue;
      }
    }
    Colored(s, 4, "Invalid area number!");
    io.RestoreDefaultColor();
  }
}

// Reads the current area until Q and then stores the current number as lastread. An empty area
// returns early and leaves lastread alone.
void ReadLoop(Session& s) {
  SessionIo& io = s.io();
  MessageState& st = Messages(s);
  if (s.config().log_verbose) s.Log("   Read msgs in: " + s.area_name);
  Stopwatch watch(s);
  bool ignored = false;
  int current = Lastread(s, &ignored);
  int high = HighestInArea(s);
  if (high <= 0) {
    io.SendLine("No messages in this area.");
    return;
  }
  const std::string start = AskUpperLine(
      s, "Enter starting message [1.." + std::to_string(high) + "] or <enter> for lastread ? ");
  if (!start.empty()) {
    // Text that is not a number gives 0 and starts at 1. A number from 30000 up carries the ignore
    // mark: 30025 starts at message 25 and puts the mark on the stored lastread.
    current = static_cast<int>(std::clamp<long>(TypedNumber(start), -1, 1000000));
    if (current >= kIgnoreOffset) {
      current -= kIgnoreOffset;
      ignored = true;
    }
  }
  current = std::max(current, 1);
  current = std::min(current, std::max(high, 1));
  // The first message need not pass the filter, only exist. If nothing follows, current stays and
  // ShowMessage reports it deleted.
  if (ReadVisible(s, current).IsDeleted()) {
    const int next = NextShown(s, current, 1, high, false);
    if (next != 0) {
      current = next;
    } else {
      io.SendLine("Highest message.");
    }
  }
  st.no_message = false;
  int step = 1;
  for (;;) {
    if (!st.no_message) ShowMessage(s, current);
    if (io.MinutesLeft() < 1) io.ConsoleLine("You're out of time for today!");
    s.RunEvent(Event::kBeforePrompt);
    MessageHeader m = ReadVisible(s, current);
    const bool may_change = MayChange(s, m);
    const bool may_edit = MayEdit(s, m);
    std::string prompt = "Read [" + s.area_name + "] [" + std::to_string(current) + ",1.." +
                         std::to_string(high) + "] Next,Prev,#,Reply,Capt,Mark,";
    if (m.next_reply != 0) prompt += "+,";
    if (m.reply_to != 0) prompt += "-,";
    if (may_change) prompt += "Kill,";
    if (may_edit) prompt += "Edit,";
    prompt += "Quit ? ";
    std::string answer = AskUpperLine(s, prompt);
    st.no_message = false;
    const int level = s.user.access_level;
    // Enter moves on in the last direction, so after P it keeps going back.
    bool move = answer.empty();
    if (answer == "Q") break;
    if (answer == "N") {
      step = 1;
      move = true;
    } else if (answer == "P") {
      step = -1;
      move = true;
    } else if (answer == "M") {
      io.SendLine("Message marked for later retrieval.");
      AddMarked(s, s.area_number, current);
    } else if (answer == "+" || answer == "-") {
      // Links jump past the filter. A deleted or unreadable target leaves current where it is.
      const int target = answer == "+" ? m.next_reply : m.reply_to;
      if (target > 0 && !ReadVisible(s, target).IsDeleted()) current = target;
    } else if (answer == "C") {
      CaptureMessage(s, current);
    } else if (answer == "R") {
      ReplyToMessage(s, current);
      high = HighestInArea(s);
    } else if (answer == "K" && may_change && level >= s.config().kill_msg_access) {
      if (AskUpperLine(s, "Are you SURE (Y/N) ? ").starts_with("Y")) {
        Status del = Base(s).DeleteMessage(AreaTag(s), AreaDir(s), current);
        if (!del.ok()) io.SendLine("The message could not be deleted.");
      }
      move = true;
    } else if (answer == "E" && may_edit) {
      EditMessage(s, current);
      high = HighestInArea(s);
    } else if (answer == "V" && level >= s.config().read_val_access) {
      ValidateSender(s, current);
    } else if (answer == "F" && level >= s.config().forward_access) {
      CarbonCopy(s, current);
      high = HighestInArea(s);
    } else if (!answer.empty()) {
      // Unknown letters, and commands the caller has no right to, give 0 here and only show the
      // message again. A negative number is refused like one above high.
      const long number = TypedNumber(answer);
      if (number != 0) {
        if (number < 0 || number > high) {
          io.SendLine("Invalid message number!");
        } else {
          current = static_cast<int>(number);
        }
      }
    }
    if (move) {
      const bool more = step > 0 ? current < high : current > 1;
      // Moves obey the filter. With high 10 and current 7, if 8 is deleted, 9 fails the filter and
      // 10 passes, current becomes 10.
      const int next = more ? NextShown(s, current, step, high, true) : 0;
      if (next != 0) {
        current = next;
      } else {
        io.SendLine(step > 0 ? "Highest message." : "Lowest message.");
        st.no_message = true;
      }
    }
    current = std::clamp(current, 1, std::max(high, 1));
  }
  // Takes the message current at Q, even one below the old lastread, with the ignore mark as found
  // or typed. Only the session's user record changes here.
  StoreLastread(s, current, ignored);
  AddReadMinutes(s, watch.Minutes());
}

// Walks the marks in marking order across areas, switching the session to each message's area.
// Both ways out after that return to the home area.
void ReadMarked(Session& s) {
  SessionIo& io = s.io();
  MessageState& st = Messages(s);
  if (st.marked.empty()) {
    io.SendLine("No marked messages!");
    return;
  }
  const int home = s.area_number;
  if (s.config().log_verbose) s.Log("   Read marked messages in: " + s.area_name);
  Stopwatch watch(s);
  size_t index = 0;
  int step = 1;
  st.no_message = false;
  for (;;) {
    const auto [area, number] = st.marked[index];
    SelectArea(s, area);
    if (!st.no_message) ShowMessage(s, number);
    if (io.MinutesLeft() < 1) io.ConsoleLine("You're out of time for today!");
    s.RunEvent(Event::kBeforePrompt);
    const std::string answer =
        AskUpperLine(s, "Read Marked [" + s.area_name + "] [" + std::to_string(index + 1) + " of " +
                        std::to_string(st.marked.size()) + "] Next,Prev,Reply,Capt,UnMark,Quit ? ");
    st.no_message = false;
    if (answer == "Q") break;
    if (answer == "U") {
      st.marked.erase(st.marked.begin() + static_cast<long>(index));
      if (st.marked.empty()) {
        io.SendLine("No more marked messages!");
        SelectArea(s, home);
        return;
      }
      // After an erase the next mark slides into this index. With marks 0 to 2, removing 1 shows
      // the old 2; removing 2 steps back to 1.
      if (index >= st.marked.size()) index = st.marked.size() - 1;
      continue;
    }
    if (answer == "C") {
      CaptureMessage(s, number);
      continue;
    }
    if (answer == "R") {
      ReplyToMessage(s, number);
      continue;
    }
    if (answer == "N") step = 1;
    if (answer == "P") step = -1;
    if (answer.empty() || answer == "N" || answer == "P") {
      if (step > 0 && index + 1 < st.marked.size()) {
        ++index;
      } else if (step < 0 && index > 0) {
        --index;
      } else {
        io.SendLine("No more messages");
        st.no_message = true;
      }
    }
  }
  AddReadMinutes(s, watch.Minutes());
  SelectArea(s, home);
}

void ClearMarked(Session& s) {
  if (AskUpperLine(s, "Unmark all messages, Are you sure (Y/N) ? ").starts_with("Y")) {
    Messages(s).marked.clear();
    s.io().SendLine("All messages unmarked.");
  }
}

// Edits the session's filter in place until 99 is entered; ReadLoop uses it for its next moves. A
// field shown as *** is empty and excludes nothing.
void SearchSettings(Session& s) {
  SessionIo& io = s.io();
  ReadFilter& f = Messages(s).filter;
  for (;;) {
    io.ClearScreen();
    Colored(s, 2, "Read command search settings: ");
    io.SendLine();
    const std::pair<const char*, std::string*> rows[] = {{"1. From-user......... ", &f.from_user},
                                                         {"2. To-user........... ", &f.to_user},
                                                         {"3. Subject........... ", &f.subject},
                                                         {"4. Text (main body).. ", &f.text}};
    for (const auto& [label, value] : rows) {
      io.RestoreDefaultColor();
      io.SendText(label);
      Colored(s, 15, value->empty() ? "***" : *value);
    }
    io.RestoreDefaultColor();
    io.SendLine();
    Colored(s, 14, "Enter number to change or <99> to quit : ", false);
    const long choice = TypedNumber(io.InputText());
    io.RestoreDefaultColor();
    if (choice == 99) return;
    struct Field {
      const char* prompt;
      int width;
      std::string* value;
    };
    const Field fields[] = {{"From-user : ", 32, &f.from_user},
                            {"To-user: ", 32, &f.to_user},
                            {"Subject: ", 60, &f.subject},
                            {"Text: ", 60, &f.text}};
    if (choice < 1 || choice > 4) continue;
    // The order of fields must match the rows printed above: choice 3 takes index 2, the subject.
    const Field& field = fields[choice - 1];
    io.SendText(field.prompt);
    *field.value = WithoutControls(io.InputField(field.width, true));
  }
}

}  // namespace kite::host
