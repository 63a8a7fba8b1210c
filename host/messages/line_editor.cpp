#include "host/messages/line_editor.h"

#include <algorithm>
#include <string>

#include "host/core/session.h"

namespace kite::host {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kDel = 127;

std::string LinePrompt(int number) {
  std::string prompt = number < 10 ? " " : "";
  return prompt + std::to_string(number) + ":";
}

// Caller text never carries control characters other than tab: a caller must
// not be able to type a control line (^A) or a terminal sequence (ESC) into a
// message that other callers' screens will show.
bool Typeable(uint8_t ch) { return ch == kTab || (ch >= 32 && ch != kDel); }

void Erase(SessionIo& io, size_t count) {
  std::string rub;
  for (size_t i = 0; i < count; ++i) rub += "\b \b";
  io.SendText(rub);
}

}  // namespace

std::string TimeLeftWarning(int minutes_left) {
  return "Warning: " + std::to_string(minutes_left) +
         (minutes_left == 1 ? " minute" : " minutes") +
         " left. Your message is saved when time runs out.";
}

bool IsEchoArea(const AreaEntry& area) { return area.kind == kAreaKindEcho; }

int EntryLineLimit(const AreaEntry& area) {
  const int max = static_cast<int>(msgbase::kMaxMessageLines);
  return IsEchoArea(area) ? max - kEchoTrailerLines : max;
}

// Line ends go out as plain CR LF, not through SendLine: a page pause in the
// middle of typing would swallow the caller's next key.
void EnterLines(SessionIo& io, int text_color, int line_limit, msgbase::MessageHeader& message) {
  const int max = static_cast<int>(msgbase::kMaxMessageLines);
  line_limit = std::clamp(line_limit, 1, max);
  int number = std::clamp<int>(message.line_count, 0, max) + 1;
  const int normal = io.default_color();

  auto finish = [&](int count) {
    message.line_count = static_cast<int16_t>(count);
    io.SendText("\r\n");
    io.SetColor(normal);
  };
  // Lines 1..limit are counted, the last one empty.
  auto stop_at_limit = [&]() {
    message.lines[line_limit - 1].clear();
    io.SetColor(normal);
    io.SendText(std::string(kLineLimitText) + "\r\n");
    finish(line_limit);
  };

  if (number >= line_limit) {
    io.SetColor(normal);
    io.SendText(std::string(kLineLimitText) + "\r\n");
    return;
  }

  auto start_line = [&](const std::string& carried) {
    message.lines[number - 1] = carried;
    io.SetColor(normal);
    io.SendText(LinePrompt(number));
    io.SetColor(text_color);
    if (!carried.empty()) io.SendText(carried);
  };

  start_line({});
  ScopedTimeWarning warning(io, [&](int left) {
    io.SetColor(normal);
    io.SendText("\r\n" + TimeLeftWarning(left) + "\r\n");
    start_line(std::string(message.lines[number - 1]));
  });
  for (;;) {
    std::string& line = message.lines[number - 1];
    // Cursor keys arrive decoded as control codes and are ignored below.
    uint8_t key = 0;
    try {
      key = io.ReadKey();
    } catch (const SessionEnded&) {
      // The call ends here: the lines typed so far are the message's text.
      message.line_count = static_cast<int16_t>(line.empty() ? number - 1 : number);
      throw;
    }
    // Many terminals send DEL for the backspace key.
    if (key == kBackspace || key == kDel) {
      if (!line.empty()) {
        Erase(io, 1);
        line.pop_back();
      }
      continue;
    }
    if (key == kReturn) {
      if (line.empty()) {
        finish(number - 1);
        return;
      }
      line.push_back('\r');
      io.SendText("\r\n");
      if (number + 1 >= line_limit) {
        stop_at_limit();
        return;
      }
      ++number;
      start_line({});
      continue;
    }
    if (!Typeable(key)) continue;
    line.push_back(static_cast<char>(key));
    io.SendText(std::string(1, static_cast<char>(key)));
    if (static_cast<int>(line.size()) <= kLineWrapWidth) continue;

    if (number + 1 >= line_limit) {
      // No line is left to carry the last word to: it stays where it was typed.
      io.SendText("\r\n");
      stop_at_limit();
      return;
    }
    std::string carried;
    const size_t space = line.rfind(' ');
    if (space != std::string::npos && static_cast<int>(space) + 1 > kLineWrapWordColumn) {
      carried = line.substr(space + 1);
      Erase(io, carried.size());
      line.resize(space);
    }
    io.SendText("\r\n");
    ++number;
    start_line(carried);
  }
}

void EnterLines(Session& session, msgbase::MessageHeader& message) {
  EnterLines(session.io(), session.config().message_text_color, EntryLineLimit(session.area),
             message);
}

}  // namespace kite::host
