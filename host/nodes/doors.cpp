/*
 * Starts outside programs for a caller, from the door prompt or by service number. OpenDoorMenu
 * matches the answer to a door row the caller may use, records the opening, then takes one of two
 * ways: mode 'E' leaves a batch line, drop files and a resume file and asks for logoff, while
 * other modes build an ExternalCommand for the session's ExternalRunner. On both ways the caller's
 * words stay apart from the row's command text, as quoted words, separate argv entries or
 * positional parameters. RunServiceBatch skips the menu and passes a script only the node number.
 */
#include "host/nodes/doors.h"

#include <algorithm>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/core/startup.h"
#include "host/io/session_io.h"
#include "host/nodes/drop_files.h"
#include "host/nodes/node_status.h"
#include "host/nodes/node_text.h"
#include "msgbase/records/board_file_names.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::UpperCase;

// Runs of blanks give no empty words. Quotes have no meaning here, because a row that holds one
// goes to the shell instead.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The size test comes first so that size() - 4 cannot wrap; a bare ".BAT" does not count.
bool EndsWithBat(std::string_view word) {
  return word.size() > 4 && UpperCase(word.substr(word.size() - 4)) == ".BAT";
}

// A program named with a folder (DOS or Unix form) goes through the board's
// path mapping; a bare name is looked up in PATH.
std::string ProgramPath(Session& s, const std::string& word) {
  if (word.find_first_of("\\/:") == std::string::npos) return word;
  std::string real = s.fs().RealPath(word);
  return real.empty() ? word : real;
}

bool NoList(const std::string& name) { return name.empty() || UpperCase(name) == "NONE"; }

// The two session flags are set last, after the batch file, drop files and resume file are
// written.
void ExitDoor(Session& s, const msgbase::DoorEntry& door, const std::vector<std::string>& args) {
  SessionIo& io = s.io();
  io.SetColor(13);
  io.SendLine("Please Stand By....");
  io.SetColor(7);
  const std::string line = DoorBatchLine(door, args) + "\r\n";
  // Truncating drops the tail of a longer line left by an earlier exit door, which writing at
  // offset 0 would keep.
  auto f = s.fs().Open(msgbase::DoorFileName(s.node), platform::Access::kReadWrite,
                       platform::Create::kTruncate);
  if (!f.ok()) ThrowFatal(f.status());
  FatalIfError((*f)->WriteAt(
      0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size())));
  FatalIfError(WriteDropFiles(s));
  FatalIfError(WriteResumeFile(s, static_cast<uint16_t>(s.user_number)));
  s.Log("   left through exit door: " + door.description);
  s.call_continues_outside = true;
  s.logoff_requested = true;
}

}  // namespace

// The name is made printable before it is split. A one-word name gives an empty last name that
// still holds its place, so there are always six words.
std::vector<std::string> DoorArguments(Session& s) {
  const auto [first, last] = SplitName(Printable(s.user.name));
  const long speed = s.local ? 0 : s.port_speed;
  return {std::to_string(speed),
          std::to_string(std::max(0, s.io().MinutesLeft())),
          "0",
          UpperCase(first),
          UpperCase(last),
          s.user.graphics_mode >= 2 ? "1" : "0"};
}

// One listed character anywhere is enough: "doors/game mode=2" goes to the shell, "doors/game /x"
// is split by the board.
bool NeedsShell(std::string_view command) {
  // A backslash is not among them: "C:\DOORS\GAME.EXE" is a path.
  return command.find_first_of("|&;<>()$`\"'*?[]#~={}%!\n") != std::string_view::npos;
}

ExternalCommand DoorCommand(Session& s, const msgbase::DoorEntry& door,
                            const std::vector<std::string>& arguments) {
  ExternalCommand c;
  c.what = "door";
  if (NeedsShell(door.command)) {
    // "$@" expands to one word per argument without reading them as syntax. It follows the whole
    // row, so in "$HOME/x|tee" the arguments go to tee.
    c.shell = door.command + " \"$@\"";
    c.argv = arguments;
    return c;
  }
  std::vector<std::string> words = SplitWords(door.command);
  // A row of blanks only has no words[0], so the command goes back with an empty argv.
  if (words.empty()) return c;
  if (EndsWithBat(words[0])) {
    c.argv.push_back("/bin/sh");
  }
  c.argv.push_back(ProgramPath(s, words[0]));
  c.argv.insert(c.argv.end(), words.begin() + 1, words.end());
  c.argv.insert(c.argv.end(), arguments.begin(), arguments.end());
  return c;
}

// Inside single quotes only the quote itself is special, so it closes the string, adds an escaped
// quote and opens it again. An empty word becomes '' and keeps its position.
std::string ShellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string DoorBatchLine(const msgbase::DoorEntry& door,
                          const std::vector<std::string>& arguments) {
  std::string line = door.command;
  for (const std::string& a : arguments) line += " " + ShellQuote(a);
  return line;
}

bool DoorAdmits(const Session& s, const msgbase::DoorEntry& door) {
  return door.access.Admits(s.user.access_level, s.user.access_flags);
}

void OpenDoorMenu(Session& s) {
  SessionIo& io = s.io();
  for (;;) {
    io.SetColor(11);
    io.SendText("Enter door number, [?] to list, or <enter> to quit : ");
    io.SetColor(15);
    const std::string answer = UpperCase(msgbase::Trimmed(io.InputText()));
    io.RestoreDefaultColor();
    if (answer.empty()) return;
    if (answer == "?") {
      if (!NoList(s.access.door_list_file)) {
        ShowTextFile(s, s.access.door_list_file);
      } else {
        io.ClearScreen();
        for (const msgbase::DoorEntry& d : s.control.doors) {
          if (DoorAdmits(s, d)) io.SendLine(std::string(1, d.id) + ". " + d.description);
        }
        io.SendLine();
      }
      continue;
    }
    // A door the caller may not use gets the same reply as one that does not exist. The length
    // test keeps "AB" from opening door A.
    const auto door = std::find_if(s.control.doors.begin(), s.control.doors.end(),
                                   [&](const msgbase::DoorEntry& d) {
                                     return answer.size() == 1 && d.id == answer[0] &&
                                            DoorAdmits(s, d);
                                   });
    if (door == s.control.doors.end()) {
      io.SendLine("Sorry, cannot find that door!");
      continue;
    }
    // Plain char may be signed; the cast keeps an id above 127 from becoming a negative index.
    ++s.today.uses_by_door[static_cast<uint8_t>(door->id)];
    s.Log("   opened door: " + door->description);
    UpdateOwnNode(s, [&](NodeRecord& r) {
      r.door_name = door->description;
      r.activity = 12;
    });
    const std::vector<std::string> args = DoorArguments(s);
    if (door->mode == 'E') {
      ExitDoor(s, *door, args);
      return;
    }
    ExternalRunner* runner = s.Service<ExternalRunner>();
    io.StartTimer(kTimerDoor);
    Result<int> code = runner->RunExternal(s, DoorCommand(s, *door, args));
    // Only a failed start lands here, before any time or use is added; a program that ran and
    // returned a nonzero code is still counted below.
    if (!code.ok()) {
      io.SendLine("Sorry, that door could not be opened.");
      return;
    }
    const int minutes = std::max(0, io.MinutesSince(kTimerDoor));
    s.user.door_minutes = static_cast<uint16_t>(s.user.door_minutes + minutes);
    ++s.user.door_uses;
    s.today.door_minutes += minutes;
    ++s.today.door_uses;
    return;
  }
}

void RunServiceBatch(Session& s, int n) {
  const std::string name = msgbase::ServiceFileName(n);
  if (!s.fs().Exists(name)) {
    s.io().SendLine(kCommandNotAvailableText);
    s.Log("   " + name + " is missing");
    return;
  }
  ExternalCommand c;
  c.what = name;
  // The script receives the node number as $1.
  c.argv = {"/bin/sh", s.fs().RealPath(name), std::to_string(s.node)};
  s.Service<ExternalRunner>()->RunExternal(s, c);
}

}  // namespace kite::host
