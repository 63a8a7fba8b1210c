/*
 * Keeps a text screen in memory as a grid of character and attribute cells, with a cursor, a
 * current attribute and a window. Written text goes through WriteChar, which moves the cursor and
 * scrolls inside the window. The cursor is stored in absolute, 1-based screen coordinates, and
 * changes end in Touch().
 */
#include "platform/screen_buffer.h"

#include <algorithm>

namespace kite::platform {

ScreenBuffer::ScreenBuffer(int rows)
    : rows_(std::clamp(rows, kMinRows, kMaxRows)), cells_(static_cast<size_t>(rows_) * kColumns) {
  window_ = Window{1, 1, kColumns, rows_};
}

void ScreenBuffer::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void ScreenBuffer::WriteChar(uint8_t ch) {
  switch (ch) {
    case '\r':
      // Returns to the window's left edge; a line feed, by contrast, keeps the column.
      cursor_x_ = window_.x1;
      break;
    case '\n':
      NewLine();
      break;
    case '\b':
      if (cursor_x_ > window_.x1) --cursor_x_;
      break;
    case 7:
      ++bell_count_;
      break;
    default:
      // A cursor left at the right edge by the previous character wraps only
      // now, so that a full last line does not scroll before it is needed.
      if (cursor_x_ > window_.x2) {
        cursor_x_ = window_.x1;
        NewLine();
      }
      CellAt(cursor_x_, cursor_y_) = Cell{ch, attr_};
      // May leave the cursor one column past the window, which is the pending wrap tested above.
      ++cursor_x_;
      break;
  }
  Touch();
}

void ScreenBuffer::NewLine() {
  // GotoAbsolute can put the cursor below the window; a new line there scrolls the window and
  // leaves the cursor where it is.
  if (cursor_y_ < window_.y2) {
    ++cursor_y_;
  } else {
    ScrollUp();
  }
}

void ScreenBuffer::ScrollUp() {
  // Goes from the top down so that each row is copied before it is overwritten. Cells outside the
  // window stay put.
  for (int y = window_.y1; y < window_.y2; ++y) {
    for (int x = window_.x1; x <= window_.x2; ++x) CellAt(x, y) = CellAt(x, y + 1);
  }
  for (int x = window_.x1; x <= window_.x2; ++x) CellAt(x, window_.y2) = Cell{' ', attr_};
  Touch();
}

// Takes screen coordinates and its own attribute, and leaves the window, cursor and current
// attribute alone.
void ScreenBuffer::Put(int x, int y, uint8_t ch, uint8_t attr) {
  if (x < 1 || x > kColumns || y < 1 || y > rows_) return;
  CellAt(x, y) = Cell{ch, attr};
  Touch();
}

Cell ScreenBuffer::At(int x, int y) const {
  if (x < 1 || x > kColumns || y < 1 || y > rows_) return Cell{};
  return cells_[(y - 1) * kColumns + (x - 1)];
}

void ScreenBuffer::ClearWindow() {
  for (int y = window_.y1; y <= window_.y2; ++y) {
    for (int x = window_.x1; x <= window_.x2; ++x) CellAt(x, y) = Cell{' ', attr_};
  }
  cursor_x_ = window_.x1;
  cursor_y_ = window_.y1;
  Touch();
}

void ScreenBuffer::ClearToEol() {
  // With a wrap pending the cursor is already past x2, so nothing is cleared.
  for (int x = cursor_x_; x <= window_.x2; ++x) CellAt(x, cursor_y_) = Cell{' ', attr_};
  Touch();
}

// Clears the full screen width whatever the window is, without moving the cursor.
void ScreenBuffer::ClearRow(int y) {
  if (y < 1 || y > rows_) return;
  for (int x = 1; x <= kColumns; ++x) CellAt(x, y) = Cell{' ', attr_};
  Touch();
}

void ScreenBuffer::SetWindow(int x1, int y1, int x2, int y2) {
  // A bad rectangle changes nothing; a good one also sends the cursor to its top left corner.
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > rows_ || x1 > x2 || y1 > y2) return;
  window_ = Window{x1, y1, x2, y2};
  cursor_x_ = x1;
  cursor_y_ = y1;
  Touch();
}

void ScreenBuffer::Goto(int x, int y) {
  // Coordinates are relative to the window: with x1 at 10, column 3 is screen column 12. A target
  // outside the window is ignored.
  int ax = window_.x1 + x - 1;
  int ay = window_.y1 + y - 1;
  if (x < 1 || y < 1 || ax > window_.x2 || ay > window_.y2) return;
  cursor_x_ = ax;
  cursor_y_ = ay;
  Touch();
}

void ScreenBuffer::GotoAbsolute(int x, int y) {
  cursor_x_ = std::clamp(x, 1, kColumns);
  cursor_y_ = std::clamp(y, 1, rows_);
  Touch();
}

ScreenBuffer::Snapshot ScreenBuffer::Save() const {
  return Snapshot{rows_, cells_, cursor_x_, cursor_y_, window_, attr_};
}

void ScreenBuffer::Restore(const Snapshot& snapshot) {
  // A snapshot that does not hold its own row count of cells is not ours.
  const Window& w = snapshot.window;
  // Everything is checked before the first assignment, so a refused snapshot leaves the screen as
  // it was.
  if (snapshot.rows < kMinRows || snapshot.rows > kMaxRows ||
      snapshot.cells.size() != static_cast<size_t>(snapshot.rows) * kColumns || w.x1 < 1 ||
      w.y1 < 1 || w.x2 > kColumns || w.y2 > snapshot.rows || w.x1 > w.x2 || w.y1 > w.y2) {
    return;
  }
  rows_ = snapshot.rows;
  cells_ = snapshot.cells;
  window_ = snapshot.window;
  cursor_x_ = std::clamp(snapshot.cursor_x, 1, kColumns);
  // Clamps against the restored row count, so rows_ has to be set first.
  cursor_y_ = std::clamp(snapshot.cursor_y, 1, rows_);
  attr_ = snapshot.attr;
  Touch();
}

// A valid row gives exactly kColumns raw bytes, trailing blanks included; any other row gives an
// empty string.
std::string ScreenBuffer::RowText(int y) const {
  std::string s;
  if (y < 1 || y > rows_) return s;
  s.reserve(kColumns);
  for (int x = 1; x <= kColumns; ++x) s.push_back(static_cast<char>(CellAt(x, y).ch));
  return s;
}

}  // namespace kite::platform
