#include "host/nodes/sysop_chat.h"

#include <gtest/gtest.h>

namespace kite::host {
namespace {

int Fixed(int n) { return n - 1; }

TEST(PageTuneTest, StepsAndLengths) {
  struct Case {
    int number;
    size_t tones;
    int first_hz;
    int last_hz;
    int length_ms;
  } const kCases[] = {
      {1, 0, 0, 0, 500},
      {2, 3, 3500, 4000, 3 * 48 + 150},
      {3, 106, 12000, 1500, 106 * 6},
      {4, 1, 12500, 12500, 1019},
      {5, 140, 5700, 14700, 140 * 5 + 300},
      {6, 15, 300, 1700, 15 * 9},
      {7, 60, 523, 659, 60 * 40 + 1400},
      {8, 5, 500, 1300, 5 * 41},
      {0, 0, 0, 0, 500},  // out of range plays tune 1
      {99, 0, 0, 0, 500},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    auto tune = PageTune(c.number, Fixed);
    std::vector<int> hz;
    for (const auto& s : tune) {
      if (s.kind == TuneStep::Kind::kTone) hz.push_back(s.hz);
    }
    EXPECT_EQ(hz.size(), c.tones);
    if (!hz.empty()) {
      EXPECT_EQ(hz.front(), c.first_hz);
      EXPECT_EQ(hz.back(), c.last_hz);
    }
    EXPECT_EQ(TuneLengthMs(tune), c.length_ms);
    // Every tune ends with the speaker off.
    EXPECT_EQ(tune.back().kind, TuneStep::Kind::kSilence);
  }
  EXPECT_EQ(PageTune(1, Fixed).front().kind, TuneStep::Kind::kBell);
}

TEST(PageTuneTest, RandomLengthsStayBelow49) {
  int asked = 0;
  auto tune = PageTune(2, [&asked](int n) {
    asked = n;
    return n - 1;
  });
  EXPECT_EQ(asked, 49);
  EXPECT_EQ(tune[0].ms, 48);
}

TEST(PageTuneTest, NextAndPreviousWrap) {
  EXPECT_EQ(NextTune(1), 2);
  EXPECT_EQ(NextTune(8), 1);
  EXPECT_EQ(PreviousTune(1), 8);
  EXPECT_EQ(PreviousTune(5), 4);
}

TEST(ChatKeyAllowedTest, OnlyPrintableAndChatKeys) {
  for (int k = 0; k < 256; ++k) {
    bool want = (k >= 32 && k <= 126) || k == 8 || k == 13 || k == 27;
    EXPECT_EQ(ChatKeyAllowed(static_cast<uint8_t>(k)), want) << k;
  }
}

std::string Type(ChatLine& line, const std::string& keys) {
  std::string out;
  for (char k : keys) out += line.Take(k);
  return out;
}

TEST(ChatLineTest, WordPastColumn75MovesWhole) {
  ChatLine line;
  std::string prefix(70, 'x');
  Type(line, prefix + " ");  // break at column 71
  std::string out = Type(line, "hello");
  // h..o reach columns 72..76; the 'o' passes 75, so the word is erased back
  // to the break and reprinted on a new line.
  std::string want =
      "hell"
      "o";
  for (int i = 0; i < 5; ++i) want += "\b \b";
  want += "\r\nhello";
  EXPECT_EQ(out, want);
  EXPECT_EQ(line.column(), 5);
  // Later words wrap on the new line's own break, not the old one.
  EXPECT_EQ(Type(line, " a"), " a");
}

TEST(ChatLineTest, NoBreakJustStartsANewLine) {
  ChatLine line;
  std::string out = Type(line, std::string(76, 'y'));
  EXPECT_EQ(out, std::string(76, 'y') + "\r\n");
  EXPECT_EQ(line.column(), 0);
}

TEST(ChatLineTest, BackspaceAndReturn) {
  ChatLine line;
  EXPECT_EQ(line.Take(8), "");  // nothing to erase
  EXPECT_EQ(Type(line, "ab\b"), "ab\b \b");
  EXPECT_EQ(line.column(), 1);
  EXPECT_EQ(line.Take(13), "\r\n");
  EXPECT_EQ(line.column(), 0);
  // After erasing a blank the old break no longer counts.
  ChatLine l2;
  Type(l2, std::string(70, 'x') + " \b");
  EXPECT_EQ(Type(l2, "abcdef"), "abcdef\r\n");
}

}  // namespace
}  // namespace kite::host
