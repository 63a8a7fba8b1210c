/*
 * Feeds scripted caller bytes to the visual editor and checks both ends: the lines left in the
 * message, and the screen an ANSI terminal would show for the bytes sent back. The fixture's Edit
 * runs one whole editing session and passes its output to AnsiScreen. Screen contents, bell count
 * and insert setting carry over from one Edit to the next, so a test that counts bells per case
 * starts with a fresh screen. The tests outside the fixture use a full Session or check the fixed
 * frame pieces directly.
 */
#include "host/messages/host_editor_frame.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/messages/editor_test_caller.h"
#include "host/messages/messages.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/mem_file_system.h"
#include "platform/fake/scripted_line.h"

namespace kite::host {
namespace {

using msgbase::MessageHeader;

// What an ANSI terminal shows for the bytes the board sent: the sequences the
// editor uses (clear, position, clear to end of line, left, colours), CR, LF,
// BS and BEL.
class AnsiScreen {
 public:
  AnsiScreen() { Clear(); }

  // Each call is parsed on its own. A sequence cut off at the end of `bytes` is dropped, not
  // joined with the next call, so a session's output should come in one piece.
  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[j]))) {
          params += bytes[j++];
        }
        if (j < bytes.size()) Sequence(params, bytes[j]);
        i = j;
      } else if (c == '\r') {
        col_ = 1;
      } else if (c == '\n') {
        ++row_;
      } else if (c == '\b') {
        col_ = std::max(1, col_ - 1);
      } else if (c == '\a') {
        ++bells_;
      } else if (c == '\f') {
        Clear();
      } else {
        if (row_ >= 1 && row_ <= 25 && col_ >= 1 && col_ <= 80) {
          text_[row_ - 1][col_ - 1] = c;
          colour_[row_ - 1][col_ - 1] = fg_;
        }
        ++col_;
      }
    }
  }

  // Row text without trailing spaces.
  std::string Row(int row) const {
    std::string s = text_[row - 1];
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole string is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  int ColourAt(int row, int col) const { return colour_[row - 1][col - 1]; }
  int row() const { return row_; }
  int col() const { return col_; }
  int bells() const { return bells_; }

 private:
  void Clear() {
    text_.assign(25, std::string(80, ' '));
    colour_.assign(25, std::vector<int>(80, 7));
    row_ = col_ = 1;
  }
  void Sequence(const std::string& params, char final) {
    std::vector<int> n;
    size_t start = 0;
    // An empty parameter counts as 0 and the loop runs at least once: no parameters give {0},
    // "7;5" gives {7, 5}. That lets the D case read n[0] without a size check.
    while (start <= params.size()) {
      size_t end = params.find(';', start);
      if (end == std::string::npos) end = params.size();
      n.push_back(end > start ? std::stoi(params.substr(start, end - start)) : 0);
      start = end + 1;
    }
    switch (final) {
      case 'J':
        Clear();
        break;
      case 'f':
      case 'H':
        row_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
        col_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
        break;
      case 'K':
        for (int c = col_; c <= 80; ++c) text_[row_ - 1][c - 1] = ' ';
        break;
      case 'D':
        col_ = std::max(1, col_ - std::max(1, n[0]));
        break;
      case 'm': {
        // Maps ANSI colour order to PC colour numbers: 33 becomes 6, and 1;33 becomes 6 + 8 = 14.
        // Bold starts off in each sequence, so it counts only when the 1 comes before the colour
        // in the same one.
        static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        bool bold = false;
        for (int v : n) {
          if (v == 1) bold = true;
          if (v >= 30 && v <= 37) fg_ = kPcColour[v - 30] + (bold ? 8 : 0);
        }
        break;
      }
      default:
        break;
    }
  }

  std::vector<std::string> text_;
  std::vector<std::vector<int>> colour_;
  int row_ = 1, col_ = 1, fg_ = 7, bells_ = 0;
};

MessageHeader Message(const std::vector<std::string>& lines) {
  MessageHeader m;
  m.date = "22 Dec 26  01:02:03";
  m.to = "Mary Jones";
  m.from = "John Smith";
  m.subject = "Lunch";
  for (size_t i = 0; i < lines.size(); ++i) m.lines[i] = lines[i];
  m.line_count = static_cast<int16_t>(lines.size());
  return m;
}

std::vector<std::string> Text(const MessageHeader& m) {
  return std::vector<std::string>(m.lines.begin(), m.lines.begin() + m.line_count);
}

// Padded(s, 30) gives 29 characters, so appended text starts in column 30. A longer string is not
// cut.
std::string Padded(std::string s, int column) {
  s.resize(std::max<size_t>(s.size(), column - 1), ' ');
  return s;
}

class HostEditorFrameTest : public ::testing::Test {
 protected:
  HostEditorFrameTest() { io_->SetAnsi(true); }

  // The caller types `keys` (ending with a lone ESC) into the editor on `m`.
  EditOutcome Edit(MessageHeader& m, std::string_view keys, int limit = 100) {
    // Output from an earlier session is thrown away, so raw_ holds this session's bytes alone,
    // while screen_ goes on from what it showed before.
    line_.ClearOutput();
    line_.AddInput(keys);
    EditOutcome outcome =
        VisualEdit(*io_, m, 12, "Local chat", limit, &insert_, nullptr, &clock_, &waiter_);
    raw_ = line_.TakeOutput();
    screen_.Feed(raw_);
    return outcome;
  }

  // Declared first because the references below are bound to its members.
  ScriptedCaller caller_;
  platform::FakeClock& clock_ = caller_.clock;
  platform::FakeInputWaiter& waiter_ = caller_.waiter;
  platform::ScriptedLine& line_ = caller_.line;
  std::unique_ptr<SessionIo>& io_ = caller_.io;
  bool insert_ = true;
  AnsiScreen screen_;
  std::string raw_;
};

TEST_F(HostEditorFrameTest, DrawsHeaderBoxSeparatorAndText) {
  MessageHeader m = Message({"Hello there\r"});
  m.reply_to = 7;
  EXPECT_EQ(Edit(m, "\033"), EditOutcome::kLeft);

  const auto box = HostEditorBox(true);
  EXPECT_EQ(
      screen_.Row(1),
      Padded(Padded(Padded("Date: 22 Dec 26  01:02:03", 30) + "Local chat", 45) + " Number: 12",
             61) +
          box[0]);
  EXPECT_EQ(screen_.Row(2), Padded(Padded("  To: Mary Jones", 30) + "Refer#: 7", 61) + box[1]);
  EXPECT_EQ(screen_.Row(3), Padded("From: John Smith", 61) + box[2]);
  EXPECT_EQ(screen_.Row(4), Padded("Subj: Lunch", 61) + box[3]);
  EXPECT_EQ(screen_.Row(5), "");
  EXPECT_EQ(screen_.Row(6), "    " + std::string(72, '-'));
  EXPECT_EQ(screen_.Row(7), "    Hello there");
  for (int r = 8; r <= 21; ++r) EXPECT_EQ(screen_.Row(r), "") << r;
  struct Colour {
    int row, col, colour;
  };
  // Column 7 is the first one after the six-character labels, so rows 1 to 4 check the colour of
  // each value. Row 7, column 5 is the first character of the text itself.
  for (const Colour& c : {Colour{1, 1, 7}, Colour{1, 7, 5}, Colour{2, 7, 14}, Colour{3, 7, 10},
                          Colour{4, 7, 3}, Colour{7, 5, 7}}) {
    EXPECT_EQ(screen_.ColourAt(c.row, c.col), c.colour) << c.row << "," << c.col;
  }
  // Left on row 23, column 1; the text is kept (a hard line end is the saver's job).
  EXPECT_EQ(screen_.row(), 23);
  EXPECT_EQ(screen_.col(), 1);
  EXPECT_EQ(Text(m), (std::vector<std::string>{"Hello there"}));
}

// The text goes through "Hello world", "Hello Jorld" once J overtypes the w, and "Hello Jrld"
// after Del, before the last key makes it "Hello Jrl!".
TEST_F(HostEditorFrameTest, InsertOvertypeAndCursorKeySequences) {
  MessageHeader m = Message({});
  // Home (ESC [ H), Ins as VT key (ESC [ 2 ~), Del (ESC [ 3 ~), Ctrl-Right
  // (ESC [ 1 ; 5 C) and an SS3 arrow (ESC O D).
  EXPECT_EQ(Edit(m, "world\033[HHello \033[2~J\033[3~\033[1;5C\033OD!\033"), EditOutcome::kLeft);
  // Hello typed before world; J over w; Del takes the o; word right to the
  // end, one left, ! over d.
  EXPECT_EQ(Text(m), (std::vector<std::string>{"Hello Jrl!"}));
  EXPECT_EQ(screen_.Row(7), "    Hello Jrl!");
  EXPECT_EQ(screen_.Row(2).substr(60), HostEditorBox(false)[1]);
  EXPECT_FALSE(insert_);
  // No part of a sequence was typed as text.
  EXPECT_EQ(screen_.Row(7).find('['), std::string::npos);
}

TEST_F(HostEditorFrameTest, SmallCursorMovesAreCheap) {
  MessageHeader m = Message({"abc"});
  Edit(m, "\033");
  // Home then one step right: the character under the cursor is sent again.
  Edit(m, "\033[H\033[C\033");
  // Home sends the position of row 7, column 5. The step right then resends the a found there, and
  // the jump to row 23 on leaving follows at once.
  EXPECT_NE(raw_.find("\033[7;5fa\033[23;1f"), std::string::npos) << raw_;
  // One step left is ESC [ D.
  Edit(m, "\033[D\033");
  EXPECT_NE(raw_.find("\033[D"), std::string::npos);
}

// The text up to "over" is 70 characters and " to" would make it 73, past the width of 72, so the
// break comes before "to". The blank at the break is dropped, which is why joining the lines with
// one space gives the text back.
TEST_F(HostEditorFrameTest, TypingPastTheEdgeWrapsTheLastWord) {
  MessageHeader m = Message({});
  const std::string text =
      "Typing a long sentence in the visual editor carries the last word over to the next "
      "line";
  EXPECT_EQ(Edit(m, text + "\033"), EditOutcome::kLeft);
  ASSERT_EQ(m.line_count, 2);
  EXPECT_LE(m.lines[0].size(), 72u);
  EXPECT_EQ(m.lines[0] + " " + m.lines[1], text);
  EXPECT_EQ(m.lines[1], "to the next line");
  EXPECT_EQ(screen_.Row(7), "    " + m.lines[0]);
  EXPECT_EQ(screen_.Row(8), "    to the next line");
}

// Five lines become three: joining stops at the empty line that ends the paragraph, and a full
// stop is followed by two blanks.
TEST_F(HostEditorFrameTest, ReformatPullsWordsUp) {
  MessageHeader m = Message({"one two", "three four.", "five", "", "next paragraph"});
  // Up to line 1 (the cursor starts on the last line), ^B.
  EXPECT_EQ(Edit(m, "\033[A\033[A\033[A\033[A\x02\033"), EditOutcome::kLeft);
  EXPECT_EQ(Text(m), (std::vector<std::string>{"one two three four.  five", "", "next paragraph"}));
  EXPECT_EQ(screen_.Row(7), "    one two three four.  five");
  EXPECT_EQ(screen_.Row(8), "");
  EXPECT_EQ(screen_.Row(9), "    next paragraph");
  EXPECT_EQ(screen_.Row(10), "");
  // Row 11 showed "next paragraph" before the text moved up, so this checks that the old copy was
  // cleared.
  EXPECT_EQ(screen_.Row(11), "");
}

TEST_F(HostEditorFrameTest, EchoAreaLimitRefusesNewLinesWithABell) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 97; ++i) lines.push_back("l" + std::to_string(i));
  struct Case {
    const char* name;
    int limit;
    int bells;
    std::vector<std::string> tail;  // lines 97.. afterwards
  };
  const Case kCases[] = {
      {"echo area: 97 lines, Enter and typing below refused", 97, 2, {"l97x"}},
      {"other area: both go in", 100, 0, {"l97", "x", "y"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MessageHeader m = Message(lines);
    screen_ = AnsiScreen();
    // Enter at the end of line 97, type x, go down, type y.
    Edit(m, "\rx\033[By\033", c.limit);
    EXPECT_EQ(screen_.bells(), c.bells);
    std::vector<std::string> tail(m.lines.begin() + 96, m.lines.begin() + m.line_count);
    EXPECT_EQ(tail, c.tail);
    EXPECT_EQ(m.lines[95], "l96");
  }
}

TEST_F(HostEditorFrameTest, AnUntouchedEmptyEditorGivesNoLines) {
  // The editor stands on one empty line here, which has to come back as a count of 0, not 1.
  MessageHeader m = Message({});
  Edit(m, "\033");
  EXPECT_EQ(m.line_count, 0);
  // ^U leaves too.
  Edit(m, "hi\x15");
  EXPECT_EQ(Text(m), (std::vector<std::string>{"hi"}));
}

// Random caller keys (control keys, pieces of sequences, text) never leave a
// control character in the text nor grow an echo-area message past its limit.
TEST_F(HostEditorFrameTest, HostileKeysKeepTheTextCleanAndWithinTheLimit) {
  std::mt19937 rng(1234);
  // The last piece is built with a count because a "\0" literal would give an empty string.
  const std::string pieces[] = {"\033", "[",
                                "O",    "~",
                                ";",    "5",
                                "2",    "A",
                                "B",    "C",
                                "D",    "\r",
                                "\t",   " ",
                                "word", "\x7f",
                                "\x01", "\x07",
                                "\x0e", "\x02",
                                "\x19", "\x0a",
                                "\x16", "\x14",
                                "\x1a", std::string(1, '\0')};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> lines;
    for (int i = 0; i < 90; ++i) lines.push_back("line " + std::to_string(i));
    MessageHeader m = Message(lines);
    std::string keys;
    for (int k = 0; k < 400; ++k) keys += pieces[rng() % std::size(pieces)];
    // The random keys can leave the editor early, and what was then left unread must not run into
    // the next round.
    line_.PurgeInput();
    // One ^U may be used up as the key that leaves a help screen, so several are sent.
    Edit(m, keys + "\x15\x15\x15", 97);
    EXPECT_LE(m.line_count, 97);
    for (int i = 0; i < m.line_count; ++i) {
      for (char c : m.lines[i]) {
        EXPECT_TRUE(static_cast<uint8_t>(c) >= 32 || c == '\t') << "line " << i + 1;
      }
    }
  }
}

// The board's entry point: help from the conference's help file, the insert
// setting kept between uses, the area's line limit, controls taken out.
TEST(HostVisualEditSessionTest, HelpInsertSettingAndCleanText) {
  platform::FakeClock clock;
  platform::FakeInputWaiter waiter(&clock);
  platform::ScriptedLine line;
  platform::MemFileSystem fs(&clock);
  platform::Platform p;
  p.fs = &fs;
  p.clock = &clock;
  p.line = &line;
  p.waiter = &waiter;
  HostRegistry registry;
  Session s(p, registry);
  // The last table gives conference 1 the help file EDHELP, so the editor's help is read from
  // EDHELPV, the file written below.
  s.control = ParseControlFile(
      "AREATABLE\n1 ECHO Echo_chat c:\\echo E N N 0 0\nENDAREATABLE\n"
      "CONFERENCETABLE\n1 Main 1 0 0 WEL 3 BUL 0\nENDCONFERENCETABLE\n"
      "CON2TABLE\n1 Sysop None EDHELP\nENDCON2TABLE\n");
  IoSettings settings;
  settings.port_speed = 2400;
  s.set_io(std::make_unique<SessionIo>(p, settings, &s));
  ASSERT_TRUE(s.io().OpenPort().ok());
  s.io().SetAnsi(true);
  s.user.graphics_mode = 2;
  ASSERT_TRUE(SelectConference(s, 1));
  ASSERT_TRUE(fs.WriteFile("EDHELPV", "The editor's help\r\n").ok());

  // The literal is split after \x01 because the letters d, e and f would otherwise be read as
  // further hex digits of the escape.
  MessageHeader m =
      Message({"abc\x01"
               "def\x1b[2J\r"});
  // ^Z, after a while a key to leave the help, Ins, leave.
  line.AddInput("\x1a");
  line.AddIdle(100);
  line.AddInput("q\033[2~\033");
  VisualEditMessage(s, &m, 5, "Echo chat");
  const std::string out = line.TakeOutput();
  const size_t help = out.find("The editor's help");
  ASSERT_NE(help, std::string::npos);
  // Shown from the top left of the cleared screen, whatever the terminal does on a clear.
  const size_t clear = out.rfind("\033[2J", help);
  ASSERT_NE(clear, std::string::npos);
  EXPECT_NE(out.substr(clear, help - clear).find("\033[1;1f"), std::string::npos);
  // The \x01 and the ESC are taken out, while the [2J left behind stays as plain text.
  EXPECT_EQ(Text(m), (std::vector<std::string>{"abcdef[2J"}));
  EXPECT_FALSE(Messages(s).insert_mode);

  line.AddInput("\033");
  VisualEditMessage(s, &m, 5, "Echo chat");
  // The second session opens in overtype because it starts from the setting the first one stored.
  EXPECT_NE(line.TakeOutput().find(HostEditorBox(false)[1]), std::string::npos);
}

TEST(VisualEditHostFrame, BoxRowsSeparatorAndGeometry) {
  const std::array<std::string, 4> insert = HostEditorBox(true);
  EXPECT_EQ(insert[0], "\xDA\xC4Visual Editor\xC4\xBF");
  EXPECT_EQ(insert[1], "\xB3  Insert Mode  \xB3");
  EXPECT_EQ(insert[2], "\xB3 (Ctrl-Z)=Help \xB3");
  EXPECT_EQ(insert[3], "\xC0\xC4(Escape)=Exit\xC4\xD9");
  EXPECT_EQ(HostEditorBox(false)[1], "\xB3 Overtype Mode \xB3");
  for (const std::string& row : insert) EXPECT_EQ(row.size(), 17u);
  EXPECT_EQ(HostEditorSeparator(), "    " + std::string(72, '-'));
  EditorGeometry g = HostEditorGeometry();
  EXPECT_EQ(g.first_row, 7);
  EXPECT_EQ(g.first_row + g.window_rows - 1, 21);
  EXPECT_EQ(g.scroll_step, 12);
  EXPECT_EQ(g.centre, 7);
  EXPECT_EQ(g.cache_width, 72);
  // An offset of 4 puts the text's first character in screen column 5, under the first dash of the
  // separator.
  EXPECT_EQ(g.column_offset, 4);
  EXPECT_FALSE(g.hard_line_ends);
}

}  // namespace
}  // namespace kite::host
