/*
 * Feeds bytes to a decoder and compares the keys that Next hands out until it returns nullopt. The
 * table runs whole and partial sequences, each row saying whether the wait is already over. The
 * later tests cover a sequence split over two Feeds, the options of a caller's line, and the
 * decoder's own timer. Nothing sleeps or reads a clock: one overload of Next takes the timeout as
 * a bool, the other takes the time as a number.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace kite::platform {
namespace {

TEST(TerminalKeyDecoderTest, Table) {
  struct Case {
    const char* name;
    std::string bytes;
    // Passed to each Next call of the row: with true a partial key is given up at once, with false
    // it stays in the buffer and the row ends there.
    bool timed_out;
    // Character and scan code of each expected key; an extended key has 0 as its character.
    std::vector<Key> keys;
  };
  // An octal escape takes at most three digits, so "\0335" is ESC and then the digit 5. In the
  // UTF-8 rows C3 A9 is U+00E9, CP437 byte 0x82, and E2 94 82 is U+2502, byte 179. The number
  // after the semicolon is one plus the modifier bits (Shift 1, Ctrl 4): 5 is Ctrl, 6 is Ctrl with
  // Shift, 2 is Shift alone.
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
      {"ctrl arrows are word keys",
       "\033[1;5C\033[1;5D\033[1;6C",
       false,
       {{0, scan::kCtrlRight}, {0, scan::kCtrlLeft}, {0, scan::kCtrlRight}}},
      {"shift arrow stays an arrow", "\033[1;2D", false, {{0, scan::kLeft}}},
      {"BBS terminal finals",
       "\033[K\033[R\033[n\033[q\033[r",
       false,
       {{0, scan::kEnd}, {0, scan::kEnd}, {0, scan::kIns}, {0, scan::kPgDn}, {0, scan::kPgUp}}},
      {"home and end both ways",
       "\033[H\033OF\033[1~\033[4~\033[7~\033[8~",
       false,
       {{0, scan::kHome}, {0, scan::kEnd}, {0, scan::kHome}, {0, scan::kEnd}, {0, scan::kHome},
        {0, scan::kEnd}}},
      {"SS3 R is F3, CSI R is End", "\033OR\033[R", false, {{0, 61}, {0, scan::kEnd}}},
      {"cut-off CSI after the wait is dropped", "\033[1", true, {}},
      {"ESC O after the wait is Esc then O", "\033O", true, {{27, 0}, {'O', 0}}},
      {"overlong parameters are dropped",
       "\033[11111111111111111111111Ax",
       false,
       {{'x', 0}}},
      {"alt with a digit gives the digit", "\0335", false, {{'5', 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalKeyDecoder d;
    d.Feed(c.bytes);
    std::vector<Key> got;
    while (auto k = d.Next(c.timed_out)) got.push_back(*k);
    // Comparing the whole list also catches extra keys, such as the tail of a dropped sequence
    // turning up as typed text.
    EXPECT_EQ(got, c.keys);
  }
}

TEST(TerminalKeyDecoderTest, SequenceSplitAcrossReads) {
  TerminalKeyDecoder d;
  d.Feed("\033[");
  EXPECT_FALSE(d.Next(false));
  // The failed Next must leave both bytes in the buffer, or the A fed next would come out as a
  // letter.
  EXPECT_TRUE(d.incomplete());
  d.Feed("A");
  EXPECT_EQ(d.Next(false), (Key{0, scan::kUp}));
  EXPECT_TRUE(d.empty());
}

// A caller's line: bytes are CP437 as they come, ESC and a letter are two keys.
TEST(TerminalKeyDecoderTest, LineOptions) {
  TerminalKeyDecoder d(
      KeyDecoderOptions{.utf8 = false, .alt_keys = false, .del_is_backspace = false});
  // With the default options C3 A9 would be one character, DEL would become 8 and ESC x would be
  // an Alt key.
  d.Feed("\033x\xc3\xa9\x7f\033[A");
  std::vector<Key> got;
  while (auto k = d.Next(false)) got.push_back(*k);
  // The arrow is still one key: these options do not switch off the decoding of escape sequences.
  EXPECT_EQ(got, (std::vector<Key>{
                     {27, 0}, {'x', 0}, {0xc3, 0}, {0xa9, 0}, {0x7f, 0}, {0, scan::kUp}}));
}

// The decoder's own timer: a partial key waits escape_wait_ms from when it was
// first found partial, then is given up; more bytes in time complete it.
TEST(TerminalKeyDecoderTest, PartialKeyTimer) {
  TerminalKeyDecoder d(KeyDecoderOptions{.escape_wait_ms = 25});
  EXPECT_FALSE(d.PartialDeadline());
  d.Feed("\033");
  // The int64_t type picks the timer overload; a plain 1000 would be ambiguous between it and the
  // bool one.
  EXPECT_FALSE(d.Next(int64_t{1000}));
  EXPECT_EQ(d.PartialDeadline(), 1025);
  EXPECT_FALSE(d.Next(int64_t{1024}));
  EXPECT_EQ(d.PartialDeadline(), 1025);  // the timer runs from the first look
  // The limit is inclusive: 1000 + 25 = 1025 is already late enough, while 1024 was not.
  EXPECT_EQ(d.Next(int64_t{1025}), (Key{27, 0}));
  EXPECT_FALSE(d.PartialDeadline());

  d.Feed("\033[");
  EXPECT_FALSE(d.Next(int64_t{2000}));
  d.Feed("1;5");
  EXPECT_FALSE(d.Next(int64_t{2010}));
  // The bytes that came by 2010 do not restart the wait, which still ends at 2000 + 25.
  EXPECT_EQ(d.PartialDeadline(), 2025);
  d.Feed("C");
  EXPECT_EQ(d.Next(int64_t{2020}), (Key{0, scan::kCtrlRight}));
  EXPECT_FALSE(d.PartialDeadline());

  // A new partial key starts its own wait.
  d.Feed("\033[2");
  EXPECT_FALSE(d.Next(int64_t{3000}));
  EXPECT_FALSE(d.Next(int64_t{3030}));  // cut off: dropped, nothing typed
  EXPECT_TRUE(d.empty());
  d.Feed("\033");
  EXPECT_FALSE(d.Next(int64_t{3031}));
  // Counted from 3031, the first look at this ESC; had the start at 3000 been kept, the key would
  // have been given up at once.
  EXPECT_EQ(d.PartialDeadline(), 3056);
}

}  // namespace
}  // namespace kite::platform
