/*
 * Draws the reader's text into a screen buffer and turns console input into keys and typed fields.
 * Drawing changes only the buffer until Show passes it to the console, which ReadKey does before
 * it waits. Input and Ask take their keys through ReadKey, so function-key texts type into fields
 * as if entered by hand.
 */
#include "reader/reader_term.h"

#include <cerrno>

#include "msgbase/text/body_text.h"
#include "msgbase/util/fatal.h"
#include "platform/clock.h"
#include "platform/input_waiter.h"

namespace kite::reader {

std::string Printable(std::string_view text) { return msgbase::HarmlessText(text, false); }

// Rounds down to a supported layout: 60 rows give 50, 45 give 43, and anything below 43 gives 25,
// even a terminal with fewer rows.
int LayoutRows(int rows) {
  if (rows >= 50) return 50;
  if (rows >= 43) return 43;
  return 25;
}

ReaderTerm::ReaderTerm(platform::Platform& platform, int rows)
    : platform_(platform), screen_(rows) {}

void ReaderTerm::Put(int x, int y, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && x + static_cast<int>(i) <= 80; ++i) {
    screen_.Put(x + static_cast<int>(i), y, static_cast<uint8_t>(text[i]), attr);
  }
  // The cursor is held at column 80: five characters at column 78 fill 78 to 80 and leave it
  // there, not at 83.
  screen_.GotoAbsolute(std::min(80, x + static_cast<int>(text.size())), y);
}

void ReaderTerm::ClearRow(int y, uint8_t attr) {
  for (int x = 1; x <= 80; ++x) screen_.Put(x, y, ' ', attr);
}

void ReaderTerm::ClearRows(int from, int to, uint8_t attr) {
  for (int y = from; y <= to; ++y) ClearRow(y, attr);
}

void ReaderTerm::Show() {
  if (platform_.console) platform_.console->Show(screen_);
}

namespace {

[[noreturn]] void ConsoleGone() {
  throw msgbase::FatalIo{ENXIO, std::string(kConsoleGoneContext)};
}

}  // namespace

// Keys left over from a function-key text are handed out first, without a redraw or a look at the
// console.
platform::Key ReaderTerm::ReadKey() {
  if (!pending_.empty()) {
    platform::Key k = pending_.front();
    pending_.pop_front();
    return k;
  }
  Show();
  platform::Console* console = platform_.console;
  for (;;) {
    if (!console || !console->present()) ConsoleGone();
    if (allow_resize_ && row_source_) {
      int rows = row_source_();
      if (rows > 0 && LayoutRows(rows) != screen_.rows()) {
        // The new buffer replaces the old contents, so the caller must redraw everything when it
        // gets kResizeKey.
        screen_ = platform::ScreenBuffer(LayoutRows(rows));
        return kResizeKey;
      }
    }
    if (std::optional<platform::Key> k = console->ReadKey()) {
      auto macro = k->extended() ? function_keys_.find(k->scan) : function_keys_.end();
      // Only extended keys are looked up, and a key with an empty text is returned as itself.
      if (macro == function_keys_.end() || macro->second.empty()) return *k;
      // The characters are queued as plain keys with scan code 0 and are not looked up again, so a
      // text cannot expand another one.
      for (char c : macro->second) pending_.push_back({static_cast<uint8_t>(c), 0});
      platform::Key first = pending_.front();
      pending_.pop_front();
      return first;
    }
    // Without a waiter or a clock the loop could not sleep, so this ends like a lost console.
    if (!platform_.waiter || !platform_.clock) ConsoleGone();
    platform::WaitSet set;
    set.console = console;
    // A size change shows no key: look at the size again every second.
    platform_.waiter->WaitAny(set, platform_.clock->MonotonicMs() + (row_source_ ? 1000 : 60000));
  }
}

std::optional<std::string> ReaderTerm::Input(size_t max, uint8_t attr, bool secret) {
  std::string text;
  const int x0 = screen_.cursor_x(), y = screen_.cursor_y();
  for (;;) {
    screen_.GotoAbsolute(x0 + static_cast<int>(text.size()), y);
    platform::Key k = ReadKey();
    // Backspace, ENTER and ESC are left out because the field handles them below.
    const bool special = k.extended() || (k.ch < 32 && k.ch != 8 && k.ch != 13 && k.ch != 27);
    if (special) {
      if (key_hook_) {
        // The hook may draw over the screen; the saved copy brings the field back before typing
        // goes on.
        auto snap = screen_.Save();
        key_hook_(k);
        screen_.Restore(snap);
      }
      continue;
    }
    if (k.ch == 13) return text;
    if (k.ch == 27) return std::nullopt;
    if (k.ch == 8 || k.ch == 127) {
      if (!text.empty()) {
        text.pop_back();
        Put(x0 + static_cast<int>(text.size()), y, " ", attr);
      }
      continue;
    }
    // A full field ignores further characters but still takes backspace, ENTER and ESC.
    if (text.size() >= max) continue;
    Put(x0 + static_cast<int>(text.size()), y, secret ? "*" : std::string(1, k.ch), attr);
    text.push_back(static_cast<char>(k.ch));
  }
}

std::optional<std::string> ReaderTerm::Ask(int x, int y, std::string_view prompt, size_t max,
                                           uint8_t prompt_attr, uint8_t attr, bool secret) {
  Put(x, y, prompt, prompt_attr);
  return Input(max, attr, secret);
}

void ReaderTerm::Box(int x1, int y1, int x2, int y2, uint8_t attr) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      uint8_t ch = ' ';
      bool top = y == y1, bottom = y == y2, left = x == x1, right = x == x2;
      // Corners are tested before edges because a corner cell also lies on two edges.
      if ((top || bottom) && (left || right)) {
        ch = top ? (left ? 218 : 191) : (left ? 192 : 217);
      } else if (top || bottom) {
        ch = 196;
      } else if (left || right) {
        ch = 179;
      }
      screen_.Put(x, y, ch, attr);
    }
  }
}

}  // namespace kite::reader
