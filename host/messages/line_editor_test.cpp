/*
 * Feeds scripted keystrokes to EnterLines and compares the stored lines, the line count and the
 * characters sent back to the caller. The fixture owns one scripted caller; its Enter helper
 * queues the keys, runs the editor to its end and returns the output of that run, while Text reads
 * back the counted lines. Keys the editor does not consume stay queued, so tests that loop over
 * runs ending early have to purge the input in between. The last test needs no caller and checks
 * EntryLineLimit by area kind.
 */
#include "host/messages/line_editor.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/messages/editor_test_caller.h"

namespace kite::host {
namespace {

using msgbase::MessageHeader;

class LineEditorTest : public ::testing::Test {
 protected:
  // Types `keys` into `message` with the given limit; returns what was sent.
  std::string Enter(std::string_view keys, MessageHeader& message, int limit = 100) {
    // Drops output left from an earlier run, but not queued keys. The keys passed in have to end
    // entry themselves, by an empty line or by reaching the limit.
    line_.ClearOutput();
    line_.AddInput(keys);
    EnterLines(*io_, 15, limit, message);
    return line_.TakeOutput();
  }

  static std::vector<std::string> Text(const MessageHeader& m) {
    // Lines past line_count are left out because they may hold old text or the empty line that
    // ended entry.
    return std::vector<std::string>(m.lines.begin(), m.lines.begin() + m.line_count);
  }

  // Has to stay declared before the two references below: members are initialized in declaration
  // order, and both bind to parts of it.
  ScriptedCaller caller_;
  platform::ScriptedLine& line_ = caller_.line;
  std::unique_ptr<SessionIo>& io_ = caller_.io;
};

TEST_F(LineEditorTest, WrapsAndEditsLines) {
  // The lengths put the last space on either side of the wrap column. After 64 letters it sits in
  // column 65, so at the 73rd character, the i, "bcdefghi" moves down and j follows it. After 59
  // letters it sits in column 60, so the 13 b fill the line to 73 and c opens the next one.
  const std::string a64(64, 'a'), a59(59, 'a'), b13(13, 'b');
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"the word after a space beyond column 60 moves down, the space is dropped",
       a64 + " bcdefghij\r\r",
       {a64, "bcdefghij\r"}},
      {"no space: the line is cut at 73 characters",
       std::string(80, 'x') + "\r\r",
       {std::string(73, 'x'), std::string(7, 'x') + "\r"}},
      {"a last space at column 60 is not beyond it: nothing moves",
       a59 + " " + b13 + "c\r\r",
       {a59 + " " + b13, "c\r"}},
      {"a space typed at column 73 ends the line",
       std::string(72, 'y') + " z\r\r",
       {std::string(72, 'y'), "z\r"}},
      {"backspace drops the last character, on an empty line nothing",
       "\bab\b\bcd\x7f"
       "e\r\r",
       {"ce\r"}},
      {"control characters other than tab are not typed",
       std::string("a\x1b[A\x01\x07") + '\0' +
           "b\tc\x1b"
           "d\r\r",
       {"ab\tcd\r"}},
      {"an empty first line ends entry at once", "\r", {}},
      {"lines end in a CR, an empty line ends entry", "one\rtwo\r\r", {"one\r", "two\r"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MessageHeader m;
    Enter(c.keys, m);
    EXPECT_EQ(Text(m), c.want);
  }
}

TEST_F(LineEditorTest, ShowsNumberedPromptsAndErasesTheWrappedWord) {
  MessageHeader m;
  for (int i = 0; i < 8; ++i) m.lines[i] = "old\r";
  m.line_count = 8;
  std::string out = Enter("hi\r" + std::string(64, 'a') + " bcdefghi\r\r", m);
  std::string want = " 9:hi\r\n10:" + std::string(64, 'a') + " bcdefghi";
  for (int i = 0; i < 8; ++i) want += "\b \b";
  want += "\r\n11:bcdefghi\r\n12:\r\n";
  EXPECT_EQ(out, want);
  EXPECT_EQ(m.line_count, 11);
  EXPECT_EQ(m.lines[7], "old\r");
  EXPECT_EQ(m.lines[8], "hi\r");
}

TEST_F(LineEditorTest, TypedTextIsInTheMessageColourForAnsiCallers) {
  // Without this, SetColor adds nothing to the output, as the exact strings in the neighbouring
  // tests show.
  io_->SetAnsi(true);
  MessageHeader m;
  std::string out = Enter("x\r\r", m);
  // Prompt in the caller's colour (7), text in 15, the caller's colour again at the end.
  EXPECT_EQ(out, "\033[00;37m 1:\033[01;37mx\r\n\033[00;37m 2:\033[01;37m\r\n\033[00;37m");
}

TEST_F(LineEditorTest, StopsAtTheLineLimit) {
  auto lines = [](int n) {
    std::string keys;
    for (int i = 1; i <= n; ++i) keys += "l" + std::to_string(i) + "\r";
    return keys;
  };
  struct Case {
    const char* name;
    int limit;
    int existing;
    std::string keys;
    int want_count;
    std::string want_last_typed;  // the line before the empty limit line
  };
  const Case kCases[] = {
      {"99 typed lines reach line 100", 100, 0, lines(99) + "more\r", 100, "l99\r"},
      {"an echo area stops three lines earlier", 97, 0, lines(96) + "more\r", 97, "l96\r"},
      {"appending to existing text counts it", 100, 90, lines(9) + "more\r", 100, "l9\r"},
      {"a wrap on the last line keeps the typed text on it", 100, 98, std::string(80, 'w') + "\r",
       100, std::string(73, 'w')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MessageHeader m;
    for (int i = 0; i < c.existing; ++i) m.lines[i] = "x\r";
    m.line_count = static_cast<int16_t>(c.existing);
    // Old text on the limit line shows that the editor clears that line instead of merely counting
    // it.
    m.lines[c.limit - 1] = "stale";
    // The previous case stopped at the limit and left its remaining keys queued; they would be
    // typed into this message.
    line_.PurgeInput();
    std::string out = Enter(c.keys, m, c.limit);
    EXPECT_EQ(m.line_count, c.want_count);
    EXPECT_EQ(m.lines[c.want_count - 2], c.want_last_typed);
    EXPECT_EQ(m.lines[c.want_count - 1], "");
    EXPECT_NE(out.find("Message line limit has been reached.\r\n"), std::string::npos);
    EXPECT_EQ(out.find("more"), std::string::npos) << "typing went on past the limit";
  }
}

TEST_F(LineEditorTest, NoPagePauseWhileTyping) {
  MessageHeader m;
  std::string keys;
  for (int i = 0; i < 30; ++i) keys += "line\r";
  const std::string out = Enter(keys + "\r", m);
  EXPECT_EQ(m.line_count, 30);
  EXPECT_EQ(out.find("<More>"), std::string::npos);
  // Page pausing is still switched on, so its absence above comes from how the editor sends line
  // ends.
  EXPECT_TRUE(io_->page_pause());
}

TEST_F(LineEditorTest, AtTheLimitAlreadyNothingChanges) {
  MessageHeader m;
  for (int i = 0; i < 97; ++i) m.lines[i] = "x\r";
  m.line_count = 97;
  std::string out = Enter("", m, 97);
  EXPECT_EQ(out, "Message line limit has been reached.\r\n");
  EXPECT_EQ(m.line_count, 97);
  EXPECT_EQ(m.lines[96], "x\r");
}

// Random caller keys never leave a control character in the text, a line
// longer than the wrap allows, or more lines than the limit.
TEST_F(LineEditorTest, HostileKeysKeepTheTextCleanAndWithinTheLimit) {
  // The fixed seed gives the same key sequences on each run, so a failing round can be repeated.
  std::mt19937 rng(99);
  const std::string pieces[] = {"\033",
                                "[",
                                "A",
                                "\r",
                                "\t",
                                " ",
                                "word",
                                "\b",
                                "\x7f",
                                "\x01",
                                "\x07",
                                "\x1a",
                                std::string(1, '\0'),
                                "\xb0"};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    MessageHeader m;
    m.line_count = static_cast<int16_t>(rng() % 96);
    std::string keys;
    for (int k = 0; k < 600; ++k) {
      const std::string& p = pieces[rng() % std::size(pieces)];
      // Mostly text, so that lines fill and wrap.
      keys += (p == "\r" && rng() % 4 != 0) ? std::string("x") : p;
    }
    line_.PurgeInput();
    // A CR right after ESC [ is taken as the end of that sequence.
    Enter(keys + "\r\r\r", m, 97);
    EXPECT_LE(m.line_count, 97);
    for (int i = 0; i < m.line_count; ++i) {
      std::string text = m.lines[i];
      if (!text.empty() && text.back() == '\r') text.pop_back();
      // 73 is the wrap width of 72 plus the character that triggers the wrap; the stored CR was
      // removed first because it is not counted.
      EXPECT_LE(text.size(), 73u) << "line " << i + 1;
      for (char c : text) {
        // The cast keeps characters from 128 up, such as 0xb0, from comparing as negative where
        // char is signed.
        EXPECT_TRUE(static_cast<uint8_t>(c) >= 32 || c == '\t') << "line " << i + 1;
      }
    }
  }
}

TEST(EntryLineLimitTest, EchoAreasKeepRoomForTearAndOrigin) {
  struct Case {
    int kind;
    bool international;
    int want;
  };
  // Only the kind decides: echo areas get 100 - 3 = 97 with or without the international flag.
  const Case kCases[] = {{kAreaKindEcho, false, 97},
                         {kAreaKindEcho, true, 97},
                         {kAreaKindNet, false, 100},
                         {kAreaKindB, false, 100},
                         {kAreaKindAuto, false, 100}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    AreaEntry area;
    area.kind = c.kind;
    area.international = c.international;
    EXPECT_EQ(EntryLineLimit(area), c.want);
  }
}

}  // namespace
}  // namespace kite::host
