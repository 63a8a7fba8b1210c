/*
 * Draws the tosser's status panel into an 80 by 25 character buffer and copies that buffer to the
 * console when there is one. BeginPacket paints the fixed panel and then narrows the window to
 * rows 10 to 25, so that later Line calls scroll below it. Slots paints its column by position,
 * outside that window, and EndPacket widens the window again. The shown_ flag pairs Resume with
 * Suspend, so the terminal changes hands once per stretch of drawing.
 */
#include "util/toss_panel.h"

#include <cstdio>

namespace kite::util {
namespace {

constexpr uint8_t kVertical = 179;    // CP437 single vertical line
constexpr uint8_t kHorizontal = 196;  // single horizontal line
constexpr uint8_t kTeeUp = 193;       // bottom tee

std::string YesNo(bool b) { return b ? "Yes" : "No"; }

// Both separators count, so "C:\IN\0000ABCD.PKT" and "IN/0000ABCD.PKT" both give "0000ABCD.PKT"; a
// path without one is returned whole.
std::string BaseName(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

PanelTossDisplay::PanelTossDisplay(platform::Console* console) : console_(console), screen_(25) {}

// Columns and rows count from 1. Text past column 80 is dropped, not wrapped: from x = 74 seven
// characters fit.
void PanelTossDisplay::Text(int x, int y, std::string_view s) {
  for (size_t i = 0; i < s.size() && x + static_cast<int>(i) <= 80; ++i)
    screen_.Put(x + static_cast<int>(i), y, static_cast<uint8_t>(s[i]), 0x07);
}

PanelTossDisplay::~PanelTossDisplay() { Flush(); }

void PanelTossDisplay::Show() {
  if (!console_) return;
  if (!shown_) {
    console_->Resume();
    shown_ = true;
  }
  console_->Show(screen_);
}

// Clearing shown_ makes the next Show take the terminal back, and makes a second Flush, such as
// the destructor's, do nothing.
void PanelTossDisplay::Flush() {
  if (console_ && shown_) console_->Suspend();
  shown_ = false;
}

void PanelTossDisplay::BeginPacket(std::string_view path, const PacketHeader& h,
                                   const ImportOptions& o) {
  screen_.SetWindow(1, 1, 80, 25);
  screen_.ClearWindow();
  for (int y = 1; y <= 8; ++y) {
    screen_.Put(22, y, kVertical, 0x07);
    screen_.Put(58, y, kVertical, 0x07);
  }
  for (int x = 1; x <= 79; ++x) screen_.Put(x, 9, kHorizontal, 0x07);
  screen_.Put(22, 9, kTeeUp, 0x07);
  screen_.Put(58, 9, kTeeUp, 0x07);
  Text(1, 3, " Kill nulls: " + YesNo(o.kill_nulls));
  Text(1, 4, "Secure mode: " + YesNo(o.secure));
  Text(1, 5, "Check dupes: " + YesNo(o.check_dupes));
  Text(1, 6, "Check areas: No");
  Text(1, 7, " Check EIDs: No");
  Text(1, 8, "    Logfile: " + o.log_name);
  Text(23, 1, "          VXUTIL IMPORT");
  for (int x = 23; x <= 57; ++x) screen_.Put(x, 2, kHorizontal, 0x07);
  Text(23, 3, "   Packet Name: " + BaseName(path));
  Text(23, 4, "        Origin: " + std::to_string(h.orig_net) + "/" + std::to_string(h.orig_node));
  Text(23, 5, "   Destination: " + std::to_string(h.dest_net) + "/" + std::to_string(h.dest_node));
  Text(23, 6,
       // The packet counts months from 0; the sysop reads them from 1.
       "          Date: " + std::to_string(h.month + 1) + "/" + std::to_string(h.day) + "/" +
           std::to_string(h.year));
  Text(23, 7,
       "          Time: " + std::to_string(h.hour) + ":" + std::to_string(h.minute) + ":" +
           std::to_string(h.second));
  Text(23, 8, "  Maximum Baud: " + std::to_string(h.baud));
  // The window must shrink before the first Line, or scrolling would carry the panel away.
  screen_.SetWindow(1, 10, 80, 25);
  Line("Tossing Packet: " + std::string(path));
}

// Changes the buffer alone; the rows reach the console with the next Show. With ten slots first is
// 2, so rows #1 to #8 show indexes 2 to 9.
void PanelTossDisplay::Slots(const std::vector<DupeTable::SlotView>& slots) {
  // The eight most recently used slots.
  size_t first = slots.size() > 8 ? slots.size() - 8 : 0;
  for (int i = 0; i < 8; ++i) {
    for (int x = 59; x <= 80; ++x) screen_.Put(x, i + 1, ' ', 0x07);
    std::string row = "#" + std::to_string(i + 1) + ": ";
    std::string key, count;
    if (first + i < slots.size()) {
      key = slots[first + i].key;
      count = "(" + std::to_string(slots[first + i].count) + ")  ";
    }
    // Pads short keys and cuts long ones, so a key fills columns 64 to 71 and stays clear of the
    // count at 74.
    key.resize(8, ' ');
    Text(59, i + 1, row);
    Text(64, i + 1, key);
    Text(74, i + 1, count);
  }
}

void PanelTossDisplay::Line(std::string_view text) {
  screen_.Write(text);
  screen_.Write("\r\n");
  Show();
}

void PanelTossDisplay::EndPacket() {
  screen_.SetWindow(1, 1, 80, 25);
  Show();
}

std::unique_ptr<TossDisplay> MakePanelTossDisplay(platform::Console& console) {
  return std::make_unique<PanelTossDisplay>(&console);
}

}  // namespace kite::util
