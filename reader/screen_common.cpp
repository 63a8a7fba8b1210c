/*
 * Holds the drawing and text helpers that the reader's screens have in common, working on the
 * ReaderTerm or the values passed in and keeping no state of their own.
 */
#include "reader/screen_common.h"

namespace kite::reader {

using platform::MakeAttr;

// The row's index is the bit number in the attribute word, so the order must not change.
const FlagRow kFlagRows[13] = {
    {"   CTRL-P Private     ", 'P' & 0x1F}, {"   CTRL-C Crash       ", 'C' & 0x1F},
    {"   CTRL-R Received    ", 'R' & 0x1F}, {"   CTRL-S Sent        ", 'S' & 0x1F},
    {"   CTRL-F FileAttach  ", 'F' & 0x1F}, {"   CTRL-I InTransit   ", 'I' & 0x1F},
    {"   CTRL-O Orphan      ", 'O' & 0x1F}, {"   CTRL-K KillSent    ", 'K' & 0x1F},
    {"   CTRL-L Local       ", 'L' & 0x1F}, {"   CTRL-D Hold        ", 'D' & 0x1F},
    {"   (unused)           ", 0},          {"   CTRL-Q Request     ", 'Q' & 0x1F},
    {"   ESC    Abort/Done  ", 0}};

void ToggleFlagForKey(uint8_t ch, uint16_t* attribute) {
  // CTRL-F is 6, found in row 4, so it flips bit 4 (0x10). The ESC row has no bit and is left out.
  for (int i = 0; i < 12; ++i) {
    if (kFlagRows[i].ctrl != 0 && ch == kFlagRows[i].ctrl) {
      *attribute ^= static_cast<uint16_t>(1u << i);
    }
  }
}

std::string NetNode(int16_t net, int16_t node) {
  return std::to_string(net) + "/" + std::to_string(node);
}

bool IsNetmail(const ReaderArea& a) { return a.tag == kNetmailTag; }

std::string StripCr(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

void StatusLine(ReaderTerm& term, std::string_view text) {
  // Clearing first removes the rest of a longer earlier text.
  term.ClearRow(term.rows(), kBarAttr);
  term.Put(1, term.rows(), text, kBarAttr);
}

void StatusLog(ReaderTerm& term, std::string_view text) {
  platform::ScreenBuffer& s = term.screen();
  s.SetAttr(MakeAttr(15));
  // The line break comes before the text, not after it, so a log that starts at the window's
  // corner has no blank first line.
  if (s.cursor_x() != s.window().x1 || s.cursor_y() != s.window().y1) s.Write("\r\n");
  s.Write(" ");
  s.WriteChar(254);
  s.Write(" ");
  s.SetAttr(MakeAttr(10));
  s.Write(text);
  term.Show();
}

}  // namespace kite::reader
