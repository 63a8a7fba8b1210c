// The message list of the current area (ALT-M, management mode).
#include <string>
#include <vector>

#include "reader/list_picker.h"
#include "reader/screen_common.h"
#include "reader/vxreader.h"

namespace kite::reader {

// The columns match the headings in Management: 3, 15, 15 and 32 characters with two blanks
// between them make 71, and three flags of 3 bring the line to 80. The stars fall in columns 74,
// 77 and 80, under P, R and F.
std::string ManagementLine(int n, const msgbase::MessageHeader& h) {
  std::string s = RightAligned(std::to_string(n), 3) + "  " + Fit(Printable(h.from), 15) + "  " +
                  Fit(Printable(h.to), 15) + "  " + Fit(Printable(h.subject), 32);
  for (uint16_t bit :
       {msgbase::attr::kPrivate, msgbase::attr::kReceived, msgbase::attr::kFileAttached}) {
    s += (h.attribute & bit) ? "  *" : "   ";
  }
  return Fit(s, 80);
}

void Reader::Management() {
  auto snap = term_.screen().Save();
  term_.ClearRows(4, term_.rows() - 1);
  term_.Put(30, 4 + 9, "Standby, scanning...", kNormal);
  term_.Show();
  const ReaderArea& a = config_.areas[area_];
  base_.SetAreaFormat(Format(a));
  std::vector<std::string> lines;
  // Each number gets a line, readable or not, so that line index n - 1 stands for message n.
  // Skipping one would make the pick below open the wrong message.
  for (int n = 1; n <= highest_; ++n) {
    msgbase::MessageHeader h;
    Status read = base_.ReadMessageHeader(a.tag, Dir(a), n, &h);
    // A header that cannot be read is no deleted message: the line says why.
    lines.push_back(read.ok() ? ManagementLine(n, h)
                              : Fit(RightAligned(std::to_string(n), 3) +
                                        "  Cannot read: " + Printable(read.ToString()),
                                    80));
  }
  int pick = PickFromList(
      term_,
      {"Num  From             To               Subject                           P  R  F",
       "---  ---------------  ---------------  --------------------------------  -  -  -",
       "Use Up/Down arrows to move bar, ENTER to select, or ESC to exit", kLabel},
      lines, number_ - 1);
  term_.screen().Restore(snap);
  // ESC and an empty area both give -1 and leave the current message as it is.
  if (pick >= 0) {
    number_ = pick + 1;
    stale_ = true;
  }
}

}  // namespace kite::reader
