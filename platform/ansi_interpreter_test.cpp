#include "platform/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_buffer.h"

namespace kite::platform {
namespace {

struct Console {
  Console() : ansi(&screen, [this](std::string_view t) { tunes.emplace_back(t); }) {}
  ScreenBuffer screen;
  AnsiInterpreter ansi;
  std::vector<std::string> tunes;
};

TEST(AnsiInterpreterTest, ColoursThroughTheColourMap) {
  struct Case {
    const char* seq;
    uint8_t attr;
  };
  const Case kCases[] = {
      {"\x1B[1;33m", MakeAttr(14, 0)},         {"\x1B[44m", MakeAttr(7, 1)},
      {"\x1B[31m", MakeAttr(4, 0)},            {"\x1B[0;34;46m", MakeAttr(1, 3)},
      {"\x1B[5;32m", MakeAttr(2, 0, true)},    {"\x1B[1;33m\x1B[0m", MakeAttr(7, 0)},
      {"\x1B[1;36m\x1B[m", MakeAttr(7, 0)},   {"\x1B[1;31;41m\x1B[39;49m", MakeAttr(15, 0)},
      {"\x1B[0;1;37m", MakeAttr(15, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seq);
    Console k;
    k.ansi.Write(c.seq);
    k.ansi.Write("X");
    EXPECT_EQ(k.screen.At(1, 1), (Cell{'X', c.attr}));
    EXPECT_FALSE(k.ansi.collecting());
  }
}

TEST(AnsiInterpreterTest, CursorMovesStayInTheWindow) {
  struct Case {
    const char* seq;
    int x, y;  // window-relative, where the next character lands
  };
  const Case kCases[] = {
      {"\x1B[5;10H", 10, 5},   {"\x1B[5;10f", 10, 5},     {"\x1B[H", 1, 1},
      {"\x1B[99;200H", 80, 23}, {"\x1B[0;0H", 1, 1},       {"\x1B[3;3H\x1B[2A", 3, 1},
      {"\x1B[3;3H\x1B[9A", 3, 1}, {"\x1B[3;3H\x1B[B", 3, 4}, {"\x1B[3;3H\x1B[5C", 8, 3},
      {"\x1B[3;3H\x1B[9D", 1, 3}, {"\x1B[999B\x1B[999C", 80, 23},
      {"\x1B[4;7H\x1B[s\x1B[20;1HAB\x1B[u", 7, 4},
      {"\x1B[99999999999999999999;5H", 5, 23},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seq);
    Console k;
    k.screen.SetWindow(1, 2, 80, 24);  // the console frame's output area
    k.ansi.Write(c.seq);
    EXPECT_EQ(k.screen.WhereX(), c.x);
    EXPECT_EQ(k.screen.WhereY(), c.y);
  }
}

TEST(AnsiInterpreterTest, ClearsFormFeedAndTabs) {
  Console k;
  k.ansi.Write("junk\r\nmore");
  k.ansi.Write("\x1B[2J");
  EXPECT_EQ(k.screen.RowText(1), std::string(80, ' '));
  EXPECT_EQ(k.screen.WhereX(), 1);
  k.ansi.Write("abc\x1B[1;2H\x1B[K");
  EXPECT_EQ(k.screen.RowText(1).substr(0, 3), "a  ");
  k.ansi.Write("\fA\tB\tC");
  EXPECT_EQ(k.screen.RowText(1).substr(0, 18), "A       B       C ");
  k.ansi.Write("\r\n1234567\t8");
  EXPECT_EQ(k.screen.RowText(2).substr(0, 9), "1234567 8");
}

TEST(AnsiInterpreterTest, MusicIsCollectedToCharacter14AndDrawsNothing) {
  Console k;
  k.ansi.Write("a\x1B[MFT120L8O3CDEFGAB#C\x0E" "b");
  ASSERT_EQ(k.tunes.size(), 1u);
  EXPECT_EQ(k.tunes[0], "MFT120L8O3CDEFGAB#C");
  EXPECT_EQ(k.screen.RowText(1).substr(0, 3), "ab ");
}

TEST(AnsiInterpreterTest, BrokenAndOverlongSequencesAreDropped) {
  {
    // A carriage return ends collecting; the text after it is drawn.
    Console k;
    k.ansi.Write("\x1B[12;3\rok");
    EXPECT_EQ(k.screen.RowText(1).substr(0, 3), "ok ");
    EXPECT_FALSE(k.ansi.collecting());
  }
  {
    // ESC followed by anything but '[' is dropped with that byte.
    Console k;
    k.ansi.Write("\x1B" "Zok");
    EXPECT_EQ(k.screen.RowText(1).substr(0, 3), "ok ");
  }
  {
    // Parameters past the limit: the sequence goes, what follows is text.
    Console k;
    k.ansi.Write("\x1B[" + std::string(AnsiInterpreter::kMaxSequence + 1, '1') + "ok");
    EXPECT_FALSE(k.ansi.collecting());
    EXPECT_EQ(k.screen.RowText(1).substr(0, 3), "ok ");
  }
  {
    // A tune that never ends is dropped at the limit, unplayed.
    Console k;
    k.ansi.Write("\x1B[M" + std::string(AnsiInterpreter::kMaxSequence + 5, 'C') + "ok\x0E");
    EXPECT_TRUE(k.tunes.empty());
    EXPECT_FALSE(k.ansi.collecting());
    EXPECT_NE(k.screen.RowText(1).find("ok"), std::string::npos);
  }
  {
    // A sequence the console does not use ends at its final byte.
    Console k;
    k.ansi.Write("\x1B[?7hok\x1B[1Mx");
    EXPECT_EQ(k.screen.RowText(1).substr(0, 4), "okx ");
  }
  {
    // A sequence split across writes goes on with the next one.
    Console k;
    k.ansi.Write("\x1B[1;3");
    EXPECT_TRUE(k.ansi.collecting());
    k.ansi.Write("3mY");
    EXPECT_EQ(k.screen.At(1, 1), (Cell{'Y', MakeAttr(14, 0)}));
  }
}

}  // namespace
}  // namespace kite::platform
