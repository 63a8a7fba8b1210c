/*
 * Carries out five small caller commands and the console's chat hot key. They talk through the
 * session's io and leave their effect in the session: a request to log off, the expert flag, the
 * day's counters. What must outlast a single command, the chosen tune and the mark of a running
 * chat, is kept in the session's State. The sysop page and the hot key both enter chat through
 * GuardedChat, so one cannot start inside the other.
 */
#include "host/nodes/simple_commands.h"

#include <string>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/nodes/sysop_chat.h"
#include "msgbase/util/strings.h"
#include "platform/clock.h"

namespace kite::host {

namespace {

// The tune picked at the console with A/B lasts for the rest of the run.
struct PageState {
  int tune = 0;  // 0: CHATSOUND
};

// The chat hot key pressed inside a chat must not start a second one.
struct ChatState {
  bool active = false;
};

// Returns without a word when a chat is already running in this session, which happens when the
// hot key is pressed while the chat itself is reading keys.
void GuardedChat(Session& s, void (*chat)(SessionIo&, const HostConfig&)) {
  ChatState& state = s.State<ChatState>();
  if (state.active) return;
  state.active = true;
  try {
    chat(s.io(), s.config());
  } catch (...) {
    state.active = false;
    throw;
  }
  state.active = false;
}

}  // namespace

void Logoff(Session& s) {
  SessionIo& io = s.io();
  const int saved = io.color();
  io.SetColor(12);
  io.SendText("Logoff, Are you sure (Y/N) ? ");
  io.SetColor(15);
  const std::string answer = msgbase::UpperCase(io.InputText());
  // Put back before the answer is judged, so both outcomes leave the colour as it was.
  io.SetColor(saved);
  // The first character decides: "yes" logs off, an empty answer stays.
  if (answer.empty() || answer[0] != 'Y') return;
  s.Log("   logged off on " + TimeStamp(s.platform().clock->Now()));
  ShowTextFile(s, "LOGOFF");
  ++s.today.logoffs;
  // This only asks for the end; the log line, the LOGOFF text and the counter are done by then.
  s.logoff_requested = true;
}

void MenuHelp(Session& s) {
  SessionIo& io = s.io();
  // The file name is the conference's base name plus the menu number: HELP and menu 3 give HELP3.
  ShowTextFile(s, s.conference.help_file + std::to_string(s.menu));
  io.SendLine();
  io.SendText("Press any key to continue");
  io.WaitKey();
  io.SendLine();
}

void ToggleExpert(Session& s) {
  // The exclusive or turns this one bit over and leaves the other flags alone.
  s.user.flags ^= msgbase::kUserExpert;
  // Said, for the only other sign is a menu that is no longer drawn.
  s.io().SendLine((s.user.flags & msgbase::kUserExpert) != 0
                      ? "Expert mode is on: menus are not shown."
                      : "Expert mode is off: menus are shown.");
}

void PageSysop(Session& s) {
  SessionIo& io = s.io();
  // Counted and logged before the question, so a page the caller then declines is included.
  ++s.today.sysop_pages;
  s.Log("  paged the sysop");
  io.SendText("Page the sysop ? ");
  const std::string answer = msgbase::UpperCase(io.InputText());
  if (answer.empty() || answer[0] != 'Y') return;
  io.SendLine();
  const int saved = io.color();
  io.SetColor(14);
  io.SendText(s.user.name + " Now bothering the Sysop...... ");
  io.SetColor(12);
  PageState& state = s.State<PageState>();
  // The configured sound is taken at the first page only; after that the session's own choice
  // stands.
  if (state.tune == 0) state.tune = s.config().chat_sound;
  // The tune is passed by address because a key at the console can change it, and the next page
  // then starts with the new one.
  const bool answered = RingForSysop(io, *s.platform().clock, s.platform().speaker, &state.tune);
  io.SetColor(saved);
  io.SendLine();
  if (!answered) {
    io.RestoreDefaultColor();
    io.SendLine("Sorry, But the sysop does not appear to be in right now. Please");
    io.SendLine("try leaving a comment or a message.");
    return;
  }
  io.SendLine();
  io.SendLine("Chat mode enabled. ESC exits.");
  GuardedChat(s, ChatMode);
}

void Bulletins(Session& s) {
  SessionIo& io = s.io();
  const ConferenceEntry& c = s.conference;
  if (c.bulletin_count == 0) {
    io.SendLine("Sorry, but there are no bulletins in the " + c.name + " section.");
    io.SendLine();
    return;
  }
  ShowTextFile(s, c.bulletin_file);
  io.SendLine();
  for (;;) {
    io.SendText("Bulletins: List, 1.." + std::to_string(c.bulletin_count) + ", Quit ? ");
    const std::string answer = std::string(msgbase::Trim(msgbase::UpperCase(io.InputText())));
    // First letters are enough, so "quit" and "list" work. Q is the way out of the loop; an empty
    // answer just brings the prompt back.
    if (!answer.empty() && answer[0] == 'Q') return;
    if (!answer.empty() && answer[0] == 'L') {
      ShowTextFile(s, c.bulletin_file);
      io.SendLine();
      continue;
    }
    const long n = TextToNumber(answer);
    if (n >= 1 && n <= c.bulletin_count) {
      // The name is built from the checked number, not from what was typed. With two bulletins and
      // base BULL, 2 shows BULL2, while 0 and 3 never get as far as a file.
      ShowTextFile(s, c.bulletin_file + std::to_string(n));
      io.SendLine();
    } else if (!answer.empty()) {
      io.SendLine("There is no bulletin " + msgbase::Cut(answer, 10) + ": answer L, 1.." +
                  std::to_string(c.bulletin_count) + " or Q.");
    }
  }
}

void RegisterSimpleCommands(HostRegistry& registry) {
  CommandTable& t = registry.commands;
  t.Register(1, Logoff);
  t.Register(2, MenuHelp);
  t.Register(3, ToggleExpert);
  t.Register(4, PageSysop);
  t.Register(5, Bulletins);
  // The hot key opens ForcedSysopChat, where an answered page opens ChatMode; the guard is the
  // same.
  registry.OnHotKey(HotKey::kSysopChat, [](Session& s) { GuardedChat(s, ForcedSysopChat); });
}

}  // namespace kite::host
