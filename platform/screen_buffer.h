// The stand-in for PC text-mode video memory: 80 columns by 25..60 rows of
// (character, attribute) cells, a cursor, a current attribute and an output
// window like the PC's Window()/GotoXY(). Programs draw into it; a Console
// shows it (and maps CP437 to the terminal's characters).
//
// Coordinates are 1-based like the PC: x 1..80, y 1..rows. Window-relative
// calls (Goto, WhereX/WhereY, Write) count from the window's top-left corner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kite::platform {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // fg | bg << 4 | blink << 7
  bool operator==(const Cell&) const = default;
};

// PC text attribute from foreground 0..15, background 0..7 and blink.
constexpr uint8_t MakeAttr(int fg, int bg = 0, bool blink = false) {
  return static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}

struct Window {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;  // inclusive, absolute, 1-based
  bool operator==(const Window&) const = default;
};

class ScreenBuffer {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kMinRows = 25;
  static constexpr int kMaxRows = 60;

  // A full copy of what Restore needs to put the screen back as it was.
  struct Snapshot {
    int rows = kMinRows;
    std::vector<Cell> cells;         // rows * kColumns, row-major
    int cursor_x = 1, cursor_y = 1;  // absolute
    Window window;
    uint8_t attr = 0x07;
  };

  // `rows` is clamped to kMinRows..kMaxRows. Starts blank (spaces, attr 0x07),
  // cursor at 1,1, the window the whole screen.
  explicit ScreenBuffer(int rows = kMinRows);

  int rows() const { return rows_; }
  int columns() const { return kColumns; }

  // Output through the window at the cursor, in the current attribute.
  // CR: column 1 of the window. LF: next line (scrolls the window at its
  // bottom). BS: one column left, not past the window's left edge. BEL:
  // nothing is drawn; bell_count() goes up. Other bytes (CP437) are drawn.
  // A character in the window's last column leaves the cursor just past it
  // (WhereX() is the width + 1); the next character drawn wraps to the next
  // line first, so an 80-character line followed by CR LF takes one line, not two.
  void Write(std::string_view text);
  void WriteChar(uint8_t ch);

  // Sets one cell (absolute coordinates); outside the screen is ignored.
  void Put(int x, int y, uint8_t ch, uint8_t attr);
  // The cell at absolute x,y; outside the screen gives a blank cell.
  Cell At(int x, int y) const;

  // Fills the window with spaces in the current attribute, cursor to its top-left.
  void ClearWindow();
  // Clears from the cursor to the window's right edge (ClrEol).
  void ClearToEol();
  // Clears absolute row y across the whole screen width in the current attribute.
  void ClearRow(int y);
  // Scrolls the window's contents up one line, a blank line at its bottom.
  void ScrollUp();

  // Sets the window (absolute, 1-based, inclusive); an invalid one is ignored,
  // like the PC's. The cursor goes to the window's top-left.
  void SetWindow(int x1, int y1, int x2, int y2);
  const Window& window() const { return window_; }

  // Window-relative cursor move (GotoXY); positions outside the window are ignored.
  void Goto(int x, int y);
  // Absolute cursor move, clamped to the screen.
  void GotoAbsolute(int x, int y);
  int WhereX() const { return cursor_x_ - window_.x1 + 1; }  // window-relative
  int WhereY() const { return cursor_y_ - window_.y1 + 1; }
  int cursor_x() const { return cursor_x_; }  // absolute
  int cursor_y() const { return cursor_y_; }

  void SetAttr(uint8_t attr) { attr_ = attr; }
  uint8_t attr() const { return attr_; }

  Snapshot Save() const;
  // Puts back cells, cursor, window and attribute (and the row count). A
  // snapshot that does not describe a valid screen is ignored.
  void Restore(const Snapshot& snapshot);

  // The characters of absolute row y (all 80 columns, trailing spaces kept).
  std::string RowText(int y) const;

  // Bumped by every change; the console repaints when it differs from what it showed.
  uint64_t generation() const { return generation_; }
  // BEL characters written since construction (the console sounds them).
  uint64_t bell_count() const { return bell_count_; }

 private:
  Cell& CellAt(int x, int y) { return cells_[(y - 1) * kColumns + (x - 1)]; }
  const Cell& CellAt(int x, int y) const { return cells_[(y - 1) * kColumns + (x - 1)]; }
  void NewLine();
  void Touch() { ++generation_; }

  int rows_;
  std::vector<Cell> cells_;
  int cursor_x_ = 1, cursor_y_ = 1;
  Window window_;
  uint8_t attr_ = 0x07;
  uint64_t generation_ = 0;
  uint64_t bell_count_ = 0;
};

}  // namespace kite::platform
