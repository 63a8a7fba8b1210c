// The full-screen message editor shared by the board and the sysop's reader.
//
// The editor works on the text lines of a message held in memory and draws
// through an EditorFrame. The board's frame sends to a remote caller through
// the session output; the reader's frame draws into its ScreenBuffer. The
// frames differ only in geometry, in the chrome around the text window, in
// which keys leave the editor, and in how help is shown; every editing
// operation is the same.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/text/body_text.h"
#include "platform/console.h"

namespace kite::ui {

inline constexpr int kEditorMaxLines = 100;
// Lines are kept at this many characters or fewer while typing; longer lines
// (quotes) are left as they are.
inline constexpr int kEditorLineWidth = 72;

// What a frame key does besides editing.
enum class FrameAction {
  kNone,    // not a frame key: the editor handles it
  kLeave,   // leave the editor (the board: its edit menu decides)
  kSave,    // leave, the message is to be saved
  kAbort,   // leave, the message is to be thrown away
  kHelp,    // show the frame's help, then redraw
  kIgnore,  // swallow the key
};

enum class EditOutcome { kLeft, kSaved, kAborted };

struct EditorGeometry {
  int first_row = 7;      // screen row of the first window row
  int window_rows = 15;   // rows of the text window
  int scroll_step = 12;   // lines moved by a page or a scroll
  int centre = 7;         // a recentred window puts the current line this far below top
  int cache_width = 72;   // characters of a line that are shown
  int column_offset = 4;  // text column c is shown on screen column c + offset
  uint8_t text_colour = 7;
  bool hard_line_ends = false;  // on leaving, every line gets a closing CR
};

// Where and how the editor draws and reads. Rows and columns are 1-based screen
// positions; colours are PC colours 0..15.
class EditorFrame {
 public:
  virtual ~EditorFrame() = default;

  virtual EditorGeometry Geometry() const = 0;

  virtual void ClearScreen() = 0;
  // Writes `text` starting at row/col in `colour`; the cursor ends after it.
  virtual void PutText(int row, int col, std::string_view text, uint8_t colour) = 0;
  // Clears from row/col to the end of the row.
  virtual void ClearToEol(int row, int col) = 0;
  // A frame talking to a slow line may turn small moves into cheaper output.
  virtual void MoveCursor(int row, int col) = 0;
  // Blocks until a key arrives (the frame may end the session by throwing).
  // A frame reading a terminal's bytes decodes them with the one key decoder
  // (platform/terminal_keys.h): cursor and editing keys come as extended keys.
  virtual platform::Key ReadKey() = 0;
  virtual void Bell() = 0;

  // Draws everything around the text window after a clear (header, mode box or
  // status line, separator row).
  virtual void DrawChrome(bool insert_mode) = 0;
  // Redraws only the insert/overtype indication.
  virtual void ShowMode(bool insert_mode) = 0;
  // Shows the help text and waits for a key; the editor redraws afterwards.
  virtual void ShowHelp() = 0;
  // Decides what a key means to the frame before the editor sees it.
  virtual FrameAction Classify(const platform::Key& key) = 0;
  // Called once when the editor is left (the board parks the cursor on row 23).
  virtual void Finish() = 0;
};

// The editing commands; keys are mapped onto these.
enum class EditCommand {
  kNone,
  kUp,
  kDown,
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kRecentre,
  kToggleInsert,
  kDeleteChar,
  kBackspace,
  kDeleteWord,
  kDeleteLine,
  kJoin,
  kSplit,
  kEnter,
  kTab,
  kReformat,
  kHelp,
  kLeave,
  kType,
};

// The command for a key: WordStar control keys and the PC extended keys. A
// plain Escape is kLeave.
EditCommand CommandForKey(const platform::Key& key);

// True when the line is a quotation: at least two characters and its first ">"
// within the first four.
bool IsQuoteLine(std::string_view line);

// The editor's state and operations. Lines are numbered 1..100, columns 1..73.
class VisualEditor {
 public:
  // `lines` is the message text (at most 100 used; a trailing CR on a line is a
  // hard line end and is not part of the text being edited). Its control lines
  // (kludges, SEEN-BY, see msgbase::TakeControlLines) are not shown or edited;
  // Result() gives them back unchanged.
  VisualEditor(EditorFrame& frame, const std::vector<std::string>& lines, bool insert_mode);

  // The whole session: draw, key loop until a leaving key, Finish().
  EditOutcome Run();

  // One command (the key loop's body), for tests and for frames that drive it.
  void Execute(EditCommand command, uint8_t ch = 0);
  void FullRedraw();

  // The text as it stands: lines 1..bottom (a final quote gets two more lines,
  // capped at 100), each with a CR when the geometry asks for hard line ends,
  // with the held control lines around it as msgbase::WithControlLines puts them.
  std::vector<std::string> Result() const;
  // The same without the held control lines: what the window holds.
  std::vector<std::string> EditedLines() const;

  int line() const { return line_; }
  int column() const { return column_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  bool insert_mode() const { return insert_; }
  // The control lines held out of the window (they come back with Result()).
  const msgbase::HeldControlLines& held() const { return held_; }
  const std::string& Text(int line) const { return lines_[line - 1]; }

 private:
  std::string& Line(int n) { return lines_[n - 1]; }
  int Len(int n) const { return static_cast<int>(lines_[n - 1].size()); }
  int LastRow() const { return top_ + geo_.window_rows - 1; }
  bool InWindow(int n) const { return n >= top_ && n <= LastRow(); }

  void ComputeBottom();
  void PlaceCursor();
  void DrawWindow();
  void DrawRow(int window_row);
  void Scroll(int delta);
  void ScrollToShow(int n);

  void Type(uint8_t ch);
  void Wrap();
  void ReformatFrom(int start, int* last);
  bool InsertLine(int at, std::string text);
  void DeleteLine(int at);
  bool Split();
  void Enter();
  void Join();
  void DeleteChar();
  void DeleteWordRight();
  void WordLeft();
  void WordRight();
  void ReformatParagraph();

  EditorFrame& frame_;
  EditorGeometry geo_;
  std::array<std::string, kEditorMaxLines> lines_;
  std::vector<std::string> cache_;  // what each window row shows
  std::vector<bool> cache_known_;
  int line_ = 1;
  int column_ = 1;
  int top_ = 1;
  int bottom_ = 1;
  bool insert_ = true;
  msgbase::HeldControlLines held_;
};

// Edits `lines` in place through `frame`. `insert_mode` carries the insert
// setting from one use of the editor to the next. On return `lines` holds the
// lines 1..bottom (see VisualEditor::Result).
EditOutcome VisualEdit(EditorFrame& frame, std::vector<std::string>* lines, bool* insert_mode);

}  // namespace kite::ui
