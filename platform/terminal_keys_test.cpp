#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace kite::platform {
namespace {

TEST(TerminalKeyDecoderTest, Table) {
  struct Case {
    const char* name;
    std::string bytes;
    bool timed_out;
    std::vector<Key> keys;
  };
  const Case kCases[] = {
      {"letters", "ab", false, {{'a', 0}, {'b', 0}}},
      {"enter and DEL", "\r\x7f", false, {{13, 0}, {8, 0}}},
      {"arrows CSI",
       "\033[A\033[B\033[C\033[D",
       false,
       {{0, scan::kUp}, {0, scan::kDown}, {0, scan::kRight}, {0, scan::kLeft}}},
      {"arrows SS3", "\033OA\033OD", false, {{0, scan::kUp}, {0, scan::kLeft}}},
      {"alt letters",
       "\033e\033U\033k\033c",
       false,
       {{0, scan::kAltE}, {0, scan::kAltU}, {0, scan::kAltK}, {0, scan::kAltC}}},
      {"function and paging keys",
       "\033OP\033[15~\033[21~\033[5~\033[6~\033[3~",
       false,
       {{0, scan::kF1}, {0, 63}, {0, 68}, {0, scan::kPgUp}, {0, scan::kPgDn}, {0, scan::kDel}}},
      {"modified arrow", "\033[1;5A", false, {{0, scan::kUp}}},
      {"lone ESC waits", "\033", false, {}},
      {"lone ESC after the wait", "\033", true, {{27, 0}}},
      {"ESC ESC", "\033\033", true, {{27, 0}, {27, 0}}},
      {"unfinished CSI waits", "\033[1", false, {}},
      {"unknown sequence skipped", "\033[Zx", false, {{'x', 0}}},
      {"utf-8 to cp437", "\xc3\xa9\xe2\x94\x82", false, {{0x82, 0}, {179, 0}}},
      {"utf-8 without cp437 glyph", "\xe2\x82\xac", false, {{'?', 0}}},
      {"split utf-8 waits", "\xc3", false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalKeyDecoder d;
    d.Feed(c.bytes);
    std::vector<Key> got;
    while (auto k = d.Next(c.timed_out)) got.push_back(*k);
    EXPECT_EQ(got, c.keys);
  }
}

TEST(TerminalKeyDecoderTest, SequenceSplitAcrossReads) {
  TerminalKeyDecoder d;
  d.Feed("\033[");
  EXPECT_FALSE(d.Next(false));
  EXPECT_TRUE(d.incomplete());
  d.Feed("A");
  EXPECT_EQ(d.Next(false), (Key{0, scan::kUp}));
  EXPECT_TRUE(d.empty());
}

}  // namespace
}  // namespace kite::platform
