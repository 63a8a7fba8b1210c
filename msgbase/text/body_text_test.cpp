/*
 * Pins down the edge cases of splitting, joining, quote detection, control-line handling and the
 * two control-byte filters. Most tests run a table of cases and name the current one with
 * SCOPED_TRACE, so a failure inside the loop shows which row it came from. Expected values are
 * written out in full, not computed with the code under test, except where a round trip is the
 * point.
 */
#include "msgbase/text/body_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kite::msgbase {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The rule for the end of the text is the delicate one. In "a\r\r" the position after the first
// line is 2, where a lone final CR stands, so splitting stops with one line. In "a\rb" the last
// byte is not a CR, so the line is kept. Three CRs after the "a" leave one empty line.
TEST(SplitBodyLinesTest, Cases) {
  struct Case {
    const char* name;
    std::string raw;
    std::vector<std::string> lines;
  } const kCases[] = {
      {"empty line in the middle", "a\r\rb\r", {"a", "", "b"}},
      {"final empty line is not produced", "a\r\r", {"a"}},
      {"no final CR keeps the last line", "a\rbc", {"a", "bc"}},
      {"one-character last line without CR is kept", "a\rb", {"a", "b"}},
      {"empty text is one empty line", "", {""}},
      {"LF stays in the line", "a\r\n\rb\r", {"a", "\n", "b"}},
      {"two empty lines before the end keep one", "a\r\r\r", {"a", ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(SplitBodyLines(c.raw), ElementsAreArray(c.lines));
  }
}

TEST(SplitBodyLinesTest, CutsLongLinesAndStopsAt512Lines) {
  // The 45 characters past the limit are dropped, not carried into a second line, which is why the
  // size must be 1.
  std::string raw = std::string(300, 'x') + "\r";
  auto lines = SplitBodyLines(raw);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));

  std::string many;
  // Lines are numbered from 0, so the 512th and last one kept reads "511"; the other 88 are
  // ignored.
  for (int i = 0; i < 600; ++i) many += std::to_string(i) + "\r";
  lines = SplitBodyLines(many);
  ASSERT_EQ(lines.size(), kMaxSplitLines);
  EXPECT_EQ(lines.back(), "511");
}

TEST(JoinBodyLinesTest, EveryLineGetsExactlyOneCr) {
  // The result matches the first line by coincidence: "one" loses both CRs and gets one back, and
  // the empty line adds the second.
  std::vector<std::string> lines = {"one\r\r", ""};
  EXPECT_EQ(JoinBodyLines(lines), "one\r\r");
  lines = {"soft", "hard\r", "x"};
  EXPECT_EQ(JoinBodyLines(lines), "soft\rhard\rx\r");
  EXPECT_EQ(JoinBodyLines({}), "");
}

TEST(JoinBodyLinesTest, SplitOfJoinGivesTheLinesBack) {
  // The round trip holds because no line contains a CR or passes 255 characters, and the last one
  // is not empty. {"a", ""} would join to "a\r\r" and split back to {"a"} alone.
  std::vector<std::string> lines = {"Hello", "", "  > quoted", "last"};
  EXPECT_THAT(SplitBodyLines(JoinBodyLines(lines)), ElementsAreArray(lines));
}

// The limits are an index of 3 for the first '>' and a length of 2: "ABC>" just passes, "ABCD> x"
// has it at index 4, and ">" alone is too short.
TEST(IsQuoteLineTest, Cases) {
  struct Case {
    const char* line;
    bool quote;
  } const kCases[] = {
      {"> text", true},   {"AB> text", true}, {"  > x", true},     {"ABC>", true}, {">", false},
      {"ABCD> x", false}, {"", false},        {"no quote", false}, {"x >", true},  {">>", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsQuoteLine(c.line), c.quote);
  }
}

TEST(TakeControlLinesTest, KludgesAndTheClosingRunAreHeldAndComeBackUnchanged) {
  // A message of control lines alone goes wholly to the tail, ^A lines included, since the closing
  // run then reaches back to the first line.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> text, head, tail;
    bool round_trip = true;
  } const kCases[] = {
      {"kludges first, seen-by and path last",
       {"\x01MSGID: 2:250/17 0a1b2c3d\r", "\x01REPLY: 1:1/1 12345678", "Hello", "",
        " * Origin: Here (2:250/17)", "SEEN-BY: 250/17 18", "\x01PATH: 250/17"},
       {"Hello", "", " * Origin: Here (2:250/17)"},
       {"\x01MSGID: 2:250/17 0a1b2c3d\r", "\x01REPLY: 1:1/1 12345678"},
       {"SEEN-BY: 250/17 18", "\x01PATH: 250/17"}},
      {"a kludge inside the text goes with the head",
       {"one", "\x01Via 2:250/1", "two"}, {"one", "two"}, {"\x01Via 2:250/1"}, {}, false},
      {"a SEEN-BY line inside the text is text",
       {"SEEN-BY: is what echoes carry", "more"}, {"SEEN-BY: is what echoes carry", "more"},
       {}, {}},
      {"nothing but control lines", {"\x01INTL 1:1/1 2:2/2", "SEEN-BY: 1/1"}, {}, {},
       {"\x01INTL 1:1/1 2:2/2", "SEEN-BY: 1/1"}},
      {"no control lines", {"a", "b"}, {"a", "b"}, {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A copy, because TakeControlLines edits its argument in place and the original is needed for
    // the round-trip comparison.
    std::vector<std::string> lines = c.lines;
    const HeldControlLines held = TakeControlLines(&lines);
    EXPECT_THAT(lines, ElementsAreArray(c.text));
    EXPECT_THAT(held.head, ElementsAreArray(c.head));
    EXPECT_THAT(held.tail, ElementsAreArray(c.tail));
    // Back around the same text: the message as it was, but for a kludge
    // that stood inside the text, which comes back at the top.
    if (c.round_trip) {
      EXPECT_THAT(WithControlLines(held, lines), ElementsAreArray(c.lines));
    }
  }
}

TEST(HarmlessTextTest, EscapeSequencesGoAndControlBytesBecomeDots) {
  // The "UTF-8 CSI" text is written as two literals because a hex escape takes in every hex digit
  // that follows, so \x9b2 would be read as one character. The text with a NUL is given its length
  // of 5, as it would otherwise end at the NUL.
  struct Case {
    const char* name;
    std::string text;
    bool keep_tab;
    std::string shown;
  } const kCases[] = {
      {"escape sequence", "a\033[2Jb", true, "ab"},
      {"colours and moves", "\033[1;31mred\033[10;5H\033[0m.", true, "red."},
      {"music", "x\033[MFT120O3CDEFGAB\x0Ey", true, "xy"},
      {"music never ended", "x\033[Mnote", true, "xnote"},
      {"window title", "a\033]0;owned\ab\033]2;t\033\\c", true, "abc"},
      {"escape and one byte", "a\033cb", true, "ab"},
      {"cut at the end", "a\033[12;", true, "a"},
      {"lone escape", "a\033", true, "a"},
      {"bell, NUL, DEL", std::string("x\a\0\x7fy", 5), true, "x...y"},
      {"tab kept for a terminal", "a\tb", true, "a\tb"},
      {"tab dotted for a screen cell", "a\tb", false, "a.b"},
      {"code page letters untouched", "caf\x82 \xb0", false, "caf\x82 \xb0"},
      {"UTF-8 CSI",
       "a\xc2\x9b"
       "2Jb",
       false, "a.2Jb"},
      {"UTF-8 C1 at the very end", "a\xc2\x80", true, "a."},
      {"UTF-8 letter after C2 stays", "\xc2\xa9 \xc2", false, "\xc2\xa9 \xc2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Leaves the third argument at its default, kCodePage, which is why the lone \x82 in the
    // letters case stays.
    EXPECT_EQ(HarmlessText(c.text, c.keep_tab), c.shown);
  }
}

// On a terminal of unknown kind a lone 0x9B is CSI and 0x85 is NEL.
TEST(HarmlessTextTest, C1BytesBecomeDotsOnAnyTerminal) {
  // 0x9B is replaced alone and its "2J" stays as text, since only ESC starts a removal. 0x80 and
  // 0x9F are the two ends of the C1 range, and 0xA0 just above it is kept.
  EXPECT_EQ(HarmlessText("a\x9b"
                         "2J\x85\x80\x9f\xa0z",
                         true, ShownOn::kAnyTerminal),
            "a.2J...\xa0z");
  // The same 0x9B passes unchanged here, where it counts as a letter.
  EXPECT_EQ(HarmlessText("a\x9b"
                         "2J",
                         true, ShownOn::kCodePage),
            "a\x9b"
            "2J");
}

TEST(HarmlessTextTest, PlainOutputKeepsLineEndsAndKludgeMarks) {
  std::string shown;
  // The length 15 covers the whole literal without its terminator. ESC turns into a dot while
  // "[2J" stays, 0xE9 lies above the C1 range and is kept, and the closing 0x0E becomes the last
  // dot.
  for (char c : std::string("a\r\n\tb\x1b[2J\x07\x9b\x7f\xe9\x01\x0e", 15)) {
    shown += HarmlessOutputByte(c);
  }
  EXPECT_EQ(shown, "a\r\n\tb.[2J...\xe9\x01.");
}

}  // namespace
}  // namespace kite::msgbase
