// The sysop's record editor over the user file (17) and the quick editor on
// the caller on line (Alt-E).

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "host/core/session.h"
#include "host/io/fatal.h"
#include "host/io/session_io.h"
#include "host/users/logon.h"
#include "host/users/logon_rules.h"
#include "host/users/user_maintenance.h"
#include "host/users/user_settings.h"
#include "msgbase/util/strings.h"
#include "platform/screen_buffer.h"

namespace kite::host {

namespace {

using msgbase::NumberOrZero;
using msgbase::UserRecord;

// A null prompt covers two cases: fields that neither editor changes (7, 15, 30 and 31), and the
// sex (13), which EditField flips without asking for text.
struct Field {
  const char* label;
  const char* prompt;  // nullptr: not edited by typing
};

// Indexed by field number; [0] unused.
constexpr std::array<Field, 32> kFields = {{
    {"", nullptr},
    {" 1. Name............ ", "Name : "},
    {" 2. Alias........... ", "Alias : "},
    {" 3. Password........ ", "Password : "},
    {" 4. Access level.... ", "Access : "},
    {" 5. Logons.......... ", "Logons : "},
    {" 6. Last date on.... ", "Last-call : "},
    {" 7. Graphics........ ", nullptr},
    {" 8. Age............. ", "Age : "},
    {" 9. City............ ", "City : "},
    {"10. State........... ", "State : "},
    {"11. Voice-phone..... ", "Voice phone : "},
    {"12. Data-phone...... ", "Data phone : "},
    {"13. Sex............. ", nullptr},
    {"14. Address......... ", "Address : "},
    {"15. Computer type... ", nullptr},
    {"16. Posts........... ", "Posts : "},
    {"17. Post-time....... ", "Post-time : "},
    {"18. Read............ ", "Read : "},
    {"19. Read-time....... ", "Read-time : "},
    {"20. Downloads......... ", "Downloads : "},
    {"21. Download-Kbytes... ", "Download-kbytes : "},
    {"22. Download-time..... ", "Download-time : "},
    {"23. Uploads........... ", "Uploads : "},
    {"24. Upload-kbytes..... ", "Upload-kbytes : "},
    {"25. Upload-time....... ", "Upload-time : "},
    {"26. Doors............. ", "Doors opened : "},
    {"27. Door-time......... ", "Door-time : "},
    {"28. Total time........ ", "Total-time : "},
    {"29. Credit............ ", "Credit : "},
    {"30. Default protocol.. ", nullptr},
    {"31. Flags............. ", nullptr},
}};

// The 16-bit counters of fields 16 to 27, in field order.
constexpr std::array<uint16_t UserRecord::*, 12> kCounters = {
    &UserRecord::posts,           &UserRecord::post_minutes,   &UserRecord::messages_read,
    &UserRecord::read_minutes,    &UserRecord::downloads,      &UserRecord::download_kbytes,
    &UserRecord::download_minutes, &UserRecord::uploads,       &UserRecord::upload_kbytes,
    &UserRecord::upload_minutes,  &UserRecord::door_uses,      &UserRecord::door_minutes};

// Fields only the sysop sees: phone numbers, street and birth data.
bool PrivateField(int field) { return field == 8 || field == 11 || field == 12 || field == 14; }

// Gives the display text of one field. Fields 3 and 15 come back blank on purpose, and so does an
// unset protocol, whose zero byte would otherwise be put in the string as a character.
std::string FieldValue(const UserRecord& u, int field) {
  switch (field) {
    case 1: return u.name;
    case 2: return u.alias;
    case 3: return {};  // never shown
    case 4: return std::to_string(u.access_level);
    case 5: return std::to_string(u.logons);
    case 6: return u.last_call_date;
    case 7: return GraphicsName(u.graphics_mode);
    case 8: return std::to_string(u.age);
    case 9: return u.city;
    case 10: return u.state;
    case 11: return FormatPhone(u.voice_phone);
    case 12: return FormatPhone(u.data_phone);
    case 13: return u.sex == 0 ? "Male" : "Female";
    case 14: return u.street_address;
    case 15: return {};  // not shown
    case 28: return std::to_string(u.total_minutes);
    case 29: return std::to_string(u.netmail_credits);
    case 30: return u.default_protocol == 0 ? std::string() : std::string(1, u.default_protocol);
    case 31: return std::to_string(u.flags);
    default:
      // Fields 16 to 27 map to entries 0 to 11: field 16 reads posts, field 27 reads door_minutes.
      // The order of kCounters must therefore follow the field numbers.
      if (field >= 16 && field <= 27) return std::to_string(u.*kCounters[field - 16]);
      return {};
  }
}

// Where an editor talks: the caller's line and console (17), or the console
// alone (Alt-E).
class EditorScreen {
 public:
  // The mode is fixed for the life of the object, and each method branches on it, so ShowRecord
  // and EditField serve both editors with the same code.
  EditorScreen(SessionIo& io, bool console_only) : io_(io), console_only_(console_only) {}

  void Text(int color, std::string_view text) {
    // Console-only text goes round SetColor and SendText, the pair that also serves the caller's
    // line, so the caller sees nothing of the quick editor.
    if (console_only_) {
      io_.screen().SetAttr(platform::MakeAttr(color));
      io_.ConsoleWrite(text);
      return;
    }
    io_.SetColor(color);
    io_.SendText(text);
  }
  void Line(int color, std::string_view text = {}) {
    Text(color, text);
    if (console_only_) {
      io_.ConsoleLine();
    } else {
      io_.SendLine();
    }
  }
  void Clear() {
    if (console_only_) {
      platform::ScreenBuffer& screen = io_.screen();
      // The window is widened to the whole screen first, because ClearWindow clears only the
      // current window.
      screen.SetWindow(1, 1, screen.columns(), screen.rows());
      screen.SetAttr(platform::MakeAttr(7));
      screen.ClearWindow();
    } else {
      io_.ClearScreen();
    }
  }
  void EraseLine() {
    if (console_only_) {
      platform::ScreenBuffer& screen = io_.screen();
      screen.ClearRow(screen.cursor_y());
      screen.GotoAbsolute(1, screen.cursor_y());
    } else {
      // Returns to the start of the row, blanks it and returns again. 79 spaces instead of 80 keep
      // the cursor from wrapping to the next row on an 80-column screen.
      io_.SendText("\r" + std::string(79, ' ') + "\r");
    }
  }
  // Does nothing in caller mode, where output simply runs on from line to line.
  void GotoRow(int row) {
    if (console_only_) io_.screen().GotoAbsolute(1, row);
  }
  std::string Read(size_t max_length) {
    if (console_only_) return io_.ConsoleInputLine(max_length);
    io_.SetColor(15);
    return io_.InputField(static_cast<int>(max_length), true);
  }
  std::string ReadSecret() {
    if (console_only_) return io_.ConsoleInputLine(kPasswordWidth, true);
    return io_.InputPassword();
  }
  bool console_only() const { return console_only_; }

 private:
  SessionIo& io_;
  bool console_only_;
};

// Draws the record in two columns: fields 1 to 12 on the left, each paired with the field 19
// higher (1 with 20, 12 with 31), then 13 to 19 below on rows of their own.
void ShowRecord(EditorScreen& out, const UserRecord& u, int label_color, int value_color,
                bool show_private) {
  out.Clear();
  auto value = [&](int field) {
    // A private field keeps its label but shows a blank value, so the layout is the same for
    // everybody.
    return PrivateField(field) && !show_private ? std::string() : FieldValue(u, field);
  };
  for (int left = 1; left <= 12; ++left) {
    const std::string l = value(left);
    out.Text(label_color, kFields[left].label);
    // The left labels are 21 characters long, so a value cut to 18 ends at 39 at the latest, the
    // width given to ColumnGap, and the right column stays in line. The cut affects the display
    // only, not the record.
    const std::string shown = msgbase::Cut(l, 18);
    out.Text(value_color, shown);
    const size_t used = std::string_view(kFields[left].label).size() + shown.size();
    out.Text(label_color, msgbase::ColumnGap(used, 39));
    out.Text(label_color, kFields[left + 19].label);
    out.Line(value_color, value(left + 19));
  }
  for (int field = 13; field <= 19; ++field) {
    out.Text(label_color, kFields[field].label);
    out.Line(value_color, value(field));
  }
}

// A new password asked twice; empty when none was set (the caller was told).
std::string AskNewPassword(EditorScreen& out, std::string_view prompt) {
  out.Text(7, prompt);
  // Both entries are trimmed and put in upper case before they are compared, so a difference in
  // letter case between them does not count as a mismatch.
  const std::string first = msgbase::UpperCase(msgbase::Trim(out.ReadSecret()));
  if (first.empty()) {
    out.Line(7, "Password not changed.");
    return {};
  }
  out.Text(7, "Again : ");
  const std::string second = msgbase::UpperCase(msgbase::Trim(out.ReadSecret()));
  if (first != second) {
    out.Line(7, "Passwords do not match; password not changed.");
    return {};
  }
  // The cut comes after the comparison, so the two entries must agree in full, even beyond
  // kPasswordWidth.
  return msgbase::Cut(first, kPasswordWidth);
}

// The name field: blind to letter case, never empty, never another user's
// name. The stored password is a hash salted with the name, so a new name
// takes effect only with a new password.
void EditName(Session& s, EditorScreen& out, uint32_t number, UserRecord* u) {
  // The checks run from cheap to costly: an empty or unchanged name returns before the user file
  // is read for its names. The record is touched only in the last two lines, so each early return
  // leaves both name and password as they were.
  out.Text(7, kFields[1].prompt);
  const std::string name = msgbase::UpperCase(msgbase::Trim(out.Read(30)));
  if (name.empty()) {
    out.Line(7, "A user must have a name; name not changed.");
    return;
  }
  if (name == msgbase::UpperCase(msgbase::Trim(u->name))) return;
  const UserNames known = ReadUserNames(s);
  // NOBODY is reserved for everyone, and the configured sysop name for record 1 alone.
  bool taken = name == "NOBODY" ||
               (number != 1 && name == msgbase::UpperCase(msgbase::Trim(s.config().sysop_name)));
  // The index in names is the record number; slot 0 is passed over, and so is the record being
  // edited, which may not block itself.
  for (size_t i = 1; i < known.names.size(); ++i) {
    if (i != number && msgbase::UpperCase(msgbase::Trim(known.names[i])) == name) taken = true;
  }
  if (taken) {
    out.Line(7, "Another user already has that name; name not changed.");
    return;
  }
  out.Line(7, "The password goes with the name: give the user a new one.");
  const std::string password = AskNewPassword(out, kFields[3].prompt);
  if (password.empty()) {
    out.Line(7, "Name not changed.");
    return;
  }
  // The name must be assigned before the hash is made, since u->name is the salt. In the other
  // order the password would be hashed with the old name and no longer match.
  u->name = name;
  u->password = HashPassword(s, password, u->name);
}

// Edits one field of *u. `quick`: the quick editor (sex is not edited there).
void EditField(Session& s, EditorScreen& out, uint32_t number, int field, bool quick,
               UserRecord* u) {
  // Must come before the prompt test, as field 13 has no prompt and would be turned away there.
  // The sex switches between 0 and 1.
  if (field == 13) {
    if (!quick) u->sex = u->sex == 0 ? 1 : 0;
    return;
  }
  const Field& f = kFields[field];
  if (f.prompt == nullptr) return;
  // Name and password have their own dialogues with checks, and a refused entry there keeps the
  // old value. The fields below take one answer and store it as it comes.
  if (field == 1) return EditName(s, out, number, u);
  if (field == 3) {
    const std::string password = AskNewPassword(out, f.prompt);
    if (!password.empty()) u->password = HashPassword(s, password, u->name);
    return;
  }
  out.Text(7, f.prompt);
  // The width limits what can be typed, and the trimmed answer replaces the old value, so an empty
  // answer clears a text field instead of keeping it.
  auto text = [&](size_t width) { return std::string(msgbase::Trim(out.Read(width))); };
  switch (field) {
    case 2: u->alias = text(20); break;
    // An answer that is no number is stored as 0, and level 0 is what the sysop's lists count as
    // locked out.
    case 4: u->access_level = NumberOrZero<uint8_t>(text(3)); break;
    case 5: u->logons = NumberOrZero<uint16_t>(text(5)); break;
    case 6: u->last_call_date = text(6); break;
    case 8: u->age = NumberOrZero<uint8_t>(text(3)); break;
    case 9: u->city = msgbase::UpperCase(text(10)); break;
    case 10: u->state = msgbase::UpperCase(text(2)); break;
    case 11: u->voice_phone = KeepPhoneDigits(text(16)); break;
    case 12: u->data_phone = KeepPhoneDigits(text(16)); break;
    case 14: u->street_address = text(32); break;
    case 28: u->total_minutes = static_cast<uint32_t>(NumberOrZero<int32_t>(text(10))); break;
    case 29: u->netmail_credits = NumberOrZero<uint8_t>(text(3)); break;
    default:
      // Uses the same offset as FieldValue: field 20 is entry 4, downloads. Five digits are enough
      // for a 16-bit counter, whose top value is 65535.
      if (field >= 16 && field <= 27) u->*kCounters[field - 16] = NumberOrZero<uint16_t>(text(5));
      break;
  }
}

// The number typed at an editor prompt; 0 when it is none.
int FieldNumber(std::string_view answer) { return NumberOrZero<uint8_t>(answer); }

// What an editor answer that edits nothing is told; empty when the answer
// edits a field. `quick`: the quick editor, where the sex is not edited.
std::string Refusal(int field, bool quick) {
  // The range test guards the kFields lookup in the next line. As an example, 40 gets the range
  // message, 7 gets "cannot be changed", and 13 is refused only in the quick editor.
  if (field < 1 || field > 31) return "Answer a field number from 1 to 31, or Q.";
  if (kFields[static_cast<size_t>(field)].prompt != nullptr || (field == 13 && !quick)) return {};
  return "Field " + std::to_string(field) + " cannot be changed here.";
}

// Writes the edited record when it changed. A user on line elsewhere is
// written over only when the sysop says so. False when the changes were
// dropped.
bool StoreEdited(Session& s, uint32_t number, UserRecord* loaded, UserRecord* edited) {
  // An unchanged record is neither written nor logged, so paging through the file leaves it alone.
  if (*edited == *loaded) return true;
  SessionIo& io = s.io();
  // The caller's own record is not looked up, as the sysop editing it here needs no warning about
  // this session.
  const int node = number == s.user_number ? 0 : NodeWhereOnLine(s, loaded->name);
  if (node != 0) {
    io.SendLine();
    io.SendLine("This user is on line on node " + std::to_string(node));
    io.SendText("Save the changes anyway (Y/N) ? ");
    const std::string answer = msgbase::UpperCase(msgbase::Trim(io.InputText()));
    // Only an answer that begins with Y saves; an empty one drops the changes. The edited copy
    // then goes back to the loaded one, so the two agree again.
    if (!answer.starts_with("Y")) {
      io.SendLine("Changes not saved.");
      *edited = *loaded;
      return false;
    }
  }
  // WriteMerged gets the record as loaded and as edited, and hands back what was stored. Both
  // copies take that result, so the next comparison starts from the file's contents and not from
  // what was typed.
  UserRecord written;
  FatalIfError(s.users->WriteMerged(number, *loaded, *edited, &written));
  s.Log("   edited user record " + std::to_string(number) + " (" + written.name + ")");
  *loaded = written;
  *edited = written;
  return true;
}

// Reads the whole file and keeps the last match: with the name in records 3 and 9 it returns 9.
// Without a match it returns current, so the editor stays where it is. The caller must pass the
// name trimmed and in upper case.
uint32_t FindLastNamed(Session& s, std::string_view upper_name, uint32_t count, uint32_t current) {
  uint32_t found = current;
  for (uint32_t i = 1; i < count; ++i) {
    auto r = s.users->Read(i);
    if (!r.ok()) ThrowFatal(r.status());
    if (msgbase::UpperCase(msgbase::Trim(r->name)) == upper_name) found = i;
  }
  return found;
}

}  // namespace

// Covers modes 1 to 3; 0 and any other number read as "None".
std::string GraphicsName(int mode) {
  switch (mode) {
    case 1: return "Ascii";
    case 2: return "Ansi-color";
    case 3: return "Ansi-music";
    default: return "None";
  }
}

// Returns the first other node where the name is in use, or 0 for none, which is also the answer
// when there is no node file. This session's own node is left out, and names are compared trimmed
// and without regard to case.
int NodeWhereOnLine(Session& s, std::string_view name) {
  if (s.nodes == nullptr) return 0;
  const std::string want = msgbase::UpperCase(msgbase::Trim(name));
  for (int n = 1; n <= 255; ++n) {
    auto r = s.nodes->Read(n);
    // The first failed read ends the search without an error, so 255 is only an upper bound.
    if (!r.ok()) break;  // past the last node record
    if (n != s.node && r->in_use && msgbase::UpperCase(msgbase::Trim(r->user_name)) == want) return n;
  }
  return 0;
}

// Works on two copies of a record: `loaded` as it was read and `edited` with the changes. Field
// edits touch only `edited`; the file is written when a letter command leaves the record, through
// StoreEdited.
void UserFileEditor(Session& s) {
  SessionIo& io = s.io();
  auto count = s.users->Count();
  if (!count.ok()) ThrowFatal(count.status());
  // The count includes record 0, which holds no user: a count of 2 means one user, record 1.
  if (*count < 2) {
    io.SendLine("There are no users in the user file.");
    return;
  }
  s.Log("   used the user editor");
  // The record fills most of a screen, so the page pause is off while the editor runs. The
  // caller's own setting is put back after the loop.
  const bool pause = io.page_pause();
  io.SetPagePause(false);
  EditorScreen out(io, false);
  uint32_t number = 1;
  auto load = [&](uint32_t n) {
    auto r = s.users->Read(n);
    if (!r.ok()) ThrowFatal(r.status());
    return *r;
  };
  UserRecord loaded = load(number);
  UserRecord edited = loaded;
  auto show = [&] {
    ShowRecord(out, edited, io.default_color(), 15, s.is_sysop);
    io.SetColor(io.default_color());
    const int node = number == s.user_number ? 0 : NodeWhereOnLine(s, edited.name);
    io.SendLine(node != 0 ? "This user is on line on node " + std::to_string(node) : "");
    io.SendLine();
    io.SendLine();
  };
  show();
  for (;;) {
    io.SetColor(io.default_color());
    io.SendText("User editor 1..31, [F]ind, [N]ext, [P]revious, [Q]uit, [R]edisplay ? ");
    const std::string answer = msgbase::UpperCase(msgbase::Trim(io.InputText()));
    // A letter gives field 0, so a letter command can never be taken for a field edit.
    const int field = FieldNumber(answer);
    const char key = answer.size() == 1 ? answer[0] : 0;
    const bool letter = key == 'F' || key == 'N' || key == 'P' || key == 'R' || key == 'Q';
    // An empty answer is not refused; it has field 0 and no letter, so it falls through to the
    // plain `continue` below and the prompt appears again.
    if (!letter && !answer.empty()) {
      if (const std::string refused = Refusal(field, false); !refused.empty()) {
        io.SendLine(field == 0 ? "Answer a field number from 1 to 31, or F, N, P, Q or R."
                               : refused);
        continue;
      }
    }
    // Field 31 has been refused above. The prompt row is wiped before and after the edit, and the
    // record is not redrawn; R shows the new values.
    if (field >= 1 && field <= 30) {
      out.EraseLine();
      EditField(s, out, number, field, false, &edited);
      out.EraseLine();
      continue;
    }
    if (!letter) continue;
    // Runs for each of the five letters, so R and Q save as well. It must come before the reload
    // below, which overwrites both copies.
    StoreEdited(s, number, &loaded, &edited);
    // The count is taken afresh, as another node may have added users while the sysop was typing.
    count = s.users->Count();
    if (!count.ok()) ThrowFatal(count.status());
    uint32_t next = number;
    if (key == 'Q') break;
    // N and P stop at the ends of the file: with a count of 5 the last record is 4, and N there
    // shows record 4 again.
    if (key == 'N' && number + 1 < *count) next = number + 1;
    if (key == 'P' && number > 1) next = number - 1;
    if (key == 'F') {
      io.SendText("Name > ");
      next = FindLastNamed(s, msgbase::UpperCase(msgbase::Trim(io.InputField(30, true))), *count, number);
    }
    number = next;
    loaded = load(number);
    edited = loaded;
    show();
  }
  io.SetPagePause(pause);
}

// Edits a copy of the session's record on the console while the caller stays connected. The
// changes reach s.user only after the loop, all at once, and nothing is written to the user file
// here.
void QuickUserEditor(Session& s) {
  if (!s.logged_on || !s.has_io()) return;
  SessionIo& io = s.io();
  platform::ScreenBuffer& screen = io.screen();
  // The editor draws over the session's console screen, so the contents are saved first and put
  // back at the end.
  const auto saved = screen.Save();
  EditorScreen out(io, true);
  UserRecord edited = s.user;
  std::string notice;  // what the last answer got, shown under the redrawn record
  for (;;) {
    ShowRecord(out, edited, 15, 7, true);
    if (!notice.empty()) {
      out.GotoRow(21);
      // The exchange empties the notice as it is shown, so it appears once and cannot block the
      // next edit, which needs an empty notice.
      out.Text(12, std::exchange(notice, {}));
    }
    out.GotoRow(22);
    out.Text(7, "User editor 1..31, [Q]uit ? ");
    const std::string answer = msgbase::UpperCase(msgbase::Trim(io.ConsoleInputLine(5)));
    // Without a console nobody could ever type Q, so its absence ends the loop too. Edits made up
    // to then are still applied below.
    if (answer == "Q" || !io.ConsolePresent()) break;
    const int field = FieldNumber(answer);
    if (!answer.empty()) notice = Refusal(field, true);
    if (notice.empty() && field >= 1 && field <= 30) {
      out.GotoRow(23);
      EditField(s, out, s.user_number, field, true, &edited);
    }
  }
  if (edited != s.user) {
    s.user = edited;
    // The access rights are derived from the level, so they are worked out again; otherwise the
    // caller would keep those of the old level.
    s.access = s.control.ApplicableAccess(s.user.access_level);
    s.Log("   sysop edited the caller's record");
  }
  screen.Restore(saved);
  io.RequestFullStatusBar();
}

}  // namespace kite::host
