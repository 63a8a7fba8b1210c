/*
 * Edits a message full-screen as a fixed array of lines, reading keys and drawing through an
 * EditorFrame. VisualEdit builds a VisualEditor, whose Run loop lets the frame classify a key
 * first and otherwise turns it into an EditCommand for Execute. Commands change `lines_` and the
 * one-based `line_` and `column_`, then redraw through a per-row cache of what the screen shows,
 * so that little is sent. The cache must match the real screen, which is why anything else that
 * draws over the text has to be followed by FullRedraw. Control lines are taken out at the start
 * and put back by Result.
 */
#include "ui/visual_edit.h"

#include <algorithm>
#include <cctype>

#include "msgbase/text/body_text.h"

namespace kite::ui {
namespace {

bool IsWordChar(char c) {
  // std::isalnum is undefined for negative values, which a plain char above 127 can be.
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_';
}

void DropTrailingSpaces(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The last line in use: the highest non-empty line (at least 1); after a
// closing quote two more, so that a blank line keeps new text apart, never past
// the last line.
int BottomOf(const std::array<std::string, kEditorMaxLines>& lines) {
  int last = 1;
  for (int n = kEditorMaxLines; n >= 1; --n) {
    if (!lines[n - 1].empty()) {
      last = n;
      break;
    }
  }
  if (IsQuoteLine(lines[last - 1])) last = std::min(last + 2, kEditorMaxLines);
  return last;
}

}  // namespace

// Looks for a '>' among the first four characters: "CC> hi" is a quote, "abcd> hi" is not, and
// neither is a lone ">", being shorter than two.
bool IsQuoteLine(std::string_view line) {
  if (line.size() < 2) return false;
  size_t gt = line.find('>');
  return gt != std::string_view::npos && gt < 4;
}

// Extended keys are told apart by scan code, the others by character. Codes 1 to 26 are Ctrl-A to
// Ctrl-Z, so Backspace, Tab and Enter share 8, 9 and 13 with Ctrl-H, Ctrl-I and Ctrl-M. Control
// codes without a case, such as 11, 17 and 23, do nothing.
EditCommand CommandForKey(const platform::Key& key) {
  if (key.extended()) {
    switch (key.scan) {
      case platform::scan::kUp:
        return EditCommand::kUp;
      case platform::scan::kDown:
        return EditCommand::kDown;
      case platform::scan::kLeft:
        return EditCommand::kLeft;
      case platform::scan::kRight:
        return EditCommand::kRight;
      case platform::scan::kHome:
        return EditCommand::kHome;
      case platform::scan::kEnd:
        return EditCommand::kEnd;
      case platform::scan::kPgUp:
        return EditCommand::kPageUp;
      case platform::scan::kPgDn:
        return EditCommand::kPageDown;
      case platform::scan::kIns:
        return EditCommand::kToggleInsert;
      case platform::scan::kDel:
        return EditCommand::kDeleteChar;
      case 115:
        return EditCommand::kWordLeft;  // Ctrl-Left
      case 116:
        return EditCommand::kWordRight;  // Ctrl-Right
      default:
        return EditCommand::kNone;
    }
  }
  switch (key.ch) {
    case 1:
      return EditCommand::kWordLeft;
    case 2:
      return EditCommand::kReformat;
    case 3:
      return EditCommand::kPageDown;
    case 4:
      return EditCommand::kRight;
    case 5:
      return EditCommand::kUp;
    case 6:
      return EditCommand::kWordRight;
    case 7:
      return EditCommand::kDeleteChar;
    case 8:
      return EditCommand::kBackspace;
    case 9:
      return EditCommand::kTab;
    case 10:
      return EditCommand::kJoin;
    case 12:
      return EditCommand::kHome;
    case 13:
      return EditCommand::kEnter;
    case 14:
      return EditCommand::kSplit;
    case 15:
      return EditCommand::kRecentre;
    case 16:
      return EditCommand::kEnd;
    case 18:
      return EditCommand::kPageUp;
    case 19:
      return EditCommand::kLeft;
    case 20:
      return EditCommand::kDeleteWord;
    case 21:
      return EditCommand::kLeave;
    case 22:
      return EditCommand::kToggleInsert;
    case 24:
      return EditCommand::kDown;
    case 25:
      return EditCommand::kDeleteLine;
    case 26:
      return EditCommand::kHelp;
    case 27:
      return EditCommand::kLeave;
    case 127:
      return EditCommand::kBackspace;
    default:
      return key.ch >= 32 ? EditCommand::kType : EditCommand::kNone;
  }
}

VisualEditor::VisualEditor(EditorFrame& frame, const std::vector<std::string>& lines,
                           bool insert_mode)
    : frame_(frame), geo_(frame.Geometry()), insert_(insert_mode) {
  // The row count is fixed first because the next two limits depend on it. A scroll step of at
  // least 1 is also what lets the scrolling loop at the end of this constructor finish.
  geo_.window_rows = std::max(1, geo_.window_rows);
  geo_.scroll_step = std::clamp(geo_.scroll_step, 1, geo_.window_rows);
  geo_.centre = std::clamp(geo_.centre, 0, geo_.window_rows - 1);
  std::vector<std::string> text = lines;
  // Works on the copy, so the caller's lines stay as they are. `held_` keeps the control lines for
  // Result.
  held_ = msgbase::TakeControlLines(&text);
  // Lines beyond the editor's capacity are dropped.
  size_t n = std::min<size_t>(text.size(), kEditorMaxLines);
  for (size_t i = 0; i < n; ++i) {
    std::string s = std::move(text[i]);
    // The CR of a hard line end is not text; a line is never longer than a
    // message line.
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    if (s.size() > 85) s.resize(85);
    lines_[i] = std::move(s);
  }
  cache_.assign(geo_.window_rows, std::string());
  // Nothing is known about the screen until FullRedraw has cleared it.
  cache_known_.assign(geo_.window_rows, false);
  ComputeBottom();
  // Editing starts behind the last used line's text. The column may be one past the line width,
  // the place after a full line's last character.
  line_ = bottom_;
  column_ = std::min(Len(line_) + 1, kEditorLineWidth + 1);
  top_ = 1;
  while (line_ > LastRow()) top_ += geo_.scroll_step;
}

void VisualEditor::ComputeBottom() { bottom_ = BottomOf(lines_); }

// Returns the lines down to the last used one, and at least one line even for an empty text. The
// CRs stripped in the constructor are put back here if the frame asks for hard line ends.
std::vector<std::string> VisualEditor::EditedLines() const {
  int last = BottomOf(lines_);
  std::vector<std::string> out(lines_.begin(), lines_.begin() + last);
  if (geo_.hard_line_ends) {
    for (auto& s : out) s.push_back('\r');
  }
  return out;
}

std::vector<std::string> VisualEditor::Result() const {
  return msgbase::WithControlLines(held_, EditedLines());
}

// Pulls the column back to just behind the text, so commands may set it too far and leave the
// limit to this method: kEnd asks for the line width plus one and lands on column 11 of a
// 10-character line. Also refreshes `bottom_`.
void VisualEditor::PlaceCursor() {
  column_ = std::min(column_, Len(line_) + 1);
  column_ = std::clamp(column_, 1, kEditorLineWidth + 1);
  ComputeBottom();
  frame_.MoveCursor(line_ - top_ + geo_.first_row, column_ + geo_.column_offset);
}

// `r` counts window rows from 0, `n` is the one-based text line shown there. Rows below the last
// possible line show "--".
void VisualEditor::DrawRow(int r) {
  int n = top_ + r;
  int row = geo_.first_row + r;
  if (n > kEditorMaxLines) {
    if (cache_known_[r] && cache_[r] == "--") return;
    if (cache_known_[r] && !cache_[r].empty()) frame_.ClearToEol(row, 1 + geo_.column_offset);
    frame_.PutText(row, 1 + geo_.column_offset, "--", 10);
    cache_[r] = "--";
    cache_known_[r] = true;
    return;
  }
  std::string text = lines_[n - 1].substr(0, geo_.cache_width);
  // A reference into the cache, so the cache entry may be replaced only after the length
  // comparison below.
  const std::string& old = cache_[r];
  if (cache_known_[r] && text == old) return;
  // Send only from the first changed column: a slow line feels every byte.
  size_t from = 0;
  if (cache_known_[r]) {
    while (from < text.size() && from < old.size() && text[from] == old[from]) ++from;
  }
  // Changing "hello world" to "hello there" keeps six characters and sends just "there", starting
  // at text column 7.
  if (from < text.size()) {
    frame_.PutText(row, static_cast<int>(from) + 1 + geo_.column_offset, text.substr(from),
                   geo_.text_colour);
  }
  // Shortening "abcdef" to "abc" sends no text at all, just a clear from text column 4.
  if (!cache_known_[r] || text.size() < old.size()) {
    frame_.ClearToEol(row, static_cast<int>(text.size()) + 1 + geo_.column_offset);
  }
  cache_[r] = std::move(text);
  cache_known_[r] = true;
}

void VisualEditor::DrawWindow() {
  for (int r = 0; r < geo_.window_rows; ++r) DrawRow(r);
  // Comes last, so the cursor ends at the editing position and not where the last row was drawn.
  PlaceCursor();
}

void VisualEditor::FullRedraw() {
  frame_.ClearScreen();
  frame_.DrawChrome(insert_);
  // The screen is blank now: every row is known to be empty.
  cache_.assign(geo_.window_rows, std::string());
  cache_known_.assign(geo_.window_rows, true);
  DrawWindow();
}

void VisualEditor::Scroll(int delta) {
  top_ += delta;
  if (!InWindow(line_)) top_ = line_ - geo_.centre;
  top_ = std::max(top_, 1);
  if (top_ >= kEditorMaxLines) top_ -= 6;
  top_ = std::max(top_, 1);
  DrawWindow();
}

// Scrolls by at most one step; a line further away is caught by the recentring in Scroll. With the
// line already in view it still redraws, so callers can use it after changing text.
void VisualEditor::ScrollToShow(int n) {
  if (n < top_) {
    Scroll(-geo_.scroll_step);
  } else if (n > LastRow()) {
    Scroll(geo_.scroll_step);
  } else {
    DrawWindow();
  }
}

// Makes `text` line number `at` and moves the lines from there down by one. Returns false, with
// nothing changed, if `at` lies past the end or the last line is in use.
bool VisualEditor::InsertLine(int at, std::string text) {
  // Shifting a used last line off the end would lose text the user wrote.
  if (at > kEditorMaxLines || !lines_[kEditorMaxLines - 1].empty()) return false;
  // Runs from the bottom up, so a line is moved on before its place is overwritten.
  for (int n = kEditorMaxLines; n > at; --n) lines_[n - 1] = std::move(lines_[n - 2]);
  lines_[at - 1] = std::move(text);
  bottom_ = std::max(bottom_ + 1, at);
  return true;
}

void VisualEditor::DeleteLine(int at) {
  // Runs from the top down, the reverse of InsertLine. For the last line the loop does nothing and
  // the line is just cleared.
  for (int n = at; n < kEditorMaxLines; ++n) lines_[n - 1] = std::move(lines_[n]);
  lines_[kEditorMaxLines - 1].clear();
  bottom_ = std::max(bottom_ - 1, 1);
}

// Moves the text from the cursor on to a new line below and leaves the cursor where it is. With
// "hello world" and column 7 the lines become "hello " and "world"; with the cursor behind the
// text the new line is blank.
bool VisualEditor::Split() {
  std::string& s = Line(line_);
  DropTrailingSpaces(s);
  std::string tail;
  if (column_ - 1 < static_cast<int>(s.size())) {
    tail = s.substr(column_ - 1, kEditorLineWidth);
  }
  // The current line is cut only after the insert has succeeded, so a refused split does not lose
  // the tail.
  if (line_ == kEditorMaxLines || !InsertLine(line_ + 1, tail)) {
    frame_.Bell();
    return false;
  }
  // InsertLine moved the lines: re-fetch the current one.
  std::string& cur = Line(line_);
  if (column_ - 1 < static_cast<int>(cur.size())) cur.resize(column_ - 1);
  return true;
}

void VisualEditor::Enter() {
  // In overwrite mode Enter just moves down. If a split is refused, Split has rung the bell and
  // the cursor stays.
  if (insert_ && !Split()) return;
  if (line_ < kEditorMaxLines) {
    ++line_;
    column_ = 1;
  }
  ScrollToShow(line_);
}

void VisualEditor::Join() {
  if (line_ >= kEditorMaxLines) return;
  std::string& s = Line(line_);
  const std::string& next = Line(line_ + 1);
  // Takes the next line whole or not at all. The limit leaves room for the space added below, so
  // the result never exceeds kEditorLineWidth.
  if (static_cast<int>(s.size() + next.size()) > kEditorLineWidth - 1) return;
  if (!s.empty() && s.back() != ' ') s.push_back(' ');
  s += next;
  DeleteLine(line_ + 1);
  DrawWindow();
}

void VisualEditor::DeleteChar() {
  std::string& s = Line(line_);
  if (column_ <= static_cast<int>(s.size())) {
    s.erase(column_ - 1, 1);
    DrawWindow();
  } else {
    // Behind the last character there is nothing to erase, so the next line is pulled up instead.
    Join();
  }
}

// Removes a run of spaces, a run of word characters or a single other character, whichever the
// cursor is on. On "foo, bar" at column 1, repeated calls take "foo", then ",", then the space. At
// the end of the line it does nothing.
void VisualEditor::DeleteWordRight() {
  std::string& s = Line(line_);
  size_t at = column_ - 1;
  if (at >= s.size()) return;
  size_t end = at;
  if (s[at] == ' ') {
    while (end < s.size() && s[end] == ' ') ++end;
  } else if (IsWordChar(s[at])) {
    while (end < s.size() && IsWordChar(s[end])) ++end;
  } else {
    end = at + 1;
  }
  s.erase(at, end - at);
  DrawWindow();
}

// Skips the rest of the current word, then what separates it from the next: on "foo, bar" column 1
// goes to 6. If the line runs out, the search goes on in the next line, but no further than that
// one.
void VisualEditor::WordRight() {
  const std::string* s = &Line(line_);
  int c = column_;
  while (c <= static_cast<int>(s->size()) && IsWordChar((*s)[c - 1])) ++c;
  while (c <= static_cast<int>(s->size()) && !IsWordChar((*s)[c - 1])) ++c;
  if (c > static_cast<int>(s->size()) && line_ < kEditorMaxLines && line_ < bottom_) {
    ++line_;
    s = &Line(line_);
    c = 1;
    while (c <= static_cast<int>(s->size()) && !IsWordChar((*s)[c - 1])) ++c;
  }
  column_ = c;
  ScrollToShow(line_);
}

void VisualEditor::WordLeft() {
  if (column_ == 1 && line_ > 1) {
    --line_;
    column_ = Len(line_) + 1;
  }
  const std::string& s = Line(line_);
  // Starts with the character before the cursor, so from the start of a word it goes to the word
  // before: on "foo, bar" column 6 goes to 1.
  int c = std::min(column_ - 1, static_cast<int>(s.size()));
  while (c >= 1 && !IsWordChar(s[c - 1])) --c;
  while (c >= 1 && IsWordChar(s[c - 1])) --c;
  column_ = c + 1;
  ScrollToShow(line_);
}

// Fills lines by pulling words up from the line below one at a time, until an empty line or one
// starting with a space ends the paragraph. A pass either moves a word or goes on to the next
// line, so the loop ends. `last`, if given, receives the paragraph's last line.
void VisualEditor::ReformatFrom(int start, int* last) {
  int cur = start;
  while (cur < kEditorMaxLines) {
    std::string& next = Line(cur + 1);
    if (next.empty() || next[0] == ' ') break;
    std::string& s = Line(cur);
    DropTrailingSpaces(s);
    size_t space = next.find(' ');
    std::string word = next.substr(0, space);
    // Strictly less than the width, which leaves room for the two spaces put after a sentence end.
    if (s.size() + word.size() + 1 < static_cast<size_t>(kEditorLineWidth)) {
      if (!s.empty()) {
        char end = s.back();
        s += (end == '.' || end == '!' || end == '?') ? "  " : " ";
      }
      s += word;
      size_t rest = next.find_first_not_of(' ', word.size());
      next.erase(0, rest == std::string::npos ? next.size() : rest);
      // The deletion brings the following line up into the same place, so `cur` stays and the next
      // pass goes on with that line.
      if (next.empty()) DeleteLine(cur + 1);
    } else {
      ++cur;
    }
  }
  if (last) *last = cur;
}

// Moves the last word of a full line to a new line below, flows it into the text that follows and
// keeps the cursor at the same place in the text.
void VisualEditor::Wrap() {
  int at_line = line_;
  int at_col = column_;
  std::string& s = Line(line_);
  if (!s.empty() && s.back() == ' ') {
    Enter();
    return;
  }
  size_t space = s.rfind(' ');
  // A line without a space cannot be broken, so it stays whole and the cursor goes to the start of
  // the next line.
  if (space == std::string::npos) {
    if (line_ < kEditorMaxLines) {
      ++line_;
      column_ = 1;
    }
    ScrollToShow(line_);
    return;
  }
  std::string tail = s.substr(space + 1);
  // Leaves the cursor untouched, which is how Type notices that wrapping failed.
  if (!InsertLine(line_ + 1, tail)) return;
  Line(at_line).resize(space);
  ReformatFrom(line_ + 1, nullptr);
  int len = Len(at_line);
  // With "aaa bbb" and column 8, the line keeps 3 characters and the cursor goes to column 8 - 3 -
  // 1 = 4 of the new line, right behind "bbb".
  if (at_col > len + 1) {
    line_ = at_line + 1;
    column_ = at_col - len - 1;
  } else {
    line_ = at_line;
    column_ = at_col;
  }
  ScrollToShow(line_);
}

void VisualEditor::Type(uint8_t ch) {
  const char c = static_cast<char>(ch);
  // Trailing spaces would otherwise count towards a full line and force a wrap too early.
  if (column_ <= Len(line_)) DropTrailingSpaces(Line(line_));
  if ((insert_ && Len(line_) >= kEditorLineWidth) || column_ > kEditorLineWidth) {
    // A space typed past the right edge just ends the line, so the new one does not begin with it.
    if (c == ' ' && column_ > kEditorLineWidth) {
      Enter();
      return;
    }
    int before_line = line_, before_col = column_;
    Wrap();
    // Nowhere to wrap to (the last line is full or in use): refuse the key.
    if (line_ == before_line && column_ == before_col &&
        ((insert_ && Len(line_) >= kEditorLineWidth) || column_ > kEditorLineWidth)) {
      frame_.Bell();
      return;
    }
  }
  std::string& s = Line(line_);
  if (insert_ && column_ <= static_cast<int>(s.size()) + 1) {
    s.insert(column_ - 1, 1, c);
  } else {
    // The cursor can be beyond the text once trailing spaces are dropped: with "ab" left and
    // column 4, the line is padded to three characters and the new one becomes the fourth.
    if (static_cast<int>(s.size()) < column_ - 1) s.resize(column_ - 1, ' ');
    if (column_ <= static_cast<int>(s.size())) {
      s[column_ - 1] = c;
    } else {
      s.push_back(c);
    }
  }
  ++column_;
  if (InWindow(line_)) {
    DrawRow(line_ - top_);
    PlaceCursor();
  } else {
    ScrollToShow(line_);
  }
}

// Reflows from the cursor line and then moves to the next non-empty line, so that repeated calls
// work down the text paragraph by paragraph.
void VisualEditor::ReformatParagraph() {
  int last = line_;
  ReformatFrom(line_, &last);
  // Has to come before the loop below, which is bounded by `bottom_`.
  ComputeBottom();
  line_ = std::min(last + 1, kEditorMaxLines);
  while (line_ < bottom_ && Line(line_).empty()) ++line_;
  column_ = 1;
  while (line_ - top_ > geo_.window_rows - 2) top_ += geo_.scroll_step;
  DrawWindow();
}

void VisualEditor::Execute(EditCommand command, uint8_t ch) {
  switch (command) {
    case EditCommand::kNone:
    // Leaving is handled in Run, which has to return an outcome.
    case EditCommand::kLeave:
      return;
    case EditCommand::kUp:
      if (line_ > 1) --line_;
      ScrollToShow(line_);
      return;
    case EditCommand::kDown:
      if (line_ < kEditorMaxLines) ++line_;
      ScrollToShow(line_);
      return;
    case EditCommand::kLeft:
      if (column_ > 1) {
        --column_;
      } else if (line_ > 1) {
        --line_;
        column_ = Len(line_) + 1;
      }
      ScrollToShow(line_);
      return;
    case EditCommand::kRight:
      if (column_ <= Len(line_) && column_ <= kEditorLineWidth) {
        ++column_;
      } else if (line_ < kEditorMaxLines) {
        ++line_;
        column_ = 1;
      }
      ScrollToShow(line_);
      return;
    case EditCommand::kWordLeft:
      WordLeft();
      return;
    case EditCommand::kWordRight:
      WordRight();
      return;
    case EditCommand::kHome:
      column_ = 1;
      PlaceCursor();
      return;
    case EditCommand::kEnd:
      column_ = kEditorLineWidth + 1;
      PlaceCursor();
      return;
    case EditCommand::kPageUp:
      if (top_ > 1) {
        // The cursor line moves by the same step as the window, so the cursor stays on its screen
        // row unless a limit is hit.
        line_ = std::max(1, line_ - geo_.scroll_step);
        Scroll(-geo_.scroll_step);
      }
      return;
    case EditCommand::kPageDown:
      if (top_ + geo_.window_rows < kEditorMaxLines) {
        line_ = std::min(kEditorMaxLines, line_ + geo_.scroll_step);
        Scroll(geo_.scroll_step);
      }
      return;
    case EditCommand::kRecentre:
      top_ = std::max(1, line_ - geo_.centre);
      FullRedraw();
      return;
    case EditCommand::kToggleInsert:
      insert_ = !insert_;
      frame_.ShowMode(insert_);
      PlaceCursor();
      return;
    case EditCommand::kDeleteChar:
      DeleteChar();
      return;
    case EditCommand::kBackspace: {
      int before_line = line_, before_col = column_;
      Execute(EditCommand::kLeft);
      // Deletes only if the cursor really moved, so at the very start of the text nothing is lost.
      // From column 1 the move goes to the end of the line above, where DeleteChar joins the two
      // lines. In overwrite mode Backspace just moves.
      if (insert_ && (line_ != before_line || column_ != before_col)) DeleteChar();
      return;
    }
    case EditCommand::kDeleteWord:
      DeleteWordRight();
      return;
    case EditCommand::kDeleteLine:
      DeleteLine(line_);
      DrawWindow();
      return;
    case EditCommand::kJoin:
      Join();
      return;
    case EditCommand::kSplit:
      if (Split()) {
        // Split leaves the cursor on the old line, so the window scrolls if the new line below
        // would fall on its last row or beyond.
        if (line_ + 1 - top_ > geo_.window_rows - 2) {
          Scroll(geo_.scroll_step);
        } else {
          DrawWindow();
        }
      }
      return;
    case EditCommand::kEnter:
      Enter();
      return;
    case EditCommand::kTab:
      // Types spaces until the column is a multiple of 8: from column 1 seven of them, from column
      // 8 eight. The guard ends the loop when Type refuses the key and the column stands still.
      for (int guard = 0; guard < 8; ++guard) {
        Type(' ');
        if (column_ % 8 == 0) break;
      }
      return;
    case EditCommand::kReformat:
      ReformatParagraph();
      return;
    case EditCommand::kHelp:
      frame_.ShowHelp();
      FullRedraw();
      return;
    case EditCommand::kType:
      Type(ch);
      return;
  }
}

// The frame sees a key before the editor does, so it can ignore it or give it a meaning that
// overrides CommandForKey. On the way out Finish is called once, before the outcome is returned.
EditOutcome VisualEditor::Run() {
  FullRedraw();
  for (;;) {
    platform::Key key = frame_.ReadKey();
    FrameAction action = frame_.Classify(key);
    if (action == FrameAction::kIgnore) continue;
    if (action == FrameAction::kSave || action == FrameAction::kAbort ||
        action == FrameAction::kLeave) {
      frame_.Finish();
      ComputeBottom();
      return action == FrameAction::kSave    ? EditOutcome::kSaved
             : action == FrameAction::kAbort ? EditOutcome::kAborted
                                             : EditOutcome::kLeft;
    }
    if (action == FrameAction::kHelp) {
      Execute(EditCommand::kHelp);
      continue;
    }
    EditCommand command = CommandForKey(key);
    if (command == EditCommand::kLeave) {
      frame_.Finish();
      ComputeBottom();
      return EditOutcome::kLeft;
    }
    Execute(command, key.ch);
  }
}

// Writes the text and the insert mode back whatever the outcome, also after an abort; a caller
// that wants to discard the changes has to look at the returned value.
EditOutcome VisualEdit(EditorFrame& frame, std::vector<std::string>* lines, bool* insert_mode) {
  VisualEditor editor(frame, *lines, *insert_mode);
  EditOutcome outcome = editor.Run();
  *insert_mode = editor.insert_mode();
  *lines = editor.Result();
  return outcome;
}

}  // namespace kite::ui
