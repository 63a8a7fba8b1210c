/*
 * Carries a session's text between the program and two sides, the caller's line and the console
 * frame, and ends the call when a limit is hit. Output runs through SendText, which notes what was
 * shown, sends to the line and draws in the frame; ShowConsole later copies the frame to the
 * terminal. Prompt functions read through WaitKey, which checks carrier and time, takes a key or
 * sleeps until the nearest deadline. Both directions can throw SessionEnded through EndCall, so a
 * caller must be ready to unwind in the middle of a prompt or of plain output. The port is opened
 * first, released and reacquired around outside programs and closed last, with port_active_
 * turning a repeated release or close into a no-op.
 */
#include "host/io/session_io.h"

#include <algorithm>
#include <cstdlib>

#include "msgbase/util/strings.h"
#include "platform/input_waiter.h"
#include "platform/process_runner.h"
#include "platform/serial_line.h"
#include "platform/speaker.h"

namespace kite::host {

namespace {

constexpr uint8_t kBar = 179;
constexpr int64_t kConsoleRefreshMs = 100;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kCr = 13;
constexpr uint8_t kBs = 8;

// PC colour number to the ANSI colour digit (shared by foreground and background).
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kHelpLines[] = {
    "             ALT-E  Edit user          ALT-C  Forced chat mode ",
    "             ALT-V  Validate user      ALT-U  Unvalidate user  ",
    "             UP-ARR Time limit + 2     DN-ARR Time limit - 2   ",
    "             ALT-D  Drop to DOS        ALT-H  Help             ",
    "             ALT-K  Kill User          ALT-G  Sleep Disconnect ",
};
constexpr std::string_view kHelpContinue = "                       - Any key to continue -";
// Five help lines from row 14 end on row 18, so the prompt on row 20 has a free row above it.
constexpr int kHelpFirstRow = 14;
constexpr int kHelpContinueRow = 20;

}  // namespace

SessionIo::SessionIo(const platform::Platform& platform, const IoSettings& settings, Hooks* hooks)
    : platform_(platform),
      settings_(settings),
      hooks_(hooks != nullptr ? hooks : &default_hooks_),
      line_(settings.local ? nullptr : platform.line),
      screen_(settings.screen_size),
      line_keys_(platform::KeyDecoderOptions{.utf8 = false,
                                             .alt_keys = false,
                                             .del_is_backspace = false,
                                             .escape_wait_ms = settings.escape_wait_ms}),
      ansi_console_(&screen_, [this](std::string_view tune) { PlayMusic(tune); }) {
  // From here on local() and a null line_ mean the same, which is why the other methods test
  // local() and then use line_ without a null check.
  if (line_ == nullptr) settings_.local = true;
  screen_.SetWindow(1, 2, platform::ScreenBuffer::kColumns, screen_.rows() - 1);
  // A slot that is read before it was started counts from construction.
  for (auto& t : timers_) t = platform_.clock->Now();
}

SessionIo::~SessionIo() = default;

void SessionIo::set_hooks(Hooks* hooks) {
  hooks_ = hooks != nullptr ? hooks : &default_hooks_;
  // The new hooks may name another user with the same flags word, which DrawStatusBar's comparison
  // would not notice.
  status_full_ = true;
}

// Presence is asked on each call because the terminal can go away during the session; loops fetch
// the pointer afresh instead of keeping it.
platform::Console* SessionIo::console() const {
  platform::Console* c = platform_.console;
  return (c != nullptr && c->present()) ? c : nullptr;
}

// ---- The line ---------------------------------------------------------------

Status SessionIo::OpenPort() {
  if (local()) return Status::OK();
  KITE_RETURN_IF_ERROR(line_->Init());
  KITE_RETURN_IF_ERROR(line_->SetSpeed(platform::SpeedCode(settings_.port_speed)));
  port_active_ = true;
  return Status::OK();
}

void SessionIo::ClosePort() {
  if (local() || !port_active_) return;
  port_active_ = false;
  // The flush result is dropped, unlike in FlushLine: closing goes on to Deinit whether or not the
  // last output got out.
  if (!line_dead_) line_->FlushOutput();
  line_->Deinit();
}

void SessionIo::ReleasePort() {
  if (local() || !port_active_) return;
  port_active_ = false;
  if (!line_dead_) line_->FlushOutput();
  line_->Release();
}

void SessionIo::ReacquirePort() {
  if (local() || port_active_) return;
  Status s = line_->Reacquire();
  if (s.ok()) s = line_->SetSpeed(platform::SpeedCode(settings_.port_speed));
  if (!s.ok()) {
    // The dead mark stops SendToLine from using a line that was not taken back, and port_active_
    // stays false so that a later ClosePort does nothing.
    line_dead_ = true;
    ConsoleLine();
    ConsoleLine(kDriverMissingText);
    EndCall(EndReason::kLineLost);
  }
  port_active_ = true;
}

void SessionIo::HangUp() {
  if (local()) return;
  if (!line_dead_) line_->FlushOutput();
  line_->SetDtr(false);
  platform_.clock->SleepMs(settings_.hangup_dtr_low_ms);
  line_->SetDtr(true);
  // A modem line still takes commands (call-back); a connection is gone.
  if (line_->kind() != platform::LineKind::kSerial) line_dead_ = true;
}

// A line marked dead counts as lost even while its Carrier() still reports a connection, as after
// a failed send.
bool SessionIo::CarrierPresent() { return local() || (!line_dead_ && line_->Carrier()); }

// A local session's only side is the console: when its terminal goes away the
// call is over, or the node would sleep forever marked in use.
bool SessionIo::LocalConsoleGone() const {
  return local() && platform_.console != nullptr && !platform_.console->present();
}

void SessionIo::CarrierLost() {
  // Set first, so that anything sent later in the exit procedures returns early in SendToLine
  // instead of failing and throwing again.
  line_dead_ = true;
  // A caller who stopped reading is still connected: end the connection so
  // that nobody else (the front end) keeps it open for them.
  const platform::LineKind kind = line_->kind();
  if (kind == platform::LineKind::kTelnet || kind == platform::LineKind::kStdio) {
    line_->SetDtr(false);
  }
  ConsoleLine();
  ConsoleLine(kCarrierDroppedText);
  EndCall(EndReason::kCarrierLost);
}

void SessionIo::EndCall(EndReason reason) {
  // The message written just before is only in the frame so far; this brings it to the terminal
  // before control leaves by exception.
  ShowConsole();
  throw SessionEnded{reason};
}

// ---- Output -----------------------------------------------------------------

void SessionIo::SendToLine(std::string_view text) {
  if (local() || line_dead_ || text.empty()) return;
  Status sent;
  if (line_charset_ == LineCharset::kUtf8) {
    std::string utf8;
    platform::AppendCp437AsUtf8Line(text, &utf8);
    sent = line_->Send(utf8);
  } else {
    sent = line_->Send(text);
  }
  if (!sent.ok()) CarrierLost();
}

// Serves SendText only. ConsoleWrite and ConsoleLine go straight to the frame, so the sysop's own
// prompts bypass the interpreters.
void SessionIo::WriteConsole(std::string_view text) {
  if (console_interpretation_ && interpreter_) {
    for (char c : text) interpreter_(static_cast<uint8_t>(c));
  } else if (console_interpretation_) {
    ansi_console_.Write(text);
  } else {
    screen_.Write(text);
  }
}

// Follows output line by line for ShownSinceInput. "Hello\r\n" on a fresh line sets line_has_text_
// at the H, and the newline then sets shown_since_input_. A bare "\r\n" sets neither, since no
// character above a space came. Colour changes from SetColor go out through SendToLine and are not
// seen here.
void SessionIo::NoteShown(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '\n' || c == '\f') {
      if (line_has_text_ && line_began_after_input_) shown_since_input_ = true;
      line_has_text_ = false;
      line_began_after_input_ = true;
      at_line_start_ = true;
      continue;
    }
    if (c != '\r') at_line_start_ = false;
    if (c > ' ' && c != 127 && c != kEsc) line_has_text_ = true;
  }
}

// Runs for each key or typed-ahead answer handed out. After the prompt "Name: " the cursor is in
// mid-line, so the line is marked as begun before the input: the echoed answer and its newline
// count for nothing, and the line after it counts again.
void SessionIo::NoteInput() {
  shown_since_input_ = false;
  // A line the prompt began is the answer's; a fresh one is new output.
  line_began_after_input_ = at_line_start_;
  if (!at_line_start_) line_has_text_ = false;
}

void SessionIo::SendText(std::string_view text) {
  NoteShown(text);
  // Throws when the send fails, so text the line refused does not reach the console either.
  SendToLine(text);
  WriteConsole(text);
  // A long listing without a pause still shows on the console as it goes.
  if (platform_.console != nullptr) {
    const int64_t now = platform_.clock->MonotonicMs();
    if (now - last_show_ms_ >= kConsoleRefreshMs) {
      last_show_ms_ = now;
      ShowConsole();
    }
  }
}

// Counts calls, not screen rows. With page_length_ 23, the first 22 lines raise the counter from 1
// to 23; the 23rd finds it there, resets it to 1 and asks for a key. MorePrompt writes with
// SendText, so the prompt itself is not counted and cannot recurse.
void SessionIo::SendLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  SendText(line);
  if (page_line_ >= page_length_) {
    page_line_ = 1;
    if (page_pause_) MorePrompt();
  } else {
    ++page_line_;
  }
}

void SessionIo::PlayMusic(std::string_view text) {
  // Parsed even without a speaker, so that music_ advances the same way in both cases.
  const std::vector<platform::Note> notes = platform::ParseMusic(text, &music_);
  if (platform_.speaker != nullptr) platform_.speaker->PlayTune(notes);
}

void SessionIo::SendRemote(std::string_view text) { SendToLine(text); }

void SessionIo::ConsoleWrite(std::string_view text) { screen_.Write(text); }

void SessionIo::ConsoleLine(std::string_view text) {
  screen_.Write(text);
  screen_.Write("\r\n");
}

void SessionIo::ShowConsole() {
  platform::Console* c = console();
  // An unchanged generation means the terminal already shows this frame. The all-ones start value,
  // set again by ResumeConsole and ShellOut, stands for "unknown" and forces a repaint.
  if (c == nullptr || screen_.generation() == shown_generation_) return;
  c->Show(screen_);
  shown_generation_ = screen_.generation();
}

void SessionIo::ApplyConsoleAttr() {
  if (settings_.color) screen_.SetAttr(platform::MakeAttr(color_, background_));
}

void SessionIo::SetColor(int color) {
  // For a caller without ANSI color_ stays as it was too, so saving and restoring a colour around
  // text costs nothing.
  if (!ansi_) return;
  color &= 0x0F;
  // Console only: blanks the cell at the cursor in the old attribute, then steps back, before the
  // attribute changes.
  screen_.Write(" \b");
  color_ = color;
  ApplyConsoleAttr();
  // Colour 12 gives "01;" for the bright half, then 12 & 7 = 4, whose digit is 1, so ESC[01;31m
  // goes out. Colours below 8 send 00, which resets all attributes on the caller's terminal, the
  // background included.
  std::string seq = color < 8 ? "\033[00;" : "\033[01;";
  seq += std::to_string(30 + kAnsiDigit[color & 7]);
  seq += 'm';
  SendToLine(seq);
}

void SessionIo::SetBackground(int color) {
  if (!ansi_) return;
  color &= 0x07;
  background_ = color;
  ApplyConsoleAttr();
  SendToLine("\033[" + std::to_string(40 + kAnsiDigit[color]) + "m");
}

void SessionIo::SetDefaultColor(int foreground, int background) {
  default_fg_ = foreground & 0x0F;
  default_bg_ = background & 0x07;
}

void SessionIo::RestoreDefaultColor() {
  // Foreground first: the 00 that SetColor sends for colours 0 to 7 would wipe out a background
  // set before it.
  SetColor(default_fg_);
  SetBackground(default_bg_);
}

void SessionIo::ClearScreen() {
  // ESC[2J alone leaves today's terminals' cursor where it was (only the old
  // ANSI drivers homed it), so the next screen would start at the bottom.
  SendToLine(ansi_ ? std::string_view("\033[2J\033[H") : std::string_view("\f"));
  // On the console only the output window is cleared, so the header row and the status bar stay.
  screen_.ClearWindow();
  page_line_ = 1;
  line_has_text_ = false;  // what was shown is gone: nothing left to answer
  shown_since_input_ = false;
  line_began_after_input_ = true;
  at_line_start_ = true;
}

void SessionIo::GotoXY(int column, int row) {
  screen_.Goto(column, row);
  // The sequence takes the row first: GotoXY(5, 12) sends ESC[12;5f. It goes out without a test of
  // ansi_, so the caller of this method has to know that the terminal understands it.
  SendToLine("\033[" + std::to_string(row) + ";" + std::to_string(column) + "f");
}

void SessionIo::MorePrompt() {
  SendText("<More>");
  WaitKey();
  // Six backspaces for the six characters of "<More>", to put the cursor back where the prompt
  // began.
  SendText("\b\b\b\b\b\b");
  ConsoleWrite("      \b\b\b\b\b\b");
}

void SessionIo::PressAnyKey() {
  SendText("Press any key to continue");
  WaitKey();
  // Zero, not 1, because the prompt leaves its line open: the SendLine that ends that line counts
  // up to 1, the first row of the new page.
  page_line_ = 0;
}

void SessionIo::PutStatusText(int x, std::string_view text) {
  const int row = screen_.rows();
  const uint8_t attr = settings_.color ? platform::MakeAttr(15, 2) : 0x07;
  for (char c : text) {
    // Columns count from 1, and text beyond the last one is cut off.
    if (x > platform::ScreenBuffer::kColumns) break;
    screen_.Put(x++, row, static_cast<uint8_t>(c), attr);
  }
}

void SessionIo::DrawStatusBar() {
  const uint16_t flags = hooks_->FlagsWord();
  const std::string bar(1, static_cast<char>(kBar));
  // The name and the fields are redrawn only when something they show may have changed; the
  // minutes at the end are written on each call.
  if (status_full_ || flags != status_flags_ || time_adjust_ != status_adjust_) {
    status_full_ = false;
    status_flags_ = flags;
    status_adjust_ = time_adjust_;
    PutStatusText(1, std::string(platform::ScreenBuffer::kColumns, ' '));
    PutStatusText(1, hooks_->UserName());
    std::string s = bar + (hooks_->Validated() ? " VAL " : " UNV ");
    s += bar + " A=" + msgbase::RightAligned(std::to_string(hooks_->AccessLevel()), 3) + " ";
    s += bar + (time_adjust_ == 0
                    ? " T=000 "
                    : " T=" + msgbase::RightAligned(std::to_string(time_adjust_), 3) + " ");
    s += bar +
         " B=" + msgbase::RightAligned(std::to_string(local() ? 0 : settings_.port_speed), 5) +
         " " + bar;
    // At their padded widths the fields take 33 columns, 30 to 62, clear of the minutes at 70.
    // They are drawn after the name and cover whatever part of it runs past column 29.
    PutStatusText(30, s);
  }
  // The trailing space wipes a digit left over when the number gets shorter, as from 100 to 99.
  PutStatusText(70, bar + " " + std::to_string(MinutesLeft()) + " ");
}

// ---- Input ------------------------------------------------------------------

platform::WaitSet SessionIo::Waitables() const {
  return platform::WaitSet{local() ? nullptr : line_, console()};
}

bool SessionIo::KeyAvailable() {
  if (console_key_) return true;
  // These bytes have already been read off the line, so CharWaiting no longer reports them and a
  // wait would sleep on top of them.
  if (!line_input_.empty()) return true;
  if (!local() && !line_dead_ && line_->CharWaiting()) return true;
  platform::Console* c = console();
  // The waiting key may be a hot key, which TakeKey serves without returning anything, so a
  // WaitKey after a true answer can still block.
  return c != nullptr && c->KeyWaiting();
}

std::optional<uint8_t> SessionIo::TakeKey() {
  std::optional<uint8_t> remote = RemoteByte();
  // The console is read in the same pass so that a hot key is served even
  // while the caller types; an ordinary console key then waits its turn.
  if (!console_key_) {
    // One ordinary console key is held at a time. Until it is handed out no further console key is
    // read, hot keys included, which keeps the sysop's keys in order.
    if (platform::Console* c = console()) {
      if (auto key = c->ReadKey()) {
        if (key->extended()) {
          HotKey(key->scan);
        } else {
          console_key_ = key->ch;
        }
      }
    }
  }
  if (remote) {
    remote_key_ = true;
    return remote;
  }
  if (console_key_) {
    const uint8_t ch = *console_key_;
    console_key_.reset();
    remote_key_ = false;
    return ch;
  }
  return std::nullopt;
}

void SessionIo::FlushLine() {
  if (local() || line_dead_) return;
  if (!line_->FlushOutput().ok()) CarrierLost();
}

int64_t SessionIo::NextMinuteMs() {
  const platform::DateTime now = platform_.clock->Now();
  const int64_t into_minute = now.second * 1000 + now.hundredths * 10;
  // At 42.50 seconds into the minute this is 60000 - 42500 = 17500 ms from now. The floor of 10 ms
  // keeps the deadline ahead of the present at the very end of a minute.
  return platform_.clock->MonotonicMs() + std::max<int64_t>(10, 60000 - into_minute);
}

void SessionIo::WarnIdle(int idle_minutes) {
  const int saved = color_;
  SendText("\r\n");
  SetColor(12);
  SendText("\a\aWarning! Sleep Disconnect in " + std::to_string(5 - idle_minutes) +
           " minutes!\r\n");
  SetColor(saved);
}

uint8_t SessionIo::WaitKey() {
  // Restarted for each wait, so idle time is the silence within this one call; serving a hot key
  // does not restart it.
  StartTimer(kTimerIdle);
  remote_key_ = false;
  int last_warned = -1;
  int64_t next_status = 0;
  for (;;) {
    if (!CarrierPresent()) CarrierLost();
    if (LocalConsoleGone()) EndCall(EndReason::kCarrierLost);
    const int idle = MinutesSince(kTimerIdle);
    // Minutes are counted by the clock's minute changes: a wait begun at 10:00:59 reaches 6 at
    // 10:06:00, after 5 minutes and 1 second, and one begun at 10:00:00 after the full 6.
    if (idle > 5) {
      // The warnings go out without the page pause: a <More> here would wait
      // on the very caller who is not answering.
      SendText("\r\n" + std::string(kSleepDisconnectText) + "\r\n\r\n");
      EndCall(EndReason::kIdle);
    }
    if (idle > 2 && idle != last_warned) {
      // The loop turns about once a second for the status bar, so this holds the warning to one
      // for each idle minute.
      last_warned = idle;
      WarnIdle(idle);
    }
    if (time_watch_ && time_warning_) {
      const int left = MinutesLeft();
      // With 2 minutes left and time_warned_ 0 the warning is given and 2 stored; later passes at
      // 2 fail the comparison, and at 1 it is given once more. After that, time added by the sysop
      // does not bring it back until SetTimeWarning runs again.
      if (left >= 1 && left <= 2 && (time_warned_ == 0 || left < time_warned_)) {
        // Stored before the call, so that a warning function which itself waits for a key is not
        // called again for the same minute.
        time_warned_ = left;
        time_warning_(left);
      }
    }
    if (time_watch_ && MinutesLeft() <= 0) {
      SendText("\r\n" + std::string(kTimeExceededText) + "\r\n");
      EndCall(EndReason::kTimeExhausted);
    }
    const int64_t now = platform_.clock->MonotonicMs();
    if (logon_deadline_ms_ > 0 && now >= logon_deadline_ms_) {
      SendText("\r\n" + std::string(kLogonTimeText) + "\r\n");
      EndCall(EndReason::kTimeExhausted);
    }
    std::optional<uint8_t> key = TakeKey();
    // Fetched after TakeKey, since a hot key's action can take long enough for the console to
    // change.
    platform::Console* c = console();
    if (c != nullptr && now >= next_status) {
      DrawStatusBar();
      next_status = now + settings_.status_redraw_ms;
    }
    if (key) {
      ShowConsole();
      NoteInput();
      return *key;
    }
    if (KeyAvailable()) continue;      // a hot key's action may have left input behind
    if (LocalConsoleGone()) continue;  // noticed while reading: end now, not at the next minute
    FlushLine();
    ShowConsole();
    // Idle time and time left change only with the clock's minute, so waking at the boundary is
    // enough to catch them.
    int64_t deadline = NextMinuteMs();
    if (c != nullptr) deadline = std::min(deadline, next_status);
    if (logon_deadline_ms_ > 0) deadline = std::min(deadline, logon_deadline_ms_);
    platform_.waiter->WaitAny(Waitables(), deadline);
  }
}

bool SessionIo::KeyWithin(int64_t ms) {
  const int64_t deadline = platform_.clock->MonotonicMs() + ms;
  for (;;) {
    if (KeyAvailable()) return true;
    // A zero or negative `ms` makes this a single poll, which ReadKey relies on when the partial
    // key's deadline has already passed.
    if (platform_.clock->MonotonicMs() >= deadline || !CarrierPresent()) return false;
    // Nothing the caller should see waits in the queue while we sleep.
    FlushLine();
    platform_.waiter->WaitAny(Waitables(), deadline);
  }
}

namespace {

// The prompts' cursor keys: WordStar's ^E ^X ^D ^S.
std::optional<uint8_t> WordStarKey(uint8_t scan) {
  switch (scan) {
    case platform::scan::kUp:
      return 5;
    case platform::scan::kDown:
      return 24;
    case platform::scan::kRight:
    case platform::scan::kCtrlRight:
      return 4;
    case platform::scan::kLeft:
    case platform::scan::kCtrlLeft:
      return 19;
    default:
      return std::nullopt;
  }
}

}  // namespace

uint8_t SessionIo::ReadKey() {
  for (;;) {
    const int64_t now = platform_.clock->MonotonicMs();
    // The decoder is asked first because it may still hold a key from an earlier call, such as the
    // letter typed after an ESC. For an up arrow, ESC, [ and A are fed one at a time; Next then
    // yields kUp, which becomes 5.
    std::optional<platform::Key> key = line_keys_.Next(now);
    if (!key) {
      const std::optional<int64_t> deadline = line_keys_.PartialDeadline();
      if (!deadline) {
        const uint8_t ch = WaitKey();
        if (ch != kEsc) return ch;  // bytes outside a sequence are the key as typed
        line_keys_.Feed(std::string(1, static_cast<char>(ch)));
        continue;
      }
      FlushLine();
      if (KeyWithin(*deadline - now)) {
        line_keys_.Feed(std::string(1, static_cast<char>(WaitKey())));
        continue;
      }
      key = line_keys_.Next(true);  // nothing more came: the partial key is given up
      if (!key) continue;
    }
    if (!key->extended()) return key->ch;
    if (std::optional<uint8_t> ch = WordStarKey(key->scan)) return *ch;
    // A key the prompts have no use for: read on.
  }
}

uint8_t SessionIo::ReadInputChar() {
  const uint8_t ch = WaitKey();
  // The upper half is CP437 text (accented letters, a UTF-8 caller's typing
  // translated); only control bytes could drive a terminal.
  if (ch == 127 || (ch < 32 && ch != kBs && ch != 9 && ch != kCr && ch != 0)) return '.';
  return ch;
}

std::string SessionIo::TakeTypeAhead() {
  // A typed-ahead answer counts as input just like a key.
  NoteInput();
  std::string answer;
  // From "bob;secret;x" this returns "bob" and leaves "secret;x". A leading ';' gives an empty
  // answer, and "bob;" leaves nothing, so the following prompt waits for typing again.
  const size_t semi = type_ahead_.find(';');
  if (semi == std::string::npos) {
    answer.swap(type_ahead_);
  } else {
    answer = type_ahead_.substr(0, semi);
    type_ahead_.erase(0, semi + 1);
  }
  return answer;
}

std::string SessionIo::ReadLine(size_t max_length, bool mask) {
  const bool mask_ahead = mask_next_after_first_;
  // Cleared before the first key is read, so the mask covers this one line even if the wait ends
  // in an exception.
  mask_next_after_first_ = false;
  std::string text;
  for (;;) {
    const uint8_t ch = ReadInputChar();
    if (ch == kCr) break;
    if (ch == kBs) {
      if (!text.empty()) {
        text.pop_back();
        SendText("\b \b");
      }
      continue;
    }
    // A full line swallows further characters without an echo; CR and backspace were handled above
    // and still work.
    if (text.size() >= max_length) continue;
    // Tested before the character is added, so the separator itself is shown: "bob;pw" echoes as
    // "bob;**".
    const bool hide = mask || (mask_ahead && text.find(';') != std::string::npos);
    text.push_back(static_cast<char>(ch));
    SendText(std::string(1, hide ? '*' : static_cast<char>(ch)));
  }
  return text;
}

std::string SessionIo::InputText() {
  // The caller is at the keyboard here, so the rows above have been seen and the page starts over.
  page_line_ = 1;
  if (!type_ahead_.empty()) {
    std::string answer = TakeTypeAhead();
    SendText(answer);
    SendLine();
    return answer;
  }
  std::string text = ReadLine(255, false);
  SendLine();
  if (text.find(';') != std::string::npos) {
    type_ahead_ = std::move(text);
    return TakeTypeAhead();
  }
  return text;
}

std::string SessionIo::FieldInput(int max_length, bool show_field, bool mask) {
  // A negative length becomes 0 before the cast, which would otherwise turn it into a huge size.
  const size_t max = static_cast<size_t>(std::max(0, max_length));
  if (!type_ahead_.empty()) {
    // What exceeds the field is dropped from this answer, not passed on to the next prompt.
    std::string answer = TakeTypeAhead().substr(0, max);
    const int saved = color_;
    SetColor(kEnteredColor);
    SendLine(mask ? std::string(answer.size(), '*') : answer);
    SetColor(saved);
    return answer;
  }
  const int saved_fg = color_, saved_bg = background_;
  const bool field = show_field && ansi_;
  if (field) {
    SetColor(kFieldForeground);
    SetBackground(kFieldBackground);
    // Draws the bar as `max` blanks in the field colours and backs up to its first column.
    SendText(std::string(max, ' ') + std::string(max, '\b'));
  }
  std::string text = ReadLine(max, mask);
  if (field) {
    SetColor(kEnteredColor);
    SetBackground(saved_bg);
    // After "bob" in a field of 10: three backspaces, the text again in the entered colour, then
    // seven blanks to remove the rest of the bar.
    SendText(std::string(text.size(), '\b') + text + std::string(max - text.size(), ' '));
    SetColor(saved_fg);
  }
  SendLine();
  if (text.find(';') != std::string::npos) {
    // ReadLine has already held the whole typed line, separators included, to `max`, so a chain of
    // answers has to fit in the field.
    type_ahead_ = std::move(text);
    text = TakeTypeAhead().substr(0, max);
  }
  return text;
}

std::string SessionIo::InputField(int max_length, bool show_field) {
  return FieldInput(max_length, show_field, false);
}

// No field here, because the field's closing redraw writes the text as typed, without the mask.
std::string SessionIo::InputPassword() { return FieldInput(10, false, true); }

int16_t SessionIo::InputInteger() { return msgbase::NumberOrZero<int16_t>(InputText()); }
uint8_t SessionIo::InputByte() { return msgbase::NumberOrZero<uint8_t>(InputText()); }
uint16_t SessionIo::InputWord() { return msgbase::NumberOrZero<uint16_t>(InputText()); }
int32_t SessionIo::InputLongInt() { return msgbase::NumberOrZero<int32_t>(InputText()); }

// ---- Time -------------------------------------------------------------------

void SessionIo::StartTimer(int slot) {
  if (slot >= 0 && slot < kTimerSlots) timers_[slot] = platform_.clock->Now();
}

void SessionIo::SetTimer(int slot, const platform::DateTime& start) {
  if (slot >= 0 && slot < kTimerSlots) timers_[slot] = start;
}

platform::DateTime SessionIo::Timer(int slot) const {
  return (slot >= 0 && slot < kTimerSlots) ? timers_[slot] : platform::DateTime{};
}

int SessionIo::MinutesSince(int slot) {
  const platform::DateTime start = Timer(slot);
  const platform::DateTime now = platform_.clock->Now();
  int m = (now.hour * 60 + now.minute) - (start.hour * 60 + start.minute);
  // From 23:50 to 00:10 the difference is 10 - 1430 = -1420, and adding 1440 gives 20. The date
  // plays no part.
  if (m < 0) m += 1440;
  return m;
}

std::function<void(int)> SessionIo::SetTimeWarning(std::function<void(int)> warn) {
  std::function<void(int)> before = std::move(time_warning_);
  time_warning_ = std::move(warn);
  time_warned_ = 0;
  return before;
}

// Only the sum is clamped, not time_adjust_: with a base of 60 and an adjustment of -70 the limit
// is 0, and it stays 0 until the adjustment rises above -60.
int SessionIo::TimeLimit() { return std::clamp(hooks_->TimeLimitBase() + time_adjust_, 0, 255); }

int SessionIo::MinutesLeft() {
  // Can go below zero: a limit of 60 with 50 minutes used earlier and 15 on this call gives -5, so
  // WaitKey tests for <= 0.
  return TimeLimit() - MinutesSince(kTimerLogon) - hooks_->MinutesUsedToday();
}

// ---- Console hot keys -------------------------------------------------------

std::optional<uint8_t> SessionIo::ConsoleKey() {
  for (;;) {
    platform::Console* c = console();
    if (c == nullptr) return std::nullopt;
    if (auto key = c->ReadKey()) return key->ch;
    // The sysop may sit in a console-only prompt (the quick editor) for long:
    // a caller who hangs up meanwhile must still end the call.
    if (!CarrierPresent()) CarrierLost();
    ShowConsole();
    // The caller's line is left out of the wait, so typed bytes do not wake it; the minute
    // deadline makes the carrier check come round at least that often.
    platform_.waiter->WaitAny(platform::WaitSet{nullptr, c}, NextMinuteMs());
  }
}

std::string SessionIo::ConsoleInputLine(size_t max_length, bool mask) {
  std::string text;
  for (;;) {
    ShowConsole();
    std::optional<uint8_t> ch = ConsoleKey();
    // A console that goes away ends the line as Enter would, with what was typed so far.
    if (!ch || *ch == kCr) break;
    if (*ch == kBs) {
      if (!text.empty()) {
        text.pop_back();
        screen_.Write("\b \b");
      }
    } else if (*ch >= 32 && text.size() < max_length) {
      text.push_back(static_cast<char>(*ch));
      screen_.Write(std::string(1, mask ? '*' : static_cast<char>(*ch)));
    }
  }
  ConsoleLine();
  return text;
}

void SessionIo::ClearWholeConsole() {
  // The window stays widened to the whole frame, so both users save the frame before this and
  // restore it afterwards.
  screen_.SetWindow(1, 1, platform::ScreenBuffer::kColumns, screen_.rows());
  screen_.ClearWindow();
}

// Runs inside TakeKey, in the middle of whatever prompt is waiting. Actions that return must leave
// that prompt usable, which is why the ones that draw over the frame save and restore it; Alt-G
// and Alt-K leave by exception instead.
void SessionIo::HotKey(uint8_t scan) {
  namespace scan_code = platform::scan;
  switch (scan) {
    case scan_code::kAltE:
      hooks_->UserEditor();
      break;
    case scan_code::kAltU: {
      const auto saved = screen_.Save();
      ClearWholeConsole();
      ConsoleWrite("Unvalidate current user (Y/N) ? ");
      const std::string answer = ConsoleInputLine();
      if (!answer.empty() && msgbase::UpperChar(answer[0]) == 'Y') hooks_->SetValidated(false);
      screen_.Restore(saved);
      break;
    }
    case scan_code::kAltD:
      ShellOut();
      break;
    case scan_code::kAltG:
      // Sent before HangUp, whose flush gets it to the caller before DTR drops.
      SendText("\r\nYOU'VE BEEN SLEEP-DISCONNECTED.\r\nCALL BACK WHEN YOU WAKE UP!\r\n");
      HangUp();
      // EndCall does not return, so no break is needed before the next case; Alt-K relies on the
      // same.
      EndCall(EndReason::kSysopSleep);
    case scan_code::kAltH: {
      const auto saved = screen_.Save();
      ClearWholeConsole();
      hooks_->DrawConsoleLogo(screen_);
      const uint8_t attr = screen_.attr();
      for (size_t i = 0; i < std::size(kHelpLines); ++i) {
        int x = 1;
        for (char ch : kHelpLines[i]) {
          screen_.Put(x++, kHelpFirstRow + static_cast<int>(i), static_cast<uint8_t>(ch), attr);
        }
      }
      int x = 1;
      for (char ch : kHelpContinue) {
        screen_.Put(x++, kHelpContinueRow, static_cast<uint8_t>(ch), attr);
      }
      ShowConsole();
      ConsoleKey();
      screen_.Restore(saved);
      break;
    }
    case scan_code::kAltK:
      ConsoleWrite("Dumping user, standby.....");
      HangUp();
      EndCall(EndReason::kSysopKill);
    case scan_code::kAltC: {
      // The chat scrolls away whatever the caller was being asked; the line
      // the cursor was on (the prompt and what was typed so far) is shown
      // again afterwards so that the caller can go on answering it.
      const int x = screen_.cursor_x();
      // With the cursor in column 7, the six characters before it are kept.
      const std::string asked = screen_.RowText(screen_.cursor_y()).substr(0, x > 1 ? x - 1 : 0);
      const uint64_t before = screen_.generation();
      hooks_->SysopChat();
      // An unchanged generation means the chat drew nothing, so the prompt is still on view and is
      // not repeated.
      if (screen_.generation() != before && !msgbase::TrimRight(asked).empty()) SendText(asked);
      break;
    }
    case scan_code::kAltV:
      hooks_->SetValidated(true);
      break;
    case scan_code::kUp:
      time_adjust_ += 2;
      break;
    case scan_code::kDown:
      time_adjust_ -= 2;
      break;
    default:
      return;
  }
  status_full_ = true;
  ShowConsole();
}

void SessionIo::SuspendConsole() {
  if (platform::Console* c = console()) c->Suspend();
}

void SessionIo::ResumeConsole() {
  if (platform::Console* c = console()) c->Resume();
  shown_generation_ = ~uint64_t{0};
  status_full_ = true;
}

void SessionIo::ShellOut() {
  const auto saved = screen_.Save();
  ReleasePort();
  platform::Console* c = console();
  // The same pointer is used for Resume below: asking console() again after the shell could give
  // null and leave the terminal suspended.
  if (c != nullptr) c->Suspend();
  if (platform_.runner != nullptr) {
    // A DOS value of COMSPEC (C:\COMMAND.COM) names nothing here.
    const char* shell = std::getenv("COMSPEC");
    if (shell == nullptr || *shell != '/') shell = std::getenv("SHELL");
    if (shell == nullptr || *shell != '/') shell = "/bin/sh";
    platform::RunOptions options;
    options.stdio = platform::ChildStdio::kTerminal;
    platform_.runner->RunArgv({shell}, options);  // the shell's exit code means nothing here
  }
  if (c != nullptr) c->Resume();
  screen_.Restore(saved);
  shown_generation_ = ~uint64_t{0};
  // Comes after Resume and Restore because it can throw: the terminal must be back for its message
  // to be seen.
  ReacquirePort();
  status_full_ = true;
}

void Colored(SessionIo& io, int color, std::string_view text) {
  // Only the foreground is saved. For a caller without ANSI both SetColor calls return at once and
  // this is a plain SendText.
  const int saved = io.color();
  io.SetColor(color);
  io.SendText(text);
  io.SetColor(saved);
}

void ColoredLine(SessionIo& io, int color, std::string_view text) {
  Colored(io, color, text);
  io.SendLine();
}

}  // namespace kite::host
