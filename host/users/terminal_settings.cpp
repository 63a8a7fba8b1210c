#include "host/users/terminal_settings.h"

#include "host/core/session.h"
#include "msgbase/records/user_record.h"

namespace kite::host {

namespace {
// What the terminal said at connect, kept for a caller who goes back to Auto.
struct TerminalState {
  LineCharset detected = LineCharset::kCp437;
};
}  // namespace

void DetectTerminal(Session& s) {
  SessionIo& io = s.io();
  if (io.local()) return;
  s.State<TerminalState>().detected = io.DetectLineCharset();
  // The last row of the caller's screen is the <More> prompt's.
  const int rows = io.TerminalRows();
  if (rows > 0) io.SetPageLength(rows - 1);
}

void ApplyTerminalSetting(Session& s) {
  SessionIo& io = s.io();
  if (io.local()) return;
  // A window size that came after the first screen counts from now on.
  const int rows = io.TerminalRows();
  if (rows > 0) io.SetPageLength(rows - 1);
  switch (s.user.terminal_charset) {
    case msgbase::kTerminalCp437:
      io.SetLineCharset(LineCharset::kCp437);
      break;
    case msgbase::kTerminalUtf8:
      io.SetLineCharset(LineCharset::kUtf8);
      break;
    default:
      io.SetLineCharset(s.State<TerminalState>().detected);
      break;
  }
}

std::string_view TerminalCharsetName(uint8_t setting) {
  switch (setting) {
    case msgbase::kTerminalCp437:
      return "CP437";
    case msgbase::kTerminalUtf8:
      return "UTF-8";
    default:
      return "Auto";
  }
}

uint8_t NextTerminalCharset(uint8_t setting) {
  switch (setting) {
    case msgbase::kTerminalCp437:
      return msgbase::kTerminalUtf8;
    case msgbase::kTerminalUtf8:
      return msgbase::kTerminalAuto;
    default:
      return msgbase::kTerminalCp437;
  }
}

}  // namespace kite::host
