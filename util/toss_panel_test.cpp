/*
 * Checks what the two toss displays produce for a made-up packet header, without a terminal or a
 * toss. The panel gets a null console, so its drawing stays in the screen buffer, which the test
 * reads back by row and column; the plain display writes to a string stream.
 */
#include "util/toss_panel.h"

#include <gtest/gtest.h>

#include <sstream>

#include "util/toss.h"

namespace kite::util {
namespace {

// Both columns are 1-based and included: columns 23 to 45 become substr(22, 23).
std::string Cols(const platform::ScreenBuffer& s, int y, int x1, int x2) {
  return s.RowText(y).substr(x1 - 1, x2 - x1 + 1);
}

TEST(TossPanelTest, DrawsPacketOptionsSlotsAndScrollsMessages) {
  PanelTossDisplay panel(nullptr);
  PacketHeader h;
  h.orig_net = 100;
  h.orig_node = 5;
  h.dest_net = 100;
  h.dest_node = 9;
  h.month = 11;
  h.day = 22;
  h.year = 2026;
  h.hour = 1;
  h.minute = 2;
  h.second = 3;
  h.baud = 9600;
  ImportOptions o;
  o.secure = true;
  o.check_dupes = false;
  o.log_name = "TOSS.LOG";
  panel.BeginPacket("C:\\IN\\0000ABCD.PKT", h, o);
  panel.Slots({{"GENERAL", 12}, {"A.VERY.LONG.KEY", 3}});
  // BeginPacket has already written one line, so 21 lines go through a 16-row window. The last
  // line break leaves row 25 blank, and "Packet: 6" to "Packet: 20" remain in rows 10 to 24.
  for (int i = 1; i <= 20; ++i) panel.Line("Packet: " + std::to_string(i));
  const auto& s = panel.screen();
  EXPECT_EQ(Cols(s, 3, 1, 16), " Kill nulls: No ");
  EXPECT_EQ(Cols(s, 4, 1, 16), "Secure mode: Yes");
  EXPECT_EQ(Cols(s, 5, 1, 15), "Check dupes: No");
  EXPECT_EQ(Cols(s, 8, 1, 21), "    Logfile: TOSS.LOG");
  EXPECT_EQ(Cols(s, 1, 23, 45), "          VXUTIL IMPORT");
  EXPECT_EQ(Cols(s, 3, 23, 50), "   Packet Name: 0000ABCD.PKT");
  EXPECT_EQ(Cols(s, 4, 23, 43), "        Origin: 100/5");
  EXPECT_EQ(Cols(s, 6, 23, 48), "          Date: 12/22/2026");  // stored 11: December
  EXPECT_EQ(Cols(s, 7, 23, 43), "          Time: 1:2:3");
  EXPECT_EQ(Cols(s, 8, 23, 42), "  Maximum Baud: 9600");
  EXPECT_EQ(s.At(22, 5).ch, 179);
  EXPECT_EQ(s.At(58, 5).ch, 179);
  EXPECT_EQ(s.At(22, 9).ch, 193);
  EXPECT_EQ(s.At(10, 9).ch, 196);
  // Column 58 is the panel's vertical line, 179 or 0xB3, so this also shows that clearing a slot
  // row starts to the right of it.
  EXPECT_EQ(Cols(s, 1, 58, 79), "\xb3#1:  GENERAL   (12)  ");
  EXPECT_EQ(Cols(s, 2, 59, 77), "#2:  A.VERY.L  (3) ");  // keys cut to 8
  EXPECT_EQ(Cols(s, 3, 59, 62), "#3: ");
  // Rows 10 to 25 scroll; the cursor waits on a fresh line at the bottom.
  EXPECT_EQ(Cols(s, 24, 1, 10), "Packet: 20");
  EXPECT_EQ(Cols(s, 10, 1, 10), "Packet: 6 ");
  EXPECT_EQ(Cols(s, 25, 1, 10), "          ");
  EXPECT_EQ(Cols(s, 3, 23, 38), "   Packet Name: ");  // the panel stays put
}

TEST(TossPanelTest, ThePlainDisplayShowsTheCalendarMonth) {
  std::ostringstream out;
  PlainTossDisplay plain(out);
  PacketHeader h;
  h.month = 0;  // January on the wire
  h.day = 5;
  h.year = 2027;
  plain.BeginPacket("IN/0000ABCD.PKT", h, ImportOptions{});
  EXPECT_NE(out.str().find("  Date: 1/5/2027  "), std::string::npos) << out.str();
}

}  // namespace
}  // namespace kite::util
