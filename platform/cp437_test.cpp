/*
 * Checks the code page 437 conversions in both directions. Bytes go out through Cp437ToUtf8, as
 * screen glyphs, or AppendCp437AsUtf8Line, which leaves the lower half alone. Typed UTF-8 comes
 * back through Utf8ToCp437, fed one byte at a time into a growing string. The last test chains
 * line output and decoder, so the two mappings must agree on the whole upper half.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace kite::platform {
namespace {

TEST(Cp437Test, MapsGlyphsToUtf8) {
  struct Case {
    uint8_t ch;
    const char *utf8;
  };
  const Case kCases[] = {{'A', "A"},      {179, "\u2502"}, {205, "\u2550"}, {176, "\u2591"},
                         {254, "\u25A0"}, {225, "\u00DF"}, {3, "\u2665"},   {0, " "},
                         {127, "\u2302"}, {128, "\u00C7"}, {255, "\u00A0"}, {219, "\u2588"}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    // The count-and-character constructor gives a one-byte string even for byte 0, which a C
    // string would turn into an empty one.
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.ch))), c.utf8);
  }
}

TEST(Cp437Test, LineKeepsAsciiAndControlsAndSendsTheUpperHalfAsUtf8) {
  std::string out;
  AppendCp437AsUtf8Line("\x1B[1;33m\xCD\xC9\r\n\x0E\x82", &out);
  EXPECT_EQ(out, "\x1B[1;33m\xE2\x95\x90\xE2\x95\x94\r\n\x0E\xC3\xA9");
}

TEST(Cp437Test, TypedUtf8BecomesCp437) {
  struct Case {
    const char *name;
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"ascii and controls", "a\r\x08\x1B[A", "a\r\x08\x1B[A"},
      {"e acute", "caf\xC3\xA9", "caf\x82"},
      {"degree sign", "25\xC2\xB0" "C", "25\xF8" "C"},
      {"box line", "\xE2\x95\x90", "\xCD"},
      {"no CP437 form", "\xE2\x82\xAC", "?"},
      {"four bytes", "\xF0\x9F\x98\x80!", "?!"},
      {"broken by ascii", "\xC3" "x", "?x"},
      {"broken by a new lead", "\xE2\x95\xC3\xA9", "?\x82"},
      {"stray continuation", "\xA9" "a", "?a"},
      {"overlong slash", "\xC0\xAF", "?"},
      {"surrogate", "\xED\xA0\x80", "?"},
      {"heart glyph stays text", "\xE2\x99\xA5", "?"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Utf8ToCp437 decoder;
    std::string out;
    for (char ch : c.in) decoder.Feed(static_cast<uint8_t>(ch), &out);
    EXPECT_EQ(out, c.out);
    // Broken input must leave the decoder closed as well, or the next key typed would be taken as
    // part of the old character.
    EXPECT_FALSE(decoder.pending());
  }
}

// This holds only while no two upper-half bytes share a code point; 255, sent as U+00A0, has to
// come back as 255 and not as a space.
TEST(Cp437Test, EveryUpperHalfByteSurvivesTheRoundTrip) {
  for (int b = 128; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string utf8;
    AppendCp437AsUtf8Line(std::string(1, static_cast<char>(b)), &utf8);
    Utf8ToCp437 decoder;
    std::string back;
    for (char ch : utf8) decoder.Feed(static_cast<uint8_t>(ch), &back);
    EXPECT_EQ(back, std::string(1, static_cast<char>(b)));
  }
}

}  // namespace
}  // namespace kite::platform
