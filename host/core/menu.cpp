#include "host/core/menu.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "msgbase/util/strings.h"
#include "platform/serial_line.h"

namespace kite::host {

namespace {

constexpr const char* kGraphicsExtensions[] = {"", ".ASC", ".ANS", ".MUS"};

// What the menu loop sends between a generated menu and its prompt: an empty
// line, the area line and the time warning when it shows.
constexpr int kLinesUnderMenu = 3;

int GraphicsMode(const Session& s) {
  const int mode = s.logged_on ? s.user.graphics_mode : 0;
  return std::clamp(mode, 0, 3);
}

bool Validated(const Session& s) { return s.logged_on && s.user.validated(); }

// The level and audience test of the key list and the generated menus; the
// A..H flags are left to the lookup.
bool Listed(const Session& s, const MenuEntry& e) {
  return e.menu == s.menu && e.key != 0 && e.access.level <= s.user.access_level &&
         e.Admits(Validated(s));
}

bool IsNavigation(int command) {
  return (command >= 501 && command <= 599) || command == 1 || command == 2 || command == 3 ||
         command == 195;
}

void Colored(Session& s, int color, std::string_view text) {
  s.io().SetColor(color);
  s.io().SendText(text);
}

std::string ReadWholeFile(platform::FileSystem& fs, const std::string& name, bool* ok) {
  *ok = false;
  auto f = fs.Open(name, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!f.ok()) return {};
  uint64_t size = 0;
  if (!(*f)->Size(&size).ok()) return {};
  std::string text(size, '\0');
  size_t got = 0;
  if (!(*f)->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), size), &got)
           .ok()) {
    return {};
  }
  text.resize(got);
  *ok = true;
  return text;
}

void SendMissing(Session& s, std::string_view name) {
  s.io().SendLine("File " + std::string(name) + " missing - please inform sysop");
}

// Sends an opened text file; `pauses` as the variant allows.
void SendTextFile(Session& s, const std::string& text, bool pauses) {
  SessionIo& io = s.io();
  const bool saved_pause = io.page_pause();
  const bool saved_interpretation = io.console_interpretation();
  io.SetPagePause(false);
  // The sysop sees the screen as the caller's terminal draws it.
  io.SetConsoleInterpretation(true);
  int lines = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // Up to a line end, and never so much that a stop key waits long.
    constexpr size_t kChunk = 64;
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    end = std::min(end, pos + kChunk);
    io.SendText(std::string_view(text).substr(pos, end - pos));
    pos = end;
    if (text[end - 1] == '\n' && ++lines == 23) {
      lines = 0;
      if (pauses && pos < text.size()) {
        io.SendText("Continue,Stop,Non-stop ? ");
        const uint8_t k = io.WaitKey();
        io.SendText(std::string(26, '\b'));
        io.screen().ClearToEol();
        if (k == 'S' || k == 's') break;
        if (k == 'N' || k == 'n') pauses = false;
      }
    }
    if (io.KeyAvailable()) {
      const uint8_t k = io.WaitKey();
      if (k == 19) {
        io.WaitKey();
      } else if (k == 11 || k == 3) {
        if (io.line() != nullptr) io.line()->PurgeOutput();
        io.SendLine();
        break;
      }
    }
  }
  io.SetPagePause(saved_pause);
  io.SetConsoleInterpretation(saved_interpretation);
  io.RestoreDefaultColor();
}

}  // namespace

std::string FindTextFileVariant(Session& s, std::string_view name) {
  for (int mode = GraphicsMode(s); mode >= 0; --mode) {
    std::string candidate = std::string(name) + kGraphicsExtensions[mode];
    if (s.fs().Exists(candidate)) return candidate;
  }
  return {};
}

namespace {

bool ShowFound(Session& s, const std::string& found) {
  bool ok = false;
  const std::string text = ReadWholeFile(s.fs(), found, &ok);
  if (!ok) return false;
  const std::string upper = msgbase::UpperCase(found);
  const bool graphic = upper.ends_with(".ANS") || upper.ends_with(".MUS");
  SendTextFile(s, text, !graphic);
  return true;
}

}  // namespace

void ShowTextFile(Session& s, std::string_view name) {
  const std::string found = FindTextFileVariant(s, name);
  if (found.empty() || !ShowFound(s, found)) SendMissing(s, name);
}

void ShowTextFileVariant(Session& s, std::string_view stem, int count) {
  std::string tried;
  for (int attempt = 1; attempt <= 20; ++attempt) {
    tried = std::string(stem);
    if (attempt != 19) tried += std::to_string(s.Random(count + 1) + 1);
    const std::string found = FindTextFileVariant(s, tried);
    if (!found.empty() && ShowFound(s, found)) return;
  }
  SendMissing(s, tried);
}

bool SelectArea(Session& s, int number) {
  const AreaEntry* a = s.control.FindArea(number);
  if (a == nullptr) return false;
  s.area = *a;
  s.area_number = a->number;
  s.area_path = a->path;
  s.area_name = a->name;
  return true;
}

bool SelectConference(Session& s, int number) {
  const ConferenceEntry* c = s.control.FindConference(number);
  if (c == nullptr) {
    s.io().ConsoleLine("\a\a\aERROR: Connot find conference entry #" + std::to_string(number) +
                       ". Please report to sysop.");
    return false;
  }
  s.conference = *c;
  SelectArea(s, c->areas.empty() ? 1 : c->areas.front());
  return true;
}

bool CheckPostRatio(Session& s) {
  SessionIo& io = s.io();
  const long posts = s.user.posts, logons = s.user.logons;
  if (logons == 0) return true;
  const long ratio = posts * 100 / logons;
  const int need = s.access.post_ratio;
  if (ratio >= need) {
    io.SendText("Post Ratio: ");
    io.SetColor(15);
    io.SendLine(std::to_string(ratio));
    io.RestoreDefaultColor();
    return true;
  }
  io.SendLine("You must have an post ratio of " + std::to_string(need) + "%. Your current ");
  io.SendLine("post ratio is " + std::to_string(ratio) + "%. Please post more messages. The");
  io.SendLine("ratio is determined by the number of messages you write divided by");
  io.SendLine("the number of times you have called the bbs.");
  io.SendLine();
  return false;
}

bool CheckUploadRatio(Session& s) {
  SessionIo& io = s.io();
  const long up = s.user.uploads, total = long{s.user.uploads} + s.user.downloads;
  if (total == 0) return true;
  const long ratio = up * 100 / total;
  const int need = s.access.upload_ratio;
  if (ratio >= need) {
    io.SendLine("Upload Ratio: " + std::to_string(ratio));
    return true;
  }
  io.SendLine("You must have an upload ratio of " + std::to_string(need) + "%. Your current ");
  io.SendLine("upload ratio is " + std::to_string(ratio) + "%. Please upload more files. The");
  io.SendLine("ratio is determined by the number of bytes uploaded divided");
  io.SendLine("by the total bytes transfered.");
  io.SendLine();
  return false;
}

std::string MenuKeyList(const Session& s) {
  std::string keys;
  for (const auto& e : s.control.menus) {
    if (!Listed(s, e)) continue;
    if (!keys.empty()) keys += ",";
    keys += e.key;
  }
  return keys;
}

void ShowGeneratedMenu(Session& s) {
  SessionIo& io = s.io();
  std::vector<const MenuEntry*> rows;
  for (const auto& e : s.control.menus) {
    if (Listed(s, e)) rows.push_back(&e);
  }
  if (GraphicsMode(s) < 2) {
    // " [K] description", the description cut to `width`; the characters sent.
    auto item = [&](const MenuEntry* e, size_t width) -> size_t {
      const std::string desc = e->description.substr(0, width);
      io.SendText(" ");
      Colored(s, 12, "[");
      Colored(s, 15, std::string(1, e->key));
      Colored(s, 12, "] ");
      Colored(s, 14, desc);
      return 5 + desc.size();
    };
    io.SendLine();
    // One key a line while the menu and the lines under it fit the rest of
    // the caller's page; else two columns, so that no <More> stops the menu
    // halfway and takes the key the caller meant for the prompt.
    const int room = io.page_length() - io.page_line() - kLinesUnderMenu;
    if (static_cast<int>(rows.size()) <= room) {
      for (const MenuEntry* e : rows) {
        item(e, std::string::npos);
        io.SendLine();
      }
    } else {
      // Down the left column, then the right; 79 columns, so that no
      // terminal wraps the line.
      constexpr size_t kColumn = 40, kDescription = kColumn - 6;
      const size_t height = (rows.size() + 1) / 2;
      for (size_t i = 0; i < height; ++i) {
        const size_t used = item(rows[i], kDescription);
        if (i + height < rows.size()) {
          io.SendText(std::string(kColumn - used, ' '));
          item(rows[i + height], kDescription);
        }
        io.SendLine();
      }
    }
    io.RestoreDefaultColor();
    return;
  }
  std::vector<const MenuEntry*> left, right;
  for (const MenuEntry* e : rows) {
    auto& column = IsNavigation(e->command) ? right : left;
    if (column.size() < 25) column.push_back(e);
  }
  // Commands taller than the page (less the frame's two rules) move their
  // last rows to the head of the navigation column, as far as that helps.
  const int room = io.page_length() - io.page_line() - kLinesUnderMenu - 2;
  while (static_cast<int>(left.size()) > room && left.size() > right.size() + 1) {
    right.insert(right.begin(), left.back());
    left.pop_back();
  }
  const std::string rule(76, '\xC4');
  auto item = [&](const MenuEntry* e) -> size_t {
    if (e == nullptr) return 0;
    const std::string desc = e->description.substr(0, 30);
    Colored(s, 10, "[");
    Colored(s, 15, std::string(1, e->key));
    Colored(s, 10, "]");
    Colored(s, 15, " " + desc);
    return 4 + desc.size();
  };
  io.SetBackground(1);
  Colored(s, 15, "\xDA" + rule + "\xBF");
  io.SendLine();
  const size_t height = std::max(left.size(), right.size());
  for (size_t i = 0; i < height; ++i) {
    Colored(s, 15, "\xB3   ");
    const size_t l = item(i < left.size() ? left[i] : nullptr);
    io.SendText(std::string(38 - l, ' '));
    const size_t r = item(i < right.size() ? right[i] : nullptr);
    io.SendText(std::string(35 - r, ' '));
    Colored(s, 15, "\xB3");
    io.SendLine();
  }
  Colored(s, 15, "\xC0" + rule + "\xD9");
  io.SendLine();
  io.RestoreDefaultColor();
}

void ShowMenu(Session& s) {
  const std::string stem =
      (Validated(s) ? s.conference.menu_file : s.config().unval_menu) + std::to_string(s.menu);
  if (s.fs().Exists(stem)) {
    ShowTextFile(s, stem);
  } else {
    ShowGeneratedMenu(s);
  }
}

void DispatchCommand(Session& s, int number) {
  s.MarkActivity(number, false);
  const CommandEntry* c = number > 0 ? s.registry().commands.Find(number) : nullptr;
  if (c == nullptr) {
    s.io().SendLine(kCommandNotAvailableText);
    s.Log("   command " + std::to_string(number) + " is not available");
  } else if (!c->options.allowed || c->options.allowed(s)) {
    s.RunEvent(Event::kBeforeCommand);
    if (c->options.before) c->options.before(s);
    c->run(s, number);
  }
  s.MarkActivity(500 + s.menu, true);
}

bool DispatchIfServed(Session& s, int number) {
  if (!s.registry().commands.Serves(number)) return false;
  DispatchCommand(s, number);
  return true;
}

void RegisterMenuCommands(HostRegistry& r) {
  r.Commands({501, 600}, [](Session& s, int number) { s.menu = number - 500; });
}

namespace {

void PressAnyKeyPrompt(Session& s) {
  SessionIo& io = s.io();
  io.SetColor(3);
  io.SendText("Press any Key..");
  io.WaitKey();
  // The caller has read the page: the menu that follows starts a new one
  // rather than stopping at <More> halfway down.
  io.SetPageLine(1);
  std::string erase;
  for (int i = 0; i < 15; ++i) erase += "\b \b";
  io.SendText(erase);
  io.RestoreDefaultColor();
}

// The answer at the menu prompt: the line typed, or with the caller's fast
// keys the first key alone (a line typed ahead is still taken as it is). The
// prompt bell rings while the board waits.
std::string MenuAnswer(Session& s) {
  SessionIo& io = s.io();
  const bool waits = io.type_ahead().empty();
  if (waits && (s.user.flags & msgbase::kUserPromptBell) != 0) {
    // The caller's terminal rings; on a logon at the console, the sysop's.
    if (io.local()) {
      io.ConsoleWrite("\a");
    } else {
      io.SendRemote("\a");
    }
  }
  if (!waits || (s.user.flags & msgbase::kUserFastKeys) == 0) return io.InputText();
  io.SetPageLine(1);
  for (;;) {
    const uint8_t key = io.ReadKey();
    if (key == '\r') {
      io.SendLine();
      return {};
    }
    if (key < ' ' || key == 127) continue;  // cursor keys and the like answer nothing
    const std::string answer(1, static_cast<char>(key));
    io.SendLine(answer);
    return answer;
  }
}

}  // namespace

void MenuLoop(Session& s) {
  SessionIo& io = s.io();
  struct KeyCache {
    bool built = false;
    int level = -1, menu = -1;
    uint16_t flags = 0;
    std::string keys;
  } cache;
  bool refused = false;
  // What the logon's last steps showed (the system status, news) is read
  // before the first menu covers it, as a command's output is.
  if (!s.user.expert() && io.ShownSinceInput()) PressAnyKeyPrompt(s);
  while (true) {
    if (!cache.built || cache.level != s.user.access_level || cache.menu != s.menu ||
        cache.flags != s.user.flags) {
      cache = {true, s.user.access_level, s.menu, s.user.flags, MenuKeyList(s)};
    }
    if (!refused && !s.user.expert()) ShowMenu(s);
    io.SendLine();
    const int left = io.MinutesLeft();
    if (left <= 0) {
      io.SendLine(kTimeExceededText);
      return;
    }
    if (left <= 3) {
      io.SetColor(12);
      io.SendLine("\a\aWarning! Automatic logoff in " + std::to_string(left) + " minutes!");
      io.RestoreDefaultColor();
    }
    s.RunEvent(Event::kBeforePrompt);
    const HostConfig& c = s.config();
    Colored(s, c.area_line_color, "Sub-Board [");
    Colored(s, c.board_desc_color, s.conference.name);
    Colored(s, c.area_line_color, "] - Message area [");
    Colored(s, c.area_desc_color, s.area_name);
    Colored(s, c.area_line_color, "]");
    io.SendLine();
    const std::string menu_name =
        (s.menu >= 1 && s.menu <= 20) ? c.menu_names[s.menu] : std::string();
    Colored(s, c.menu_line_color,
            menu_name + " menu [" + std::to_string(left) + "] " + cache.keys + " -> ");
    io.SetColor(15);
    // Blanks typed before the key are not the key: " M" is the message menu,
    // not a command the caller has no access to.
    const std::string input = msgbase::UpperCase(msgbase::TrimLeft(MenuAnswer(s)));
    io.RestoreDefaultColor();

    refused = false;
    if (!input.empty()) {
      const MenuEntry* e = s.control.FindMenuEntry(s.menu, input[0], Validated(s));
      const bool may_use = e != nullptr && e->access.Admits(s.user.access_level, s.caller_flags());
      bool allowed = may_use;
      // Both checks run, so that a caller failing both is told both.
      if (may_use && e->post_ratio_check && !CheckPostRatio(s)) allowed = false;
      if (may_use && e->upload_ratio_check && !CheckUploadRatio(s)) allowed = false;
      if (allowed) {
        const MenuEntry entry = *e;
        if (entry.pause) io.ClearScreen();
        DispatchCommand(s, entry.command);
        if (entry.pause) {
          PressAnyKeyPrompt(s);
          io.ClearScreen();
        } else if (!s.logoff_requested && !s.user.expert() && io.ShownSinceInput()) {
          // The whole menu comes next and would push what the command just
          // showed off the caller's screen before it was read.
          PressAnyKeyPrompt(s);
        }
      } else {
        io.SendLine("You do not have access for that command!");
        refused = true;
      }
    }
    if (s.logoff_requested) return;
  }
}

}  // namespace kite::host
