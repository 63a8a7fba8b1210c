/*
 * Checks that a saved screen returns after it was cleared and written over.
 */
#include "msgbase/util/screen.h"

#include <gtest/gtest.h>

namespace kite::msgbase {
namespace {

TEST(ScreenSaveTest, RestoreBringsBackCellsAndCursor) {
  platform::ScreenBuffer screen;
  screen.Write("menu line\r\n> ");
  SavedScreen saved = SaveScreen(screen);
  screen.ClearWindow();
  screen.Write("door output");
  RestoreScreen(screen, saved);
  EXPECT_EQ(screen.RowText(1).substr(0, 9), "menu line");
  // Positions count from 1: the two characters of "> " leave the cursor in column 3 of row 2.
  EXPECT_EQ(screen.cursor_x(), 3);
  EXPECT_EQ(screen.cursor_y(), 2);
}

}  // namespace
}  // namespace kite::msgbase
