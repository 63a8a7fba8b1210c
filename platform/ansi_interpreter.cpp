/*
 * Interprets a byte stream with ANSI escape sequences and draws it on a ScreenBuffer. Feed looks
 * up each byte's class and the current state in a table built at compile time, takes the next
 * state, then runs the action. Parameters and tunes gather in seq_ until a final byte or character
 * 14 ends them. Dispatch then moves the cursor, erases, or changes the colours, which last from
 * one sequence to the next. State survives between calls, so a sequence may arrive split at any
 * point.
 */
#include "platform/ansi_interpreter.h"

#include <algorithm>

#include "platform/screen_buffer.h"

namespace kite::platform {

namespace {

using State = AnsiInterpreter::State;
using Class = AnsiInterpreter::Class;
using Action = AnsiInterpreter::Action;
using Transition = AnsiInterpreter::Transition;

constexpr uint8_t kMusicEnd = 14;
// ANSI colour number to PC palette colour.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The single characters are picked out before the ranges, since ESC would otherwise count as a
// control and '[' as a final byte. Bytes from 0x20 to 0x2F and from 0x80 up are text, so inside
// ESC [ they end the sequence and are drawn.
constexpr Class ClassOf(uint8_t ch) {
  switch (ch) {
    case 27:
      return Class::kEsc;
    case 13:
      return Class::kCr;
    case 12:
      return Class::kFormFeed;
    case 9:
      return Class::kTab;
    case kMusicEnd:
      return Class::kMusicEnd;
    case '[':
      return Class::kBracket;
    default:
      break;
  }
  if (ch < 32 || ch == 127) return Class::kControl;
  if (ch >= 0x30 && ch <= 0x3F) return Class::kParam;
  if (ch >= 0x40 && ch <= 0x7E) return Class::kFinal;
  return Class::kText;
}

constexpr size_t kStates = static_cast<size_t>(State::kCount);
constexpr size_t kClasses = static_cast<size_t>(Class::kCount);
using Table = std::array<std::array<Transition, kClasses>, kStates>;

// Later calls of set overwrite earlier ones: the first loop gives every class a default in each
// state, and the lines after it put in the exceptions. Moving the loop down would wipe them out.
// ESC has no exception in kMusic, so there it is one more byte of the tune.
constexpr Table MakeTable() {
  Table t{};
  auto set = [&t](State s, Class c, Action a, State next) {
    t[static_cast<size_t>(s)][static_cast<size_t>(c)] = Transition{a, next};
  };
  for (size_t c = 0; c < kClasses; ++c) {
    const Class cls = static_cast<Class>(c);
    // Outside a sequence every byte is text, bar the controls.
    set(State::kGround, cls, Action::kPrint, State::kGround);
    // After ESC only '[' goes on; anything else ends the sequence with it.
    set(State::kEscape, cls, Action::kDrop, State::kGround);
    // Inside ESC [: parameters are collected, a final byte carries it out.
    set(State::kCsi, cls, Action::kDropThen, State::kGround);
    // A tune runs to character 14; every other byte is part of it.
    set(State::kMusic, cls, Action::kMusicByte, State::kMusic);
  }
  for (Class c : {Class::kCr, Class::kControl, Class::kMusicEnd}) {
    set(State::kGround, c, Action::kControl, State::kGround);
  }
  set(State::kGround, Class::kFormFeed, Action::kFormFeed, State::kGround);
  set(State::kGround, Class::kTab, Action::kTab, State::kGround);
  for (State s : {State::kGround, State::kEscape, State::kCsi}) {
    set(s, Class::kEsc, Action::kStart, State::kEscape);
  }
  set(State::kEscape, Class::kBracket, Action::kEnterCsi, State::kCsi);
  set(State::kCsi, Class::kParam, Action::kCollect, State::kCsi);
  set(State::kCsi, Class::kFinal, Action::kDispatch, State::kGround);
  set(State::kMusic, Class::kMusicEnd, Action::kMusicDone, State::kGround);
  // A carriage return ends collecting, and is itself carried out.
  for (State s : {State::kEscape, State::kCsi, State::kMusic}) {
    set(s, Class::kCr, Action::kDropThen, State::kGround);
  }
  return t;
}

constexpr Table kTable = MakeTable();

}  // namespace

// The screen is used without a null check, so it must be given. The music callback may be empty;
// tunes are then still collected, but dropped.
AnsiInterpreter::AnsiInterpreter(ScreenBuffer* screen, MusicFn music)
    : screen_(screen), music_(std::move(music)) {}

void AnsiInterpreter::Feed(uint8_t ch) {
  const Transition t = kTable[static_cast<size_t>(state_)][static_cast<size_t>(ClassOf(ch))];
  // Set before the action runs, because Collect and Dispatch may replace it with another state,
  // and kDropThen needs it in place when it feeds the byte again.
  state_ = t.next;
  switch (t.action) {
    case Action::kPrint:
    case Action::kControl:
      screen_->WriteChar(ch);
      break;
    case Action::kFormFeed:
      screen_->ClearWindow();
      break;
    case Action::kTab:
      Tab();
      break;
    case Action::kStart:
    case Action::kEnterCsi:
      seq_.clear();
      break;
    case Action::kCollect:
    case Action::kMusicByte:
      Collect(ch);
      break;
    case Action::kDispatch:
      Dispatch(ch);
      break;
    case Action::kMusicDone:
      // The callback gets the tune with its leading "M" but without character 14. A tune cut off
      // by a carriage return never gets here.
      if (music_) music_(seq_);
      seq_.clear();
      break;
    case Action::kDrop:
      seq_.clear();
      break;
    case Action::kDropThen:
      seq_.clear();
      Feed(ch);  // state_ is kGround now: one level deep at most
      break;
  }
}

// The limit holds for parameters and tunes alike. The byte that goes over it is dropped with the
// rest, and the ones after it are handled as ordinary output.
void AnsiInterpreter::Collect(uint8_t ch) {
  if (seq_.size() >= kMaxSequence) {
    // No terminal carries out a sequence this long: drop it, draw what follows.
    seq_.clear();
    state_ = State::kGround;
    return;
  }
  seq_.push_back(static_cast<char>(ch));
}

// Splits seq_ at the semicolons, with -1 for an empty field: "12;;5" gives 12, -1, 5, and an empty
// seq_ gives a single -1. Other characters are skipped, and fields beyond the array are dropped.
void AnsiInterpreter::ParseParams() {
  params_.fill(-1);
  param_count_ = 0;
  int value = -1;
  for (char c : seq_) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing int.
      value = std::min(9999, (value < 0 ? 0 : value * 10) + (c - '0'));
    } else if (c == ';') {
      if (param_count_ < params_.size()) params_[param_count_++] = value;
      value = -1;
    }
  }
  // The last field has no semicolon behind it, so it is stored here.
  if (param_count_ < params_.size()) params_[param_count_++] = value;
}

int AnsiInterpreter::Param(size_t i, int fallback) const {
  if (i >= param_count_ || params_[i] < 0) return fallback;
  return params_[i];
}

void AnsiInterpreter::Dispatch(uint8_t final_char) {
  // ESC [ M with nothing before it is the music marker: the tune follows.
  if (final_char == 'M' && seq_.empty()) {
    // Feed has already set kGround; this overrides it. The "M" stays as the first byte of the
    // tune.
    seq_ = "M";
    state_ = State::kMusic;
    return;
  }
  ParseParams();
  seq_.clear();
  // A missing count and a count of 0 both move by one.
  const int n = std::max(1, Param(0, 1));
  switch (final_char) {
    case 'A':
      MoveBy(0, -n);
      break;
    case 'B':
      MoveBy(0, n);
      break;
    case 'C':
      MoveBy(n, 0);
      break;
    case 'D':
      MoveBy(-n, 0);
      break;
    case 'H':
    case 'f':
      // The row comes first in the sequence: "5;10H" goes to column 10, row 5.
      MoveTo(Param(1, 1), Param(0, 1));
      break;
    case 'J':
      if (Param(0, 0) == 2) {
        screen_->ClearWindow();
      } else if (Param(0, 0) == 0) {
        // Erases from the cursor to the end of the window: the rest of this row, then the full
        // rows below. The cursor is put back, as erasing must not move it.
        const Window& w = screen_->window();
        const int x = screen_->cursor_x(), y = screen_->cursor_y();
        screen_->ClearToEol();
        for (int row = y + 1; row <= w.y2; ++row) {
          for (int col = w.x1; col <= w.x2; ++col) screen_->Put(col, row, ' ', screen_->attr());
        }
        screen_->GotoAbsolute(x, y);
      }
      break;
    case 'K':
      screen_->ClearToEol();
      break;
    case 'm':
      Sgr();
      break;
    case 's':
      // After a full line the cursor may stand one past the last column; the last column is saved
      // instead.
      saved_x_ = std::min(screen_->WhereX(), screen_->window().x2 - screen_->window().x1 + 1);
      saved_y_ = screen_->WhereY();
      break;
    case 'u':
      MoveTo(saved_x_, saved_y_);
      break;
    default:
      break;  // a sequence the console has no use for
  }
}

// Codes apply from left to right, and the attribute is set once at the end. "0;1;31" resets, turns
// bold on and picks ANSI red, 1, which becomes palette colour 4, plus 8 for bold: 12. Codes not
// listed change nothing.
void AnsiInterpreter::Sgr() {
  for (size_t i = 0; i < param_count_; ++i) {
    const int p = std::max(0, params_[i]);  // ESC [ m and empty fields are 0
    if (p == 0) {
      Reset();
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 22) {
      bold_ = false;
    } else if (p == 25) {
      blink_ = false;
    } else if (p >= 30 && p <= 37) {
      fg_ = p - 30;
    } else if (p == 39) {
      fg_ = 7;
    } else if (p >= 40 && p <= 47) {
      bg_ = p - 40;
    } else if (p == 49) {
      bg_ = 0;
    }
  }
  ApplyAttr();
}

void AnsiInterpreter::Reset() {
  bold_ = blink_ = false;
  fg_ = 7;
  bg_ = 0;
}

void AnsiInterpreter::ApplyAttr() {
  screen_->SetAttr(MakeAttr(kPcColour[fg_] + (bold_ ? 8 : 0), kPcColour[bg_], blink_));
}

// Coordinates count from 1 within the window. Anything outside is pulled to the nearest edge, so
// "999;999H" ends in the bottom right corner.
void AnsiInterpreter::MoveTo(int x, int y) {
  const Window& w = screen_->window();
  screen_->Goto(std::clamp(x, 1, w.x2 - w.x1 + 1), std::clamp(y, 1, w.y2 - w.y1 + 1));
}

void AnsiInterpreter::MoveBy(int dx, int dy) {
  const Window& w = screen_->window();
  // Just past the last column (a line filled to its end) counts as the last.
  const int x = std::min(screen_->WhereX(), w.x2 - w.x1 + 1);
  MoveTo(x + dx, screen_->WhereY() + dy);
}

// Writes at least one space, then goes on to the next stop at column 9, 17 and so on: eight spaces
// from column 1, one from column 8. Being written, they replace the text beneath.
void AnsiInterpreter::Tab() {
  do {
    screen_->WriteChar(' ');
  } while ((screen_->WhereX() - 1) % 8 != 0 && screen_->WhereX() <= 80);
}

}  // namespace kite::platform
