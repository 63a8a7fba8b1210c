// Session I/O: everything the board shows a caller and reads from one, with the
// watch over the call (carrier, idle time, time limit) and the sysop's hot keys.
//
// Output goes to two places: the caller's line (unless local) and the console
// frame, a ScreenBuffer shown on the sysop's terminal when there is one. The
// frame is a header row (drawn by start-up), an output window from row 2 to
// screen_size - 1 and the status bar on row screen_size.
//
// Input comes from both sides through WaitKey(), which sleeps in the
// InputWaiter until a key, the next status-bar redraw (about a second) or the
// next minute boundary. WaitKey() and everything built on it end the call by
// throwing SessionEnded after printing what the caller (or sysop) is told.
//
// Single-threaded; one SessionIo per process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/io/session_ended.h"
#include "platform/ansi_interpreter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/input_waiter.h"
#include "platform/music.h"
#include "platform/platform.h"
#include "platform/screen_buffer.h"
#include "platform/status.h"
#include "platform/terminal_keys.h"

namespace kite::host {

struct IoSettings {
  int screen_size = 25;             // SCREENSIZE: console rows, header and status bar included
  bool color = false;               // COLOR: the console uses colours (status bar 15 on 2)
  bool local = false;               // local mode: nothing goes to the line
  long port_speed = 0;              // shown in the status bar; programs the line in OpenPort()
  int64_t escape_wait_ms = 20;      // how long ReadKey waits for the rest of ESC [ x
  int64_t status_redraw_ms = 1000;  // status bar redraw while waiting
  int64_t hangup_dtr_low_ms = 550;  // DTR low time of HangUp()
};

// Standard messages printed before the call ends.
inline constexpr std::string_view kCarrierDroppedText =
    "Carrier Dropped, returning to front end mailer.";
inline constexpr std::string_view kSleepDisconnectText = "Sleep disconnect";
inline constexpr std::string_view kTimeExceededText = "Your time limit is exceeded!";
inline constexpr std::string_view kLogonTimeText = "Time to log on is up. Goodbye!";
inline constexpr std::string_view kDriverMissingText =
    "Somebody stole the Fossil driver! Terminating.";

// The character set of the caller's terminal. Everything the board stores and
// draws is CP437; a UTF-8 terminal gets the upper half translated both ways on
// its line (bytes below 128, escape sequences among them, pass unchanged).
enum class LineCharset : uint8_t { kCp437, kUtf8 };

// How long the charset detection waits for the terminal's cursor report.
inline constexpr int64_t kCharsetAnswerWaitMs = 1000;

// Minute-timer slots.
inline constexpr int kTimerLogon = 1;
inline constexpr int kTimerDoor = 6;
inline constexpr int kTimerIdle = 8;
inline constexpr int kTimerSlots = 10;  // slots 1..9

class SessionIo {
 public:
  // What the I/O layer needs from the session, and the actions of the sysop's
  // hot keys. Defaults describe "no user on line" and do nothing.
  class Hooks {
   public:
    virtual ~Hooks() = default;
    virtual std::string UserName() { return {}; }
    virtual bool Validated() { return false; }
    virtual void SetValidated(bool /*validated*/) {}
    virtual int AccessLevel() { return 0; }
    // The user record's flags word (bit 0 validated, bit 1 expert ...).
    virtual uint16_t FlagsWord() { return 0; }
    // The applicable AccessEntry's daily time limit, minutes.
    virtual int TimeLimitBase() { return 0; }
    // Minutes the caller had already used today before this call.
    virtual int MinutesUsedToday() { return 0; }
    // Alt-E: the quick user editor on the caller's record.
    virtual void UserEditor() {}
    // Alt-C: forced sysop chat.
    virtual void SysopChat() {}
    // Alt-H draws the console logo above the help lines (rows 1..~12).
    virtual void DrawConsoleLogo(platform::ScreenBuffer& /*screen*/) {}
  };

  // `platform` supplies clock, line (may be null: then local), console (may be
  // null or absent), waiter, runner and speaker; all must outlive this object.
  // `hooks` may be null (defaults).
  SessionIo(const platform::Platform& platform, const IoSettings& settings, Hooks* hooks);
  ~SessionIo();
  SessionIo(const SessionIo&) = delete;
  SessionIo& operator=(const SessionIo&) = delete;

  void set_hooks(Hooks* hooks);
  const IoSettings& settings() const { return settings_; }

  // ---- The line -------------------------------------------------------------
  // Initialises the line and programs its speed (not in local mode). Not OK:
  // the caller prints kDriverMissingText and ends the process.
  Status OpenPort();
  // Deinitialises the line at exit (the connection stays for a hang-up).
  void ClosePort();
  // Around an outside program: ReleasePort flushes and gives the line up;
  // ReacquirePort takes it back, or prints kDriverMissingText on the console
  // and throws SessionEnded{kLineLost}.
  void ReleasePort();
  void ReacquirePort();
  // FlushOutput, DTR low for hangup_dtr_low_ms, DTR high. On telnet and stdio
  // lines this ends the connection.
  void HangUp();
  bool local() const { return settings_.local; }
  // In local mode: the console the session runs on has gone away.
  bool LocalConsoleGone() const;
  // A console shows the frame and can type (the sysop is at the board).
  bool ConsolePresent() const { return console() != nullptr; }
  platform::SerialLine* line() const { return line_; }
  // True in local mode or while the caller is connected.
  bool CarrierPresent();

  // ---- Character set of the line (line_charset.cpp) ------------------------
  LineCharset line_charset() const { return line_charset_; }
  void SetLineCharset(LineCharset charset) { line_charset_ = charset; }
  // Finds out, before anything is shown, whether the caller's terminal is
  // UTF-8: sends a two-byte UTF-8 character and a cursor-position request
  // (ESC [ 6 n) and reads how far the cursor moved: one column is UTF-8; more,
  // or no report within `answer_wait_ms`, is CP437. The test character is
  // wiped again. Sets and returns the charset; in local mode nothing happens.
  // Keys typed meanwhile are kept for the next prompts.
  LineCharset DetectLineCharset(int64_t answer_wait_ms = kCharsetAnswerWaitMs);
  // The caller's screen rows as the terminal reported them (telnet window
  // size), 0 when unknown.
  int TerminalRows() const;
  // Lines per page before <More> (23 until set); at least 4.
  int page_length() const { return page_length_; }
  void SetPageLength(int lines);

  // ---- Output ---------------------------------------------------------------
  void SendText(std::string_view text);
  void SendLine(std::string_view text = {});
  void SendRemote(std::string_view text);  // to the caller only (control sequences)
  void SetColor(int color);                // 0..15; only for ANSI callers
  void SetBackground(int color);           // 0..15 (8..15 taken as 0..7)
  void ClearScreen();
  void GotoXY(int column, int row);
  void MorePrompt();
  void PressAnyKey();
  void DrawStatusBar();
  // The next DrawStatusBar() redraws the whole bar (logon, start-up).
  void RequestFullStatusBar() { status_full_ = true; }

  // Writes to the console only (local messages, the sysop's prompts).
  void ConsoleWrite(std::string_view text);
  void ConsoleLine(std::string_view text = {});
  // Pushes the console frame to the terminal now (WaitKey does it too).
  void ShowConsole();
  platform::ScreenBuffer& screen() { return screen_; }

  // The caller's graphics: ANSI means mode 2 (Color) or 3 (Music).
  bool ansi() const { return ansi_; }
  void SetAnsi(bool ansi) { ansi_ = ansi; }
  int color() const { return color_; }
  int background() const { return background_; }
  // The caller's default colours (7 on 0 at start); RestoreDefaultColor()
  // sets them with SetColor/SetBackground.
  void SetDefaultColor(int foreground, int background);
  void RestoreDefaultColor();
  int default_color() const { return default_fg_; }
  int default_background() const { return default_bg_; }
  // Input field colours.
  static constexpr int kFieldForeground = 15;
  static constexpr int kFieldBackground = 1;
  static constexpr int kEnteredColor = 15;

  // True when text that began on a line of its own has been sent since the
  // caller last typed a key (or a typed-ahead answer was taken): output the
  // caller has not answered yet. The echo of a prompt's answer, on the prompt's
  // line, and blank lines do not count.
  bool ShownSinceInput() const {
    return shown_since_input_ || (line_has_text_ && line_began_after_input_);
  }

  // The page counter is the number of the next line on the caller's page.
  int page_line() const { return page_line_; }
  void SetPageLine(int line) { page_line_ = line; }
  bool page_pause() const { return page_pause_; }
  // Lines sent while the pause was off were never stopped for: once it is on
  // again the page counts afresh, so what follows (a menu after a chat or a
  // listing) does not stop at <More> in its first rows.
  void SetPagePause(bool on) {
    if (on && !page_pause_) page_line_ = 1;
    page_pause_ = on;
  }

  // While on, console output goes through `interpreter` when one is set,
  // else through the console's own ANSI interpreter (colours, cursor moves,
  // music) instead of being written plainly.
  bool console_interpretation() const { return console_interpretation_; }
  void SetConsoleInterpretation(bool on) { console_interpretation_ = on; }
  void SetConsoleInterpreter(std::function<void(uint8_t)> interpreter) {
    interpreter_ = std::move(interpreter);
  }
  // Plays a music string (BASIC's PLAY syntax) on the speaker; returns at
  // once. The player's octave, length, tempo and style carry over to the next.
  void PlayMusic(std::string_view text);

  // ---- Input ----------------------------------------------------------------
  // The watched wait for one character from either side (hot keys are served
  // inside). Throws SessionEnded.
  uint8_t WaitKey();
  // WaitKey with the key decoder's escape sequences: cursor keys (ESC [ A,
  // ESC O A, ESC [ 1 ; 5 C ...) become 5, 24, 4, 19, other sequences are
  // skipped whole; an ESC with nothing behind it within escape_wait_ms is 27,
  // ESC and a letter are 27 and the letter.
  uint8_t ReadKey();
  // WaitKey, then control characters other than BS, TAB, CR, NUL, and DEL
  // become '.'; the upper half (CP437 text) is kept.
  uint8_t ReadInputChar();
  // Line input. Each takes the next typed-ahead answer when there is one; a
  // typed line with ';' in it answers this prompt with its first part and
  // keeps the rest for the following prompts. InputText: up to 255 characters,
  // page counter back to 1. InputField: up to max_length characters, drawn as
  // a coloured bar for ANSI callers when show_field. InputPassword: up to 10,
  // echoed as '*' on both sides (also when typed ahead).
  std::string InputText();
  std::string InputField(int max_length, bool show_field);
  std::string InputPassword();
  // InputText read as a number of the type; anything else (or out of range) is 0.
  int16_t InputInteger();
  uint8_t InputByte();
  uint16_t InputWord();
  int32_t InputLongInt();
  // A line typed at the console only (the sysop's own prompts): up to
  // max_length characters, echoed on the console (as '*' when mask). Empty
  // when there is no console.
  std::string ConsoleInputLine(size_t max_length = 255, bool mask = false);
  // A caller character (remote mode) or a console key is waiting.
  bool KeyAvailable();
  // Sleeps (in the InputWaiter, no CPU) until a key is waiting from either
  // side, `ms` pass or the caller is gone; true when a key is waiting. What
  // was sent is pushed to the line before it sleeps. Does no watch of its
  // own: read the key with WaitKey().
  bool KeyWithin(int64_t ms);
  // The last key came from the caller.
  bool remote_key() const { return remote_key_; }

  const std::string& type_ahead() const { return type_ahead_; }
  void SetTypeAhead(std::string text) { type_ahead_ = std::move(text); }
  void ClearTypeAhead() { type_ahead_.clear(); }
  // The next typed line (InputText/InputField) carries a secret after its
  // first answer (logon's "name;password"): what follows the first ';' is
  // echoed as '*'.
  void MaskNextLineAfterFirstAnswer() { mask_next_after_first_ = true; }

  // ---- Time -----------------------------------------------------------------
  void StartTimer(int slot);
  // Restores a slot (the logon time from the resume file).
  void SetTimer(int slot, const platform::DateTime& start);
  platform::DateTime Timer(int slot) const;
  // Whole minutes since the slot's start, seconds ignored, one midnight allowed.
  int MinutesSince(int slot);
  // The time limit base plus the adjustment, 0..255.
  int TimeLimit();
  int MinutesLeft();
  int time_adjust() const { return time_adjust_; }
  void SetTimeAdjust(int minutes) { time_adjust_ = minutes; }
  void AdjustTime(int delta) { time_adjust_ += delta; }
  // While on, WaitKey ends the call when MinutesLeft() reaches 0. Off until a
  // user is logged on.
  void SetTimeWatch(bool on) { time_watch_ = on; }
  // While the time watch is on, WaitKey calls `warn` with the minutes left
  // when they come down to 2, and again at 1 (each once per setting; a new
  // setting starts over, so a warning given before it is given again). The
  // function draws the warning its own way (a full-screen editor cannot take
  // a plain line). An empty function warns of nothing. Returns the one before.
  std::function<void(int)> SetTimeWarning(std::function<void(int)> warn);
  // Before logon the call has a fixed time whatever it types: WaitKey ends it
  // (kTimeExhausted) at this Clock::MonotonicMs() time. 0: no such limit.
  void SetLogonDeadline(int64_t monotonic_ms) { logon_deadline_ms_ = monotonic_ms; }

  // Alt-D: a shell at the console ($COMSPEC, else /bin/sh) with the line released.
  void ShellOut();
  // Around an outside program that runs on the console's terminal: gives the
  // terminal back in its own mode, then takes it again and repaints the frame.
  void SuspendConsole();
  void ResumeConsole();

 private:
  platform::Console* console() const;  // null when absent
  platform::WaitSet Waitables() const;
  void WriteConsole(std::string_view text);
  void SendToLine(std::string_view text);
  void FlushLine();
  [[noreturn]] void CarrierLost();
  [[noreturn]] void EndCall(EndReason reason);
  void ApplyConsoleAttr();
  void PutStatusText(int x, std::string_view text);
  void HotKey(uint8_t scan);
  void WarnIdle(int idle_minutes);
  int64_t NextMinuteMs();
  std::optional<uint8_t> TakeKey();
  // The next byte from the caller in CP437 (UTF-8 decoded on a UTF-8 line).
  std::optional<uint8_t> RemoteByte();
  std::string TakeTypeAhead();
  std::string ReadLine(size_t max_length, bool mask);
  std::string FieldInput(int max_length, bool show_field, bool mask);
  std::optional<uint8_t> ConsoleKey();
  void ClearWholeConsole();

  platform::Platform platform_;
  IoSettings settings_;
  Hooks default_hooks_;
  Hooks* hooks_;
  platform::SerialLine* line_;  // null when local
  platform::ScreenBuffer screen_;

  bool ansi_ = false;
  int color_ = 7, background_ = 0;
  int default_fg_ = 7, default_bg_ = 0;
  int page_line_ = 1;
  bool page_pause_ = true;
  bool console_interpretation_ = false;
  std::function<void(uint8_t)> interpreter_;
  bool status_full_ = true;
  uint16_t status_flags_ = 0;
  int status_adjust_ = 0;
  uint64_t shown_generation_ = ~uint64_t{0};
  int64_t last_show_ms_ = 0;

  // The caller's cursor keys for ReadKey: bytes as they come (CP437), ESC and
  // a letter are two keys.
  platform::TerminalKeyDecoder line_keys_;
  std::optional<uint8_t> console_key_;  // read in a pass that also had a caller key
  bool remote_key_ = false;
  std::string type_ahead_;
  int time_adjust_ = 0;
  bool time_watch_ = false;
  std::function<void(int)> time_warning_;
  int time_warned_ = 0;  // the minutes left last warned of; 0 none yet
  int64_t logon_deadline_ms_ = 0;
  std::array<platform::DateTime, kTimerSlots> timers_{};
  bool port_active_ = false;
  bool line_dead_ = false;  // output failed or hung up: nothing more goes to the line
  bool mask_next_after_first_ = false;
  // For ShownSinceInput.
  void NoteShown(std::string_view text);
  void NoteInput();
  bool shown_since_input_ = false;
  bool line_has_text_ = false;
  bool line_began_after_input_ = true;
  bool at_line_start_ = true;

  platform::AnsiInterpreter ansi_console_;
  platform::MusicState music_;

  LineCharset line_charset_ = LineCharset::kCp437;
  platform::Utf8ToCp437 utf8_in_;
  std::string line_input_;  // caller bytes already read, in CP437, oldest first
  int page_length_ = 23;
};

// Sets a time warning (SessionIo::SetTimeWarning) for a scope and puts the
// one before back at its end, also when the scope is left by SessionEnded.
class ScopedTimeWarning {
 public:
  ScopedTimeWarning(SessionIo& io, std::function<void(int)> warn)
      : io_(io), before_(io.SetTimeWarning(std::move(warn))) {}
  ~ScopedTimeWarning() { io_.SetTimeWarning(std::move(before_)); }
  ScopedTimeWarning(const ScopedTimeWarning&) = delete;
  ScopedTimeWarning& operator=(const ScopedTimeWarning&) = delete;

 private:
  SessionIo& io_;
  std::function<void(int)> before_;
};

// Text in a colour; the colour before is restored (the line's end comes
// after it, in that colour).
void Colored(SessionIo& io, int color, std::string_view text);
void ColoredLine(SessionIo& io, int color, std::string_view text);

}  // namespace kite::host
