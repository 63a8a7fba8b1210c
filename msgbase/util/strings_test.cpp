/*
 * Pins down the exact results of the string helpers: case changes, name capitals, number and hex
 * parsing, line splitting, column padding, trimming and a CRC. The tests share no state. Where
 * many inputs go through the same checks, they sit in a local table, and the loop puts the current
 * input in a scoped trace, so that a failed check shows which row it came from. Bytes above 0x7F
 * stand in several inputs to hold the helpers to ASCII letters.
 */
#include "msgbase/util/strings.h"

#include <gtest/gtest.h>

namespace kite::msgbase {
namespace {

TEST(StringsTest, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abc xyz 09 \x82t\xe9"), "ABC XYZ 09 \x82T\xe9");
  EXPECT_EQ(LowerCase("ABC XYZ @[ \x90\x9a"), "abc xyz @[ \x90\x9a");
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
  // end after "a". The b behind the NUL must still be changed.
  EXPECT_EQ(UpperCase(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(StringsTest, ProperName) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case kCases[] = {
      {"JOHN SMITH", "John Smith"},
      {"MARY ANN JONES", "Mary Ann jones"},  // only the first space counts
      {"jo", "jo"},                          // up to 2 characters: unchanged
      {"JO", "JO"},
      {"", ""},
      {"SYSOP", "Sysop"},
      {"BOB ", "Bob "},  // a trailing space: nothing after it
      {" ANN", " Ann"},
      {"\x8e"
       "RIK",
       "\x8erik"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    // Unlike CapitalInitials, this lowers the other letters too: in "MARY ANN JONES" the M and the
    // A after the first space stay capital, while the J after the second space becomes small.
    EXPECT_EQ(ProperName(c.in), c.want);
  }
}

TEST(StringsTest, CapitalInitialsKeepsTheRestAsWritten) {
  const std::pair<const char*, const char*> kCases[] = {
      {"john smith jr", "John Smith jr"}, {"SYSOP", "SYSOP"}, {"john mcBride", "John McBride"},
      {"jo", "Jo"},  // no short-name exception
      {"bob ", "Bob "},  {"", ""},
  };
  for (const auto& [in, want] : kCases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(CapitalInitials(in), want);
  }
  EXPECT_TRUE(EqualIgnoringCase("John Smith", "JOHN SMITH"));
  EXPECT_FALSE(EqualIgnoringCase("John", "John "));
  EXPECT_FALSE(EqualIgnoringCase("\x82", "\x90")) << "accented letters are not folded";
}

TEST(StringsTest, NumberOrZeroReadsOnlyAWholeNumberThatFits) {
  // Blanks around the number are allowed, while a blank between digits, as in "1 2" below, makes
  // the whole text invalid.
  EXPECT_EQ(NumberOrZero<uint8_t>(" 42 "), 42);
  EXPECT_EQ(NumberOrZero<int16_t>("+7"), 7);
  EXPECT_EQ(NumberOrZero<int16_t>("-300"), -300);
  EXPECT_EQ(NumberOrZero<uint8_t>("256"), 0) << "too large for the field";
  // Wrapping around would give 65535 here, so the 0 shows that the sign is refused.
  EXPECT_EQ(NumberOrZero<uint16_t>("-1"), 0) << "negative in an unsigned field";
  EXPECT_EQ(NumberOrZero<int32_t>("12x"), 0);
  EXPECT_EQ(NumberOrZero<int32_t>("1 2"), 0);
  EXPECT_EQ(NumberOrZero<int32_t>(""), 0);
  EXPECT_EQ(NumberOrZero<int32_t>("+"), 0);
}

TEST(StringsTest, SplitLinesTakesCrLfAndLfEnds) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines("one\r\ntwo\nthree"), (Lines{"one", "two", "three"}));
  EXPECT_EQ(SplitLines("one\n\ntwo\n"), (Lines{"one", "", "two"})) << "no line after the last end";
  EXPECT_EQ(SplitLines("cr\r\r\n"), (Lines{"cr\r"})) << "only the CR of the line end goes";
  EXPECT_EQ(SplitLines(""), Lines{});
}

TEST(StringsTest, CutFitAndTrim) {
  EXPECT_EQ(Cut("ABCDEF", 3), "ABC");
  EXPECT_EQ(Cut("AB", 3), "AB");
  EXPECT_EQ(Cut("AB", 0), "");
  EXPECT_EQ(Fit("ABCDEF", 3), "ABC");
  EXPECT_EQ(Fit("AB", 4), "AB  ");
  EXPECT_EQ(Fit("", 2), "  ");
  EXPECT_EQ(RightAligned("42", 5), "   42");
  EXPECT_EQ(LeftAligned("42", 5), "42   ");
  EXPECT_EQ(RightAligned("123456", 4), "123456") << "a column never cuts a number";
  EXPECT_EQ(LeftAligned("ABCDEF", 4), "ABCDEF");
  // The gap is the width minus the used length, 5 - 3 = 2, but at least 1, so that text of 9 in a
  // column of 5 still stands apart from what follows.
  EXPECT_EQ(ColumnGap(3, 5), "  ");
  EXPECT_EQ(ColumnGap(5, 5), " ") << "a full column still gets one blank before the next";
  EXPECT_EQ(ColumnGap(9, 5), " ");
  struct Case {
    const char* in;
    std::string_view chars;
    const char* both;
    const char* left;
    const char* right;
  };
  // In the second row the blank stays because the tab before it is not in the set and stops the
  // trimming; the third row trims the same text with a set that takes both.
  const Case kCases[] = {
      {"  a b  ", " ", "a b", "a b  ", "  a b"},
      {"\t a\r", " ", "\t a\r", "\t a\r", "\t a\r"},
      {"\t a\r", kBlanks, "a", "a\r", "\t a"},
      {"   ", " ", "", "", ""},
      {"", " ", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Trim(c.in, c.chars), c.both);
    EXPECT_EQ(TrimLeft(c.in, c.chars), c.left);
    EXPECT_EQ(TrimRight(c.in, c.chars), c.right);
    EXPECT_EQ(Trimmed(std::string(c.in), c.chars), c.both) << "a copy of its own";
  }
}

TEST(StringsTest, Numbers) {
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(32767), "32767");
  EXPECT_EQ(IntToStr(-32768), "-32768");
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(0xFF), "FF");
  EXPECT_EQ(HexByte(0x7C), "7C");
}

TEST(StringsTest, HexToLong) {
  struct Case {
    const char* in;
    bool valid;
    uint32_t want;
  };
  const Case kCases[] = {
      {"ff", true, 255},
      {"0064", true, 100},
      {"", true, 0},
      {"FFFFFFFF", true, 0xFFFFFFFF},
      {"0001000a", true, 0x1000A},
      {"DeadBeef", true, 0xDEADBEEF},
      {"123456789", false, 0},
      {"12G4", false, 0},
      {" 12", false, 0},
      {"-1", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    // A result of 0 is ambiguous here: the empty string gives it as a valid value, "12G4" as a
    // refusal. The Try form below tells the two apart.
    EXPECT_EQ(HexToLong(c.in), c.want);
    // 77 is the want of no row, so finding it afterwards proves that a refused text leaves the
    // output untouched.
    uint32_t v = 77;
    EXPECT_EQ(TryHexToLong(c.in, &v), c.valid);
    EXPECT_EQ(v, c.valid ? c.want : 77u);
  }
}

TEST(StringsTest, Crc16Arc) {
  EXPECT_EQ(Crc16("123456789"), 0xBB3D);
  EXPECT_EQ(Crc16("abc"), 0x9738);
  EXPECT_EQ(Crc16(""), 0);
  EXPECT_EQ(Crc16("A"), 0x30C0);
  EXPECT_EQ(Crc16(std::string(1, '\0')), 0);
  // Feeding the CRC of the first part back in must equal one pass over the whole, so data can be
  // summed piece by piece.
  EXPECT_EQ(Crc16Update(Crc16("1234"), "56789"), 0xBB3D);
}

}  // namespace
}  // namespace kite::msgbase
