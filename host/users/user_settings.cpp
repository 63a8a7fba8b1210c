/*
 * Lets callers enter and change the settings in their own user record: password, graphics mode,
 * personal details, preferences and alias. The phone and computer-type prompts only return an
 * answer and leave storing it to their caller, while the editing functions work directly on the
 * session's in-memory record, s.user. ChangePassword is the one that writes the record out itself;
 * the others leave their changes in s.user until something else saves it. Both ways of changing an
 * alias first gather the names and aliases of the user file with ReadUserNames and then let
 * AliasRefused decide.
 */
#include "host/users/user_settings.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/io/fatal.h"
#include "host/io/session_io.h"
#include "host/users/logon.h"
#include "host/users/logon_rules.h"
#include "host/users/terminal_settings.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_line.h"

namespace kite::host {

namespace {

// Wide enough for "1-619-555-1234" as typed; only the digits are kept.
constexpr int kPhoneFieldWidth = 16;

// After a preference that is stored but changes nothing here.
constexpr std::string_view kPreferenceNotUsed = "(not used on this board)";

// Shared by the two option lists that redraw the screen; they show it for a number that is not on
// the list.
constexpr const char* kChooseAnOption = "Please choose an option of the list, or 99 to quit.";

// Sends text in a colour and then puts the previous colour back, so callers need not restore it
// themselves. With `line` false the cursor stays behind the text, as the prompts need.
void Colored(SessionIo& io, int color, std::string_view text, bool line) {
  const int saved = io.color();
  io.SetColor(color);
  if (line) {
    io.SendLine(text);
  } else {
    io.SendText(text);
  }
  io.SetColor(saved);
}

// A label followed by its value in white.
void Labelled(SessionIo& io, std::string_view label, std::string_view value) {
  io.SendText(label);
  Colored(io, 15, value, true);
}

// Looks the number up by value, not by position in the table. A number without an entry, such as
// the 0 that ChooseComputerType returns for an empty table, shows as "Unknown".
std::string ComputerName(const Session& s, uint8_t number) {
  for (const ComputerEntry& c : s.control.computers) {
    if (c.number == number) return c.name;
  }
  return "Unknown";
}

// Outer blanks are trimmed, so an answer of blanks alone comes back empty, the same as no answer.
std::string AskText(SessionIo& io, std::string_view prompt, int max_length) {
  io.SendText(prompt);
  return std::string(msgbase::Trim(io.InputField(max_length, true)));
}

}  // namespace

// Returns the digits alone, so "619-555-1234" is stored as "6195551234"; EditPersonalInfo puts it
// through FormatPhone again for display. The number of digits is not checked here, so a caller
// that needs a complete number must test the result. The wording changes only the text on the
// screen, not how the answer is read.
std::string EnterDataPhone(SessionIo& io, PhoneWording wording) {
  io.SendLine("Please enter your DATA phone number, or number of the phone that");
  io.SendLine("is connected to your computer. This number may be used later for");
  io.SendLine("automatic call-back verification of your user id. Please include");
  if (wording == PhoneWording::kRegistration) {
    io.SendLine("area code. Use the format XXX-XXX-XXXX. Example: 619-555-1234.");
  } else {
    io.SendLine("area code. Use the format XXX-XXX-XXXX. Example: 619-555-1212");
    io.SendLine();
  }
  io.SendText("Data phone > ");
  io.SetPageLine(1);  // no "<More>" stop in front of the answer
  return KeepPhoneDigits(io.InputField(kPhoneFieldWidth, true));
}

// Reads and reduces the answer just as EnterDataPhone does; only the explanation and its layout
// depend on the wording.
std::string EnterVoicePhone(SessionIo& io, PhoneWording wording) {
  if (wording == PhoneWording::kRegistration) {
    io.SendLine("Please enter your VOICE phone number below. This number will be");
    io.SendLine("used in case the call-back verification will not work and the ");
    io.SendLine("sysop may need to verify you manually. It may also be used if there");
    io.SendLine("is a problem in the system that you would need to be contacted about.");
    io.SendLine("If the number is the same as your DATA phone, then just enter it");
    io.SendLine("again. Be sure to include your area code. Use the format XXX-XXX-XXXX.");
    io.SendLine("Example: 619-555-4321.");
  } else {
    io.SendLine();
    io.SendLine("Please  enter  your VOICE  phone  number  below. This  number will be");
    io.SendLine("used  in case  the  call-back  verification  will not  work  and  the ");
    io.SendLine("sysop  may need  to verify you manually. It may also be used if there");
    io.SendLine("is a problem in the  system that you would need to be contacted about.");
    io.SendLine("If  the number  is the same  as your DATA  phone, then  just enter it");
    io.SendLine("again. Be sure to include your area code. Use the format XXX-XXX-XXXX.");
    io.SendLine("Example: 619-555-1212");
    io.SendLine();
  }
  io.SendText("Voice phone > ");
  io.SetPageLine(1);  // no "<More>" stop in front of the answer
  return KeepPhoneDigits(io.InputField(kPhoneFieldWidth, true));
}

// Keeps asking until the caller types a number from the table, showing the whole list again after
// each wrong answer. There is no answer that quits, which is why an empty table must return 0
// before the loop: no choice could ever match.
uint8_t ChooseComputerType(Session& s) {
  SessionIo& io = s.io();
  const ComputerTable& table = s.control.computers;
  if (table.empty()) return 0;
  for (;;) {
    for (const ComputerEntry& c : table) {
      const int saved = io.color();
      io.SetColor(12);
      io.SendText("[");
      io.SetColor(14);
      io.SendText(std::to_string(c.number));
      io.SetColor(12);
      io.SendText("] ");
      io.SetColor(15);
      io.SendText(c.name);
      io.SetColor(saved);
      io.SendLine();
    }
    io.SendText("Please choose one of the above: ");
    const uint8_t choice = io.InputByte();
    for (const ComputerEntry& c : table) {
      // 0 is refused even if the table lists it, because this function returns 0 to mean that
      // there was nothing to choose from.
      if (c.number == choice && choice != 0) return choice;
    }
    io.SendLine("Invalid type!");
  }
}

// Reads the records one by one into two lists indexed by record number: names[i] and aliases[i]
// both belong to record i, and entry 0 stays empty. That lets AliasRefused use a user number
// directly as an index. A count or record that cannot be read is fatal, so a partial list is never
// returned.
UserNames ReadUserNames(Session& s) {
  UserNames out;
  auto count = s.users->Count();
  if (!count.ok()) ThrowFatal(count.status());
  out.names.resize(*count);
  out.aliases.resize(*count);
  for (uint32_t i = 1; i < *count; ++i) {
    auto rec = s.users->Read(i);
    if (!rec.ok()) ThrowFatal(rec.status());
    out.names[i] = rec->name;
    out.aliases[i] = rec->alias;
  }
  return out;
}

// Decides whether the user with record number `self` may not take this alias; a `self` of 0 stands
// for no record. Letter case and outer blanks do not matter. An empty alias is not refused, so
// callers must handle it themselves, and both callers here fall back to the user's name.
bool AliasRefused(Session& s, const UserNames& known, std::string_view alias, size_t self) {
  const std::string want = msgbase::UpperCase(msgbase::Trim(alias));
  if (want.empty()) return false;
  if (want == "NOBODY") return true;
  // The sysop's configured name is reserved, except for the record that bears that name. With the
  // sysop name "Board Keeper", JOHN SMITH is refused "board keeper", while the record named Board
  // Keeper goes on to the ordinary check against the other users. The size test keeps a record
  // number beyond the list from being used as an index.
  const bool self_is_sysop = self != 0 && self < known.names.size() &&
                             msgbase::UpperCase(msgbase::Trim(known.names[self])) ==
                                 msgbase::UpperCase(msgbase::Trim(s.config().sysop_name));
  if (want == msgbase::UpperCase(msgbase::Trim(s.config().sysop_name)) && !self_is_sysop)
    return true;
  return AliasTaken(want, self, known.names, known.aliases);
}

// Asks for the new password until it is not blank, then once more to confirm. A mismatch returns
// before s.user is touched, so the old password stays in force. Both entries are upper-cased and
// trimmed before they are compared, so "abc" confirms "ABC".
void ChangePassword(Session& s) {
  SessionIo& io = s.io();
  std::string first;
  while (first.empty()) {
    io.SendText("Enter new password > ");
    first = msgbase::UpperCase(msgbase::Trim(io.InputPassword()));
  }
  io.SendText("Enter again to confirm > ");
  const std::string second = msgbase::UpperCase(msgbase::Trim(io.InputPassword()));
  if (first != second) {
    io.SendLine("Passwords do not match. Please try again.");
    return;
  }
  // The name goes into the hash along with the password, so a stored hash no longer matches once
  // the user is renamed. The password is cut to kPasswordWidth only here, after both entries were
  // compared in full.
  s.user.password = HashPassword(s, msgbase::Cut(first, kPasswordWidth), s.user.name);
  // Written at once: a password must not depend on the call ending cleanly.
  FatalIfError(s.SaveCurrentUser());
  s.Log("   changed password");
  io.SendLine("Password changed.");
}

// Asks until the caller picks a mode or quits. Only the first letter counts, so "color" is the
// same as "C". The log line is written on entry, so it appears even when the caller quits without
// a change.
void ChangeGraphics(Session& s) {
  SessionIo& io = s.io();
  s.Log("   changed graphics");
  for (;;) {
    Colored(io, 11, "Graphics: None, Ascii, Color, Music, Help, Quit ? ", false);
    const int saved = io.color();
    io.SetColor(15);
    const std::string answer = msgbase::UpperCase(io.InputText());
    io.SetColor(saved);
    const char c = answer.empty() ? 0 : answer[0];
    if (c == 'H') {
      ShowTextFile(s, s.config().graphics_help_file);
      continue;
    }
    // A negative mode means the letter names no graphics mode, and the stored one is kept. Q then
    // leaves the loop, an empty answer repeats the prompt without comment, and other letters get
    // the hint first.
    const int mode = GraphicsModeFromLetter(c);
    if (mode >= 0) s.user.graphics_mode = static_cast<uint8_t>(mode);
    if (mode >= 0 || c == 'Q') break;
    if (c != 0) io.SendLine("Please answer N, A, C, M, H or Q.");
  }
  // Modes 2 and 3, colour and music, turn ANSI on; 0 and 1 turn it off. This also runs after Q,
  // which simply applies the stored mode again.
  io.SetAnsi(s.user.graphics_mode >= 2);
}

void EditPersonalInfo(Session& s) {
  SessionIo& io = s.io();
  UserRecord& u = s.user;
  s.Log("   edited personal information");
  // Said below the redrawn list: the clear screen of the next pass would
  // wipe it if it were sent at once.
  std::string notice;
  for (;;) {
    io.ClearScreen();
    Labelled(io, "1. Alias........", u.alias);
    Labelled(io, "2. Address......", u.street_address);
    Labelled(io, "3. City.........", u.city);
    Labelled(io, "4. State........", u.state);
    Labelled(io, "5. Zip code.....", u.zip);
    Labelled(io, "6. Voice phone..", FormatPhone(u.voice_phone));
    Labelled(io, "7. Data phone...", FormatPhone(u.data_phone));
    Labelled(io, "8. Sex..........", u.sex == 0 ? "Male" : "Female");
    Labelled(io, "9. Comp-type....", ComputerName(s, u.computer_type));
    io.SendLine();
    // The exchange empties the notice as it is shown, so it appears under one redraw only.
    if (!notice.empty()) Colored(io, 4, std::exchange(notice, {}), true);
    Colored(io, 11, "Option or <99> to quit ? ", false);
    const int option = io.InputInteger();
    switch (option) {
      case 1: {
        const std::string alias = AskText(io, "Alias > ", 20);
        // The user file is read afresh for each attempt, so the alias is checked against what the
        // file holds now.
        if (AliasRefused(s, ReadUserNames(s), alias, s.user_number)) {
          notice = "Somebody already has that alias!!";
        } else {
          // An empty answer makes the user's name the alias, cut to the 20 characters that the
          // prompt also allows.
          u.alias = alias.empty() ? msgbase::Cut(u.name, 20) : alias;
        }
        break;
      }
      case 2:
        u.street_address = AskText(io, "Address > ", 32);
        break;
      case 3:
        u.city = msgbase::UpperCase(AskText(io, "City > ", 10));
        break;
      case 4:
        u.state = msgbase::UpperCase(AskText(io, "State > ", 2));
        break;
      case 5:
        u.zip = AskText(io, "Zip code > ", 5);
        break;
      case 6:
        u.voice_phone = EnterVoicePhone(io, PhoneWording::kPersonalInfo);
        break;
      case 7:
        u.data_phone = EnterDataPhone(io, PhoneWording::kPersonalInfo);
        break;
      case 8: {
        const std::string sex = msgbase::UpperCase(AskText(io, "Sex (M/F) ? ", 1));
        u.sex = sex == "M" ? 0 : 1;
        break;
      }
      case 9:
        u.computer_type = ChooseComputerType(s);
        break;
      case 99:
        return;
      default:
        notice = kChooseAnOption;
        break;
    }
  }
}

void EditPreferences(Session& s) {
  struct Preference {
    const char* label;
    uint16_t flag;
    bool used;  // something on this board follows it
  };
  // Expert mode hides the menus and the fast keys and the prompt bell act at
  // the menu prompt. The others are kept for the caller but change nothing:
  // graphics mode alone chooses colour and the full-screen editor, every
  // caller gets the page pause, and the screens are laid out for 80 columns.
  // Following those bits would take colour, the pause and the editor from
  // every caller who never set them, so the list says so instead.
  static constexpr std::array<Preference, 7> kPreferences = {{
      {"1. Expert mode.................. ", msgbase::kUserExpert, true},
      {"2. Visual editor (ansi only).... ", msgbase::kUserVisualEditor, false},
      {"3. Fast keys.................... ", msgbase::kUserFastKeys, true},
      {"4. Prompt bell.................. ", msgbase::kUserPromptBell, true},
      {"5. 40 column mode............... ", msgbase::kUser40Columns, false},
      {"6. <more> prompt activated...... ", msgbase::kUserMorePrompt, false},
      {"7. Ansi color changing.......... ", msgbase::kUserAnsiColour, false},
  }};
  // Today's terminals: the caller may fix the character set the line uses.
  static constexpr std::string_view kTerminalLabel = "8. Terminal character set....... ";
  SessionIo& io = s.io();
  s.Log("   edited preferences");
  bool refused = false;  // the last answer was no option: said below the redrawn list
  for (;;) {
    io.ClearScreen();
    for (const Preference& p : kPreferences) {
      const std::string_view value = (s.user.flags & p.flag) != 0 ? "Yes" : "No";
      if (p.used) {
        Labelled(io, p.label, value);
      } else {
        io.SendText(p.label);
        // The line is left open so that the mark can follow the value. The padding fills the value
        // to four columns: one blank after "Yes", two after "No". A value longer than four
        // characters would make the unsigned subtraction wrap round.
        Colored(io, 15, value, false);
        // The marks line up after "Yes" and "No".
        io.SendLine(std::string(4 - value.size(), ' ') + std::string(kPreferenceNotUsed));
      }
    }
    Labelled(io, kTerminalLabel, TerminalCharsetName(s.user.terminal_charset));
    io.SendLine();
    if (std::exchange(refused, false)) Colored(io, 4, kChooseAnOption, true);
    io.SendText("Option to change or <99> to quit > ");
    const int option = io.InputInteger();
    if (option == 99) return;
    if (option >= 1 && option <= static_cast<int>(kPreferences.size())) {
      // Answers count from 1 and the array from 0, so option 3 flips the flag at index 2, fast
      // keys. The XOR turns a set flag off and a clear one on, and leaves the other bits alone.
      s.user.flags ^= kPreferences[option - 1].flag;
    } else if (option == static_cast<int>(kPreferences.size()) + 1) {
      // The character set is the option after the last flag: seven preferences make it 8. Another
      // entry in kPreferences would move it to 9, and the number written in kTerminalLabel would
      // have to follow. The new value is stored first, because ApplyTerminalSetting is handed only
      // the session.
      s.user.terminal_charset = NextTerminalCharset(s.user.terminal_charset);
      ApplyTerminalSetting(s);
    } else {
      refused = true;
    }
  }
}

// Anything but an answer starting with Y leaves the alias as it is. Unlike the alias option of
// EditPersonalInfo, this stores the new alias in upper case.
void ChangeAlias(Session& s) {
  SessionIo& io = s.io();
  io.SendText("Change your alias (Y/N) ? ");
  const std::string answer = msgbase::UpperCase(io.InputText());
  if (answer.empty() || answer[0] != 'Y') return;
  io.SendText("New alias: ");
  const std::string alias = msgbase::UpperCase(msgbase::Trim(io.InputField(20, true)));
  const UserNames known = ReadUserNames(s);
  const bool taken = AliasRefused(s, known, alias, s.user_number);
  // An empty alias is never "taken", so it gets no message. Both an empty and a refused alias set
  // the alias back to the first 20 characters of the user's name, replacing the one held before.
  if (taken || alias.empty()) {
    if (taken) Colored(io, 4, "Somebody already has that alias!!", true);
    s.user.alias = msgbase::Cut(s.user.name, 20);
    return;
  }
  s.user.alias = alias;
}

}  // namespace kite::host
