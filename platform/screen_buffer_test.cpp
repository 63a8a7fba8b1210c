/*
 * Exercises the text-mode screen through its public calls, a fresh ScreenBuffer in each test so
 * that no state passes between them. Text goes in through Write or Put and is read back with
 * RowText and At, which take absolute coordinates, while Goto, WhereX and WhereY count from the
 * window's corner. Expected values therefore often need shifting by the window's origin, and
 * RowText gives a string indexed from 0, so column 10 is position 9.
 */
#include "platform/screen_buffer.h"

#include <gtest/gtest.h>

namespace kite::platform {
namespace {

// Strips the right end only: leading spaces must stay, because they show the column where the text
// began.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ScreenBufferTest, StartsBlankWithWholeScreenWindow) {
  ScreenBuffer s(50);
  EXPECT_EQ(s.rows(), 50);
  EXPECT_EQ(s.window(), (Window{1, 1, 80, 50}));
  EXPECT_EQ(s.At(80, 50), (Cell{' ', 0x07}));
  EXPECT_EQ(ScreenBuffer(10).rows(), 25);
  EXPECT_EQ(ScreenBuffer(99).rows(), 60);
}

TEST(ScreenBufferTest, ControlCharacters) {
  ScreenBuffer s;
  s.SetAttr(MakeAttr(14, 1));
  // After abc the cursor is at column 4; BS takes it to 3, where X replaces c. CR and Z then
  // replace a and leave column 2, so line2 fills columns 2 to 6 of the next row and the cursor
  // ends at 7.
  s.Write("abc\bX\rZ\nline2\a");
  EXPECT_EQ(Trim(s.RowText(1)), "ZbX");
  EXPECT_EQ(Trim(s.RowText(2)), " line2");
  EXPECT_EQ(s.bell_count(), 1u);
  // Foreground 14 is 0x0E and background 1 shifted left by 4 is 0x10, together 0x1E.
  EXPECT_EQ(s.At(1, 1).attr, 0x1E);
  // LF keeps the column, like the PC's teletype output.
  EXPECT_EQ(s.WhereX(), 7);
  // BS stops at the window's left edge.
  s.Write("\r\b\b");
  EXPECT_EQ(s.WhereX(), 1);
}

TEST(ScreenBufferTest, WrapsAtWindowRightEdgeAndScrollsOnlyInsideWindow) {
  ScreenBuffer s;
  s.Put(1, 1, 'T', 7);        // above the window
  s.Put(30, 5, 'R', 7);       // right of the window
  s.SetWindow(10, 3, 19, 5);  // 10 wide, 3 high
  s.Write("0123456789ABCDEFGHIJ");
  EXPECT_EQ(s.RowText(3).substr(9, 10), "0123456789");
  EXPECT_EQ(s.RowText(4).substr(9, 10), "ABCDEFGHIJ");
  // A full line leaves the cursor pending, not yet on the next line.
  EXPECT_EQ(s.cursor_y(), 4);
  EXPECT_EQ(s.WhereX(), 11);
  // Row 4 is full with the wrap pending, so CR LF moves to row 5 without an extra line. The second
  // LF is at the window's bottom and scrolls: ABCDEFGHIJ moves up to row 3 and row3 to row 4.
  s.Write("\r\nrow3\r\nrow4");
  EXPECT_EQ(s.RowText(3).substr(9, 10), "ABCDEFGHIJ");
  EXPECT_EQ(s.RowText(4).substr(9, 10), "row3      ");
  EXPECT_EQ(s.RowText(5).substr(9, 10), "row4      ");
  EXPECT_EQ(s.At(1, 1).ch, 'T');
  EXPECT_EQ(s.At(30, 5).ch, 'R');
  EXPECT_EQ(s.At(9, 3).ch, ' ');
  EXPECT_EQ(s.WhereX(), 5);
  EXPECT_EQ(s.WhereY(), 3);
}

TEST(ScreenBufferTest, GotoIsWindowRelativeAndIgnoresOutside) {
  ScreenBuffer s;
  s.SetWindow(5, 5, 20, 10);
  s.Goto(2, 3);
  EXPECT_EQ(s.cursor_x(), 6);
  EXPECT_EQ(s.cursor_y(), 7);
  // Columns 5 to 20 make the window 16 wide, so 17 is the first position outside it.
  s.Goto(17, 1);  // beyond the window: ignored
  EXPECT_EQ(s.cursor_x(), 6);
  s.GotoAbsolute(90, 0);
  EXPECT_EQ(s.cursor_x(), 80);
  EXPECT_EQ(s.cursor_y(), 1);
  s.SetWindow(10, 10, 5, 5);  // invalid: ignored
  EXPECT_EQ(s.window(), (Window{5, 5, 20, 10}));
}

TEST(ScreenBufferTest, ClearWindowRowAndEol) {
  ScreenBuffer s;
  // The marks in columns 1 and 40 lie on either side of the window's right edge at 20, so a clear
  // that spills over it shows up.
  for (int y = 1; y <= 25; ++y) s.Put(1, y, 'x', 7), s.Put(40, y, 'x', 7);
  s.SetWindow(1, 2, 20, 3);
  s.SetAttr(0x70);
  s.ClearWindow();
  EXPECT_EQ(s.At(1, 2), (Cell{' ', 0x70}));
  EXPECT_EQ(s.At(40, 2).ch, 'x');
  EXPECT_EQ(s.At(1, 1).ch, 'x');
  s.ClearRow(1);
  EXPECT_EQ(s.At(40, 1).ch, ' ');
  s.Goto(1, 1);
  s.Write("abcdef");
  s.Goto(3, 1);
  s.ClearToEol();
  EXPECT_EQ(s.RowText(2).substr(0, 20), "ab" + std::string(18, ' '));
  EXPECT_EQ(s.At(40, 2).ch, 'x');
}

TEST(ScreenBufferTest, SaveRestoreBringsBackEverything) {
  ScreenBuffer s;
  s.Write("before");
  s.SetWindow(2, 2, 40, 10);
  s.Goto(3, 4);
  s.SetAttr(0x4F);
  ScreenBuffer::Snapshot snap = s.Save();
  uint64_t gen = s.generation();

  s.SetWindow(1, 1, 80, 25);
  s.SetAttr(7);
  s.ClearWindow();
  s.Write("after");
  s.Restore(snap);

  // The counter must keep growing across a restore; going back to an earlier value could hide the
  // repaint.
  EXPECT_GT(s.generation(), gen);
  EXPECT_EQ(Trim(s.RowText(1)), "before");
  EXPECT_EQ(s.window(), (Window{2, 2, 40, 10}));
  EXPECT_EQ(s.WhereX(), 3);
  EXPECT_EQ(s.WhereY(), 4);
  EXPECT_EQ(s.attr(), 0x4F);

  ScreenBuffer::Snapshot bad = snap;
  bad.cells.resize(10);
  s.Write("kept");
  s.Restore(bad);  // malformed: ignored
  bad = snap;
  bad.window.y2 = 26;
  s.Restore(bad);
  // The text began at window position 3,4, which in a window starting at 2,2 is absolute column 4,
  // row 5.
  EXPECT_EQ(s.RowText(5).substr(3, 4), "kept");
  EXPECT_EQ(s.window(), (Window{2, 2, 40, 10}));
}

TEST(ScreenBufferTest, GenerationMovesOnEveryChange) {
  ScreenBuffer s;
  uint64_t g = s.generation();
  s.Put(1, 1, 'a', 7);
  EXPECT_GT(s.generation(), g);
  g = s.generation();
  s.Put(0, 1, 'a', 7);  // off screen: nothing changes
  (void)s.At(1, 1);
  EXPECT_EQ(s.generation(), g);
}

}  // namespace
}  // namespace kite::platform
