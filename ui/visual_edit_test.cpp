/*
 * Puts the editor through its commands against an in-memory screen and checks the text, the cursor
 * and what was drawn. Most tests use Session, which turns each key into a command and executes it
 * directly, so neither the frame's key queue nor its key classification takes part. The Run tests
 * go through VisualEdit instead and need their keys queued beforehand, because the fake frame
 * never waits for input. Both routes draw on the same FakeFrame, whose grid and counters show what
 * reached the screen.
 */
#include "ui/visual_edit.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/terminal_keys.h"

namespace kite::ui {
namespace {

using platform::Key;

// The cast keeps a char with its top bit set in 128..255 where char is signed, and brace
// initialisation would reject the narrowing without it.
Key Ch(char c) { return Key{static_cast<uint8_t>(c), 0}; }
Key Ext(uint8_t scan) { return Key{0, scan}; }

// A screen of characters and a key queue; every output call lands on the grid
// so tests can look at what the user would see.
class FakeFrame : public EditorFrame {
 public:
  // ClearScreen also gives the grid its size; without this call the first PutText would index an
  // empty vector.
  explicit FakeFrame(EditorGeometry geo = {}) : geo_(geo) { ClearScreen(); }

  EditorGeometry Geometry() const override { return geo_; }
  void ClearScreen() override { grid_.assign(60, std::string(80, ' ')); }
  // Text is clipped at column 80, but the row is not checked and must lie within 1..60. The
  // counter goes up once per call whatever the length, which lets a test count redrawn rows.
  void PutText(int row, int col, std::string_view text, uint8_t) override {
    ++puts_;
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= 80; ++i) {
      grid_[row - 1][col - 1 + i] = text[i];
    }
  }
  void ClearToEol(int row, int col) override {
    for (int c = col; c <= 80; ++c) grid_[row - 1][c - 1] = ' ';
  }
  void MoveCursor(int row, int col) override {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  // Never blocks. The outer loop goes round again when an escape sequence decodes to no key, so
  // the editor sees only real keys.
  Key ReadKey() override {
    for (;;) {
      if (keys_.empty()) return Ch(21);  // ^U: a test that runs dry leaves the editor
      Key k = keys_.front();
      keys_.pop_front();
      // With ansi_ off an Escape is handed over as it is, even when more keys are queued behind
      // it.
      if (!ansi_ || k != Ch(27)) return k;
      // As a terminal's frame does: an Escape with more behind it at once goes
      // through the key decoder.
      platform::TerminalKeyDecoder decoder;
      decoder.Feed("\033");
      // Takes only as many keys as the sequence needs: for ESC [ D followed by X, the D completes
      // it and X stays queued. An extended key ends the sequence because it has no byte to feed.
      while (decoder.incomplete() && !keys_.empty() && !keys_.front().extended()) {
        decoder.Feed(std::string(1, static_cast<char>(keys_.front().ch)));
        keys_.pop_front();
      }
      if (std::optional<Key> key = decoder.Next(true)) return *key;
    }
  }
  void Bell() override { ++bells_; }
  void DrawChrome(bool insert) override { PutText(1, 61, insert ? "Insert" : "Overtype", 7); }
  // "Insert" is padded to eight characters so that it wipes out the "Overtype" it replaces.
  // DrawChrome can do without the padding because it follows a clear.
  void ShowMode(bool insert) override { PutText(1, 61, insert ? "Insert  " : "Overtype", 7); }
  void ShowHelp() override { ++helps_; }
  // Escape is deliberately not claimed here, so it reaches the editor and leaves through the
  // editor's own key mapping.
  FrameAction Classify(const Key& key) override {
    if (key == Ext(platform::scan::kAltS)) return FrameAction::kSave;
    if (key == Ext(platform::scan::kAltA)) return FrameAction::kAbort;
    return FrameAction::kNone;
  }
  void Finish() override { ++finishes_; }

  void Type(std::string_view s) {
    for (char c : s) keys_.push_back(Ch(c));
  }
  void Push(Key k) { keys_.push_back(k); }
  // Trailing blanks are dropped so expected strings need no padding to 80. A row that was cleared
  // and one never written both come back empty, and spaces at the end of a text line cannot be
  // seen this way.
  std::string Row(int row) const {
    std::string s = grid_[row - 1];
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  EditorGeometry geo_;
  std::vector<std::string> grid_;
  std::deque<Key> keys_;
  bool ansi_ = true;
  int cursor_row_ = 0, cursor_col_ = 0;
  int puts_ = 0, bells_ = 0, helps_ = 0, finishes_ = 0;
};

std::string Repeat(char c, int n) { return std::string(n, c); }

// Runs keys through an editor opened on `lines` and returns the editor for inspection.
struct Session {
  // Must stay declared before the editor, which keeps a reference to it: members are destroyed in
  // reverse order, so the frame outlives its user.
  FakeFrame frame;
  std::unique_ptr<VisualEditor> editor;
  Session(std::vector<std::string> lines, bool insert = true) {
    editor = std::make_unique<VisualEditor>(frame, lines, insert);
    // Run is not used here, so the first draw has to be asked for; otherwise the grid would be
    // blank when a test starts.
    editor->FullRedraw();
  }
  void Keys(std::string_view s) {
    for (char c : s) Key(Ch(c));
  }
  // The frame's Classify is bypassed, so Alt-S and Alt-A do not end anything in a Session. The
  // parameter type is qualified because this method's name hides the alias Key.
  void Key(platform::Key k) {
    EditCommand cmd = CommandForKey(k);
    editor->Execute(cmd, k.ch);
  }
  // Puts the cursor on line/column through the editor's own moves.
  void Goto(int line, int col) {
    // Starting from column 1 means only right moves are needed afterwards, and no shorter line on
    // the way can lower the column. The column asked for may be at most one past the line's text,
    // since a further right move goes on to the next line.
    Key(Ch(12));  // ^L: column 1
    while (editor->line() > line) Key(Ch(5));
    while (editor->line() < line) Key(Ch(24));
    while (editor->column() < col) Key(Ch(4));
  }
};

TEST(VisualEditKeys, WordStarPcAndAnsiKeysMapToOneCommandSet) {
  struct Case {
    const char* name;
    Key key;
    EditCommand want;
  } const kCases[] = {
      {"^E", Ch(5), EditCommand::kUp},
      {"Up", Ext(72), EditCommand::kUp},
      {"^X", Ch(24), EditCommand::kDown},
      {"Down", Ext(80), EditCommand::kDown},
      {"^S", Ch(19), EditCommand::kLeft},
      {"^D", Ch(4), EditCommand::kRight},
      {"^A", Ch(1), EditCommand::kWordLeft},
      {"Ctrl-Left", Ext(115), EditCommand::kWordLeft},
      {"^F", Ch(6), EditCommand::kWordRight},
      {"Ctrl-Right", Ext(116), EditCommand::kWordRight},
      {"^L", Ch(12), EditCommand::kHome},
      {"End", Ext(79), EditCommand::kEnd},
      {"^R", Ch(18), EditCommand::kPageUp},
      {"PgDn", Ext(81), EditCommand::kPageDown},
      {"^V", Ch(22), EditCommand::kToggleInsert},
      {"Ins", Ext(82), EditCommand::kToggleInsert},
      {"^G", Ch(7), EditCommand::kDeleteChar},
      {"Del", Ext(83), EditCommand::kDeleteChar},
      {"^H", Ch(8), EditCommand::kBackspace},
      {"DEL", Ch(127), EditCommand::kBackspace},
      {"^T", Ch(20), EditCommand::kDeleteWord},
      {"^Y", Ch(25), EditCommand::kDeleteLine},
      {"^J", Ch(10), EditCommand::kJoin},
      {"^N", Ch(14), EditCommand::kSplit},
      {"Enter", Ch(13), EditCommand::kEnter},
      {"Tab", Ch(9), EditCommand::kTab},
      {"^B", Ch(2), EditCommand::kReformat},
      {"^Z", Ch(26), EditCommand::kHelp},
      {"^O", Ch(15), EditCommand::kRecentre},
      {"Esc", Ch(27), EditCommand::kLeave},
      {"^U", Ch(21), EditCommand::kLeave},
      {"a", Ch('a'), EditCommand::kType},
      {"high", Key{200, 0}, EditCommand::kType},
      {"^K ignored", Ch(11), EditCommand::kNone},
      {"Alt-Q ignored", Ext(16), EditCommand::kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandForKey(c.key), c.want);
  }
  const std::pair<char, EditCommand> kAnsi[] = {
      {'A', EditCommand::kUp},     {'B', EditCommand::kDown},         {'C', EditCommand::kRight},
      {'D', EditCommand::kLeft},   {'H', EditCommand::kHome},         {'K', EditCommand::kEnd},
      {'R', EditCommand::kEnd},    {'n', EditCommand::kToggleInsert}, {'q', EditCommand::kPageDown},
      {'r', EditCommand::kPageUp}, {'Z', EditCommand::kNone},
  };
  // The ANSI finals of the cursor sequences a caller's terminal sends reach
  // the editor as the key decoder's keys.
  for (const auto& [ch, want] : kAnsi) {
    SCOPED_TRACE(ch);
    platform::TerminalKeyDecoder decoder;
    decoder.Feed(std::string("\033[") + ch);
    std::optional<Key> key = decoder.Next(false);
    // A sequence that yields no key counts as kNone, so the Z row holds whether the decoder drops
    // it or returns a key without a command.
    EXPECT_EQ(key ? CommandForKey(*key) : EditCommand::kNone, want);
  }
}

TEST(VisualEditQuote, FirstGreaterThanWithinFourCharacters) {
  EXPECT_TRUE(IsQuoteLine("> hi"));
  EXPECT_TRUE(IsQuoteLine("JS> hi"));
  EXPECT_TRUE(IsQuoteLine("  > hi"));
  // The ">" is the fourth character here, the last position accepted; in "ABCD> hi" it is the
  // fifth. A lone ">" fails on length instead.
  EXPECT_TRUE(IsQuoteLine("ABC>x"));
  EXPECT_FALSE(IsQuoteLine(">"));
  EXPECT_FALSE(IsQuoteLine("ABCD> hi"));
  EXPECT_FALSE(IsQuoteLine("plain"));
}

TEST(VisualEditOpen, CursorStartsAfterTheLastLineAndBelowAClosingQuote) {
  {
    Session s({"hello", "world"});
    EXPECT_EQ(s.editor->line(), 2);
    EXPECT_EQ(s.editor->column(), 6);
  }
  {
    // Two quoted lines plus the two added after a closing quote make the bottom 4, and the cursor
    // opens there on an empty line.
    Session s({"JS> quoted", "JS> more"});
    EXPECT_EQ(s.editor->line(), 4);
    EXPECT_EQ(s.editor->column(), 1);
  }
  {
    // A quote on the last line cannot push the bottom past line 100.
    std::vector<std::string> lines(100, "text");
    lines[99] = "JS> end";
    Session s(lines);
    EXPECT_EQ(s.editor->bottom(), 100);
    EXPECT_EQ(s.editor->Result().size(), 100u);
  }
  {
    // Line 40 in a 15-row window: top grows in steps of 12 until it shows.
    std::vector<std::string> lines(40, "x");
    Session s(lines);
    EXPECT_EQ(s.editor->top(), 37);
  }
}

TEST(VisualEditTyping, WrapsAtTheRightEdge) {
  {
    // A long word with no space continues at column 1 of the next line.
    Session s({""});
    s.Keys(Repeat('a', 75));
    EXPECT_EQ(s.editor->Text(1), Repeat('a', 72));
    EXPECT_EQ(s.editor->Text(2), "aaa");
    EXPECT_EQ(s.editor->line(), 2);
    EXPECT_EQ(s.editor->column(), 4);
  }
  {
    // A space typed at column 73 starts the next line and is not stored.
    Session s({""});
    // 5 + 67 characters fill the line exactly, leaving the cursor at column 73 with nothing
    // wrapped yet.
    std::string text = "word " + Repeat('b', 67);
    s.Keys(text);
    ASSERT_EQ(s.editor->column(), 73);
    s.Keys(" x");
    EXPECT_EQ(s.editor->Text(1), text);
    EXPECT_EQ(s.editor->Text(2), "x");
  }
  {
    // At the edge the last word moves down with the cursor.
    Session s({""});
    s.Keys(Repeat('a', 60) + " hello worlds");
    EXPECT_EQ(s.editor->Text(1), Repeat('a', 60) + " hello");
    EXPECT_EQ(s.editor->Text(2), "worlds");
    EXPECT_EQ(s.editor->line(), 2);
    EXPECT_EQ(s.editor->column(), 7);
  }
}

TEST(VisualEditTyping, InsertInAFullLineReflowsTheParagraph) {
  std::string full = Repeat('a', 30) + " " + Repeat('b', 30) + " tail123456";  // 72 chars
  ASSERT_EQ(full.size(), 72u);
  Session s({full, "next words here", "", "other"});
  s.Goto(1, 10);
  s.Keys("X");
  EXPECT_EQ(s.editor->Text(1), Repeat('a', 9) + "X" + Repeat('a', 21) + " " + Repeat('b', 30));
  EXPECT_EQ(s.editor->Text(2), "tail123456 next words here");
  EXPECT_EQ(s.editor->Text(3), "");
  EXPECT_EQ(s.editor->Text(4), "other");
  EXPECT_EQ(s.editor->line(), 1);
  EXPECT_EQ(s.editor->column(), 11);
}

TEST(VisualEditTyping, OvertypeReplacesAndPadsBeyondTheEnd) {
  Session s({"abcdef"}, /*insert=*/false);
  s.Goto(1, 3);
  s.Keys("XY");
  EXPECT_EQ(s.editor->Text(1), "abXYef");
  // Trailing spaces go first when typing inside a line.
  Session t({"ab    "}, false);
  t.Goto(1, 2);
  t.Keys("Z");
  EXPECT_EQ(t.editor->Text(1), "aZ");
}

TEST(VisualEditLines, SplitJoinDeleteAndBackspace) {
  // Each row gives the text, the starting cursor, the keys and the expected result. In the refused
  // join, 40 + 32 characters and a joining space would make 73. In the tab row the cursor goes
  // from column 3 to column 8, so five spaces fill 3..7, "x" lands on 8 and the cursor ends on 9.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int line, col;
    std::vector<Key> keys;
    std::vector<std::string> want;
    int want_line, want_col;
  } const kCases[] = {
      {"enter splits in insert mode", {"hello world"}, 1, 7, {Ch(13)}, {"hello ", "world"}, 2, 1},
      {"^N splits, cursor stays", {"hello world"}, 1, 6, {Ch(14)}, {"hello", " world"}, 1, 6},
      {"^J joins with one space", {"one", "two"}, 1, 1, {Ch(10)}, {"one two"}, 1, 1},
      {"^J keeps an existing space", {"one ", "two"}, 1, 1, {Ch(10)}, {"one two"}, 1, 1},
      {"^J refuses past 71",
       {Repeat('a', 40), Repeat('b', 32)},
       1,
       1,
       {Ch(10)},
       {Repeat('a', 40), Repeat('b', 32)},
       1,
       1},
      {"Del at the end joins", {"ab", "cd"}, 1, 3, {Ext(83)}, {"ab cd"}, 1, 3},
      {"Del inside deletes", {"abcd"}, 1, 2, {Ch(7)}, {"acd"}, 1, 2},
      {"backspace at column 1 joins up",
       {"first", "second"},
       2,
       1,
       {Ch(8)},
       {"first second"},
       1,
       6},
      {"backspace deletes left", {"abcd"}, 1, 3, {Ch(127)}, {"acd"}, 1, 2},
      {"^Y deletes the line", {"a", "b", "c"}, 2, 1, {Ch(25)}, {"a", "c"}, 2, 1},
      {"^T deletes a word", {"one two three"}, 1, 5, {Ch(20)}, {"one  three"}, 1, 5},
      {"^T deletes spaces", {"one    two"}, 1, 4, {Ch(20)}, {"onetwo"}, 1, 4},
      {"tab to a multiple of 8", {"ab"}, 1, 3, {Ch(9), Ch('x')}, {"ab     x"}, 1, 9},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Session s(c.lines);
    s.Goto(c.line, c.col);
    // Stops the test if Goto did not reach the column, since every later check would then describe
    // a different edit.
    ASSERT_EQ(s.editor->column(), c.col);
    for (const Key& k : c.keys) s.Key(k);
    // Comparing the whole result also checks the number of lines, so a leftover empty line after a
    // join or delete would show. The default geometry adds no CR.
    EXPECT_EQ(s.editor->Result(), c.want);
    EXPECT_EQ(s.editor->line(), c.want_line);
    EXPECT_EQ(s.editor->column(), c.want_col);
  }
}

TEST(VisualEditLines, BackspaceInOvertypeOnlyMovesLeft) {
  Session s({"abcd"}, false);
  s.Goto(1, 3);
  s.Key(Ch(8));
  EXPECT_EQ(s.editor->Text(1), "abcd");
  EXPECT_EQ(s.editor->column(), 2);
}

// All 100 lines are in use and the last holds text, so making room for a new line would lose it.
// The editor refuses, leaves the text alone and rings the bell.
TEST(VisualEditLines, AFullLastLineIsNeverPushedOff) {
  std::vector<std::string> lines(100, "line");
  lines[0] = "split me";
  Session s(lines);
  s.Goto(1, 6);
  s.Key(Ch(13));
  EXPECT_EQ(s.editor->Text(1), "split me");
  EXPECT_EQ(s.editor->Text(100), "line");
  EXPECT_GE(s.frame.bells_, 1);

  // Typing past the edge of a full line has nowhere to wrap to either.
  std::vector<std::string> full(100, "line");
  full[0] = "word " + Repeat('x', 67);
  Session t(full);
  t.Goto(1, 73);
  // Each of the two characters is refused separately, hence at least two bells below.
  t.Keys("yz");
  EXPECT_EQ(t.editor->Text(1), full[0]);
  EXPECT_EQ(t.editor->Text(2), "line");
  EXPECT_EQ(t.editor->Text(100), "line");
  EXPECT_GE(t.frame.bells_, 2);
}

TEST(VisualEditReformat, PullsWordsUpWithTwoSpacesAfterASentence) {
  Session s({"This is short.", "Next part", "of it", "", "Other paragraph"});
  s.Goto(1, 1);
  s.Key(Ch(2));
  // The sentence end gets two spaces and the other join gets one: 14 + 2 + 9 + 1 + 5 = 31
  // characters. Two lines are used up, which moves the blank line from 4 to 2.
  EXPECT_EQ(s.editor->Text(1), "This is short.  Next part of it");
  EXPECT_EQ(s.editor->Text(2), "");
  EXPECT_EQ(s.editor->Text(3), "Other paragraph");
  // The cursor moves past the blank line to the next paragraph.
  EXPECT_EQ(s.editor->line(), 3);
}

TEST(VisualEditReformat, StopsAtAnIndentedLineAndAtTheWidth) {
  Session s({Repeat('a', 65), "bbbbbbb ccc", " indented", "x"});
  s.Goto(1, 1);
  s.Key(Ch(2));
  // "bbbbbbb" does not fit after 65 characters (65 + 7 + 1 = 73); the indent ends it.
  EXPECT_EQ(s.editor->Text(1), Repeat('a', 65));
  EXPECT_EQ(s.editor->Text(2), "bbbbbbb ccc");
  EXPECT_EQ(s.editor->Text(3), " indented");
}

TEST(VisualEditMoves, LimitsAndWordMoves) {
  std::vector<std::string> lines(100, "w");
  Session s(lines);
  s.Goto(100, 1);
  s.Key(Ext(80));
  EXPECT_EQ(s.editor->line(), 100);
  s.Goto(1, 1);
  s.Key(Ext(72));
  EXPECT_EQ(s.editor->line(), 1);

  Session w({"alpha, beta", "gamma"});
  w.Goto(1, 1);
  w.Key(Ch(6));
  // The comma and the space are both passed over: "alpha," takes columns 1..6, the space 7, and
  // "beta" starts at 8.
  EXPECT_EQ(w.editor->column(), 8);
  w.Key(Ch(6));
  EXPECT_EQ(w.editor->line(), 2);
  EXPECT_EQ(w.editor->column(), 1);
  w.Key(Ch(1));
  EXPECT_EQ(w.editor->line(), 1);
  EXPECT_EQ(w.editor->column(), 8);
  w.Key(Ch(1));
  EXPECT_EQ(w.editor->column(), 1);
  // Right at the end of a line goes to column 1 of the next; left at column 1 back.
  w.Goto(1, 12);
  w.Key(Ch(4));
  EXPECT_EQ(w.editor->line(), 2);
  EXPECT_EQ(w.editor->column(), 1);
  w.Key(Ch(19));
  EXPECT_EQ(w.editor->line(), 1);
  EXPECT_EQ(w.editor->column(), 12);
  // End goes to the end of the text; moving to a shorter line lowers the column.
  w.Key(Ch(12));
  // ^P is the control key for the end of the line; the key table above does not list it, so its
  // mapping is checked only here.
  w.Key(Ch(16));
  EXPECT_EQ(w.editor->column(), 12);
  w.Key(Ch(24));
  // "gamma" has five characters, so column 12 is cut to 6, just after its text.
  EXPECT_EQ(w.editor->column(), 6);
}

TEST(VisualEditScreen, DrawsTextAtItsOffsetAndDashesPastLine100) {
  std::vector<std::string> lines(100, "");
  lines[0] = "first";
  lines[99] = "last";
  Session s(lines);
  EXPECT_EQ(s.frame.Row(1), std::string(60, ' ') + "Insert");
  EXPECT_EQ(s.editor->top(), 97);
  EXPECT_EQ(s.frame.Row(10), "    last");
  EXPECT_EQ(s.frame.Row(11), "    --");
  s.Key(Ch(15));  // ^O recentres: top = 100 - 7
  EXPECT_EQ(s.editor->top(), 93);
  EXPECT_EQ(s.frame.Row(7 + 7), "    last");
  EXPECT_EQ(s.frame.Row(7 + 8), "    --");
  EXPECT_EQ(s.frame.Row(21), "    --");
  EXPECT_EQ(s.frame.cursor_row_, 14);
  // The cursor stands after "last" at text column 5, and the offset of 4 makes that screen column
  // 9.
  EXPECT_EQ(s.frame.cursor_col_, 9);
}

TEST(VisualEditScreen, RedrawSendsOnlyChangedRowsAndClearsShortenedOnes) {
  Session s({"one", "two", "three"});
  s.Goto(3, 6);
  // Opening the session and moving about have already drawn text, so only the difference from here
  // on counts.
  int before = s.frame.puts_;
  s.Keys("!");
  EXPECT_EQ(s.frame.puts_ - before, 1);
  EXPECT_EQ(s.frame.Row(9), "    three!");
  s.Key(Ch(8));
  s.Key(Ch(8));
  // Two characters went, "!" and "e". The shorter text alone would leave them on screen, so the
  // rest of the row has to be cleared.
  EXPECT_EQ(s.frame.Row(9), "    thre");
  s.Goto(1, 1);
  s.Key(Ch(25));
  EXPECT_EQ(s.frame.Row(7), "    two");
  EXPECT_EQ(s.frame.Row(8), "    thre");
  EXPECT_EQ(s.frame.Row(9), "");
}

TEST(VisualEditScreen, PagingStopsAtTheLimits) {
  Session s({"x"});
  s.Key(Ext(81));
  EXPECT_EQ(s.editor->top(), 13);
  EXPECT_EQ(s.editor->line(), 13);
  for (int i = 0; i < 10; ++i) s.Key(Ext(81));
  EXPECT_EQ(s.editor->top(), 85);
  EXPECT_EQ(s.editor->line(), 85);
  int top = s.editor->top();
  s.Key(Ext(81));
  EXPECT_EQ(s.editor->top(), top);
  for (int i = 0; i < 20; ++i) s.Key(Ext(73));
  EXPECT_EQ(s.editor->top(), 1);
  EXPECT_EQ(s.editor->line(), 1);
}

TEST(VisualEditRun, FrameKeysAnsiSequencesAndInsertModeCarryOver) {
  FakeFrame frame;
  frame.Type("ab");
  frame.Push(Ch(27));  // ESC [ D: left
  frame.Type("[D");
  frame.Type("X");
  frame.Push(Ext(82));  // Ins: overtype from here on
  frame.Push(Ext(platform::scan::kAltS));
  std::vector<std::string> lines;
  bool insert = true;
  EXPECT_EQ(VisualEdit(frame, &lines, &insert), EditOutcome::kSaved);
  // The left arrow puts the cursor between "a" and "b", and insert mode is still on when "X"
  // arrives. The Ins key after it changes only the setting handed back through the pointer.
  EXPECT_EQ(lines, std::vector<std::string>{"aXb"});
  EXPECT_FALSE(insert);
  EXPECT_EQ(frame.finishes_, 1);

  // A lone Escape leaves through the default keys; the frame can ask for hard line ends.
  EditorGeometry geo;
  geo.hard_line_ends = true;
  FakeFrame hard(geo);
  hard.ansi_ = false;
  hard.Type("hi");
  hard.Push(Ch(26));
  hard.Push(Ch(27));
  std::vector<std::string> text = {"line\r"};
  EXPECT_EQ(VisualEdit(hard, &text, &insert), EditOutcome::kLeft);
  // The CR is taken off when the text is opened, so typing continues right after "line", and one
  // CR is put back on leaving. Insert is still off from the run above, which makes no difference
  // at the end of a line.
  EXPECT_EQ(text, std::vector<std::string>{"linehi\r"});
  EXPECT_EQ(hard.helps_, 1);

  FakeFrame abort;
  abort.Push(Ext(platform::scan::kAltA));
  EXPECT_EQ(VisualEdit(abort, &text, &insert), EditOutcome::kAborted);
}

TEST(VisualEditRun, ControlLinesStayOutOfTheWindowAndComeBackUnchanged) {
  const std::vector<std::string> lines = {
      "\x01MSGID: 2:250/17 0a1b2c3d\r", "\x01REPLY: 1:1/1 12345678\r", "Hello\r",
      " * Origin: Here (2:250/17)\r",    "SEEN-BY: 250/17\r",          "\x01PATH: 250/17\r"};
  EditorGeometry geo;
  geo.hard_line_ends = true;
  FakeFrame frame(geo);
  frame.ansi_ = false;
  // The cursor opens after the origin line, the second of the two lines shown, so one move up is
  // enough.
  frame.Push(Ch(5));  // up to the first line of the window: the text's first line
  frame.Push(Ch(12));
  frame.Type("Oh ");
  frame.Push(Ext(platform::scan::kAltS));
  std::vector<std::string> text = lines;
  bool insert = true;
  EXPECT_EQ(VisualEdit(frame, &text, &insert), EditOutcome::kSaved);
  // The window showed only the text: no ^A byte, no kludge, no SEEN-BY.
  EXPECT_EQ(frame.Row(7), "    Oh Hello");
  // The origin line is ordinary text to the editor and stays visible; its own leading space
  // follows the four columns of offset.
  EXPECT_EQ(frame.Row(8), "     * Origin: Here (2:250/17)");
  EXPECT_EQ(frame.Row(9), "");
  for (const std::string& row : frame.grid_) {
    EXPECT_EQ(row.find('\x01'), std::string::npos);
    EXPECT_EQ(row.find("MSGID"), std::string::npos);
    EXPECT_EQ(row.find("SEEN-BY"), std::string::npos);
  }
  std::vector<std::string> want = lines;
  // Only the third line may differ: the held lines must return to their places before and after
  // the text with their CRs intact.
  want[2] = "Oh Hello\r";
  EXPECT_EQ(text, want);
}

}  // namespace
}  // namespace kite::ui
