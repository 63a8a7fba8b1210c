/*
 * Checks the control line functions on small raw texts, mostly through tables of named cases.
 * Functions that change the text are checked twice, for what they return and for what they leave
 * behind. Two tests also feed formatted lines back to the parser and expect the same list, which
 * ties the two directions together.
 */
#include "msgbase/text/control_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kite::msgbase {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// An empty tag means that no area line is to be found. The cases cover both marker forms, their
// order of preference and each character that ends a value.
TEST(FindAreaLineTest, Cases) {
  struct Case {
    const char* name;
    // A std::string and not a C string, because the NUL case needs its length of 9 given;
    // otherwise the text would end after AREA:A.
    std::string raw;
    std::string tag;
  } const kCases[] = {
      {"plain first line", "AREA:GENERAL\rHello\r", "GENERAL"},
      {"spaces around the value", "AREA:  Fido.Chat  \rx\r", "Fido.Chat"},
      {"ctrl form on a later line",
       "Hi\r\x01"
       "AREA:LOCAL\r",
       "LOCAL"},
      {"ctrl form wins over plain",
       "AREA:PLAIN\r\x01"
       "AREA:CTRL\r",
       "CTRL"},
      {"empty ctrl value is skipped",
       "\x01"
       "AREA: \r\x01"
       "AREA:NEXT\r",
       "NEXT"},
      {"plain marker not on the first line", "Hi\rAREA:GENERAL\r", ""},
      {"marker inside a line",
       "see AREA:GENERAL and \x01"
       "AREA:X\r",
       ""},
      {"value ends at NUL", std::string("AREA:A\0B\r", 9), "A"},
      {"value ends at LF", "AREA:NET\nx\r", "NET"},
      {"none", "Just text\r", ""},
  };
  for (const auto& c : kCases) {
    // Adds the case name to a failure message, as the expectations in the loop are the same for
    // each case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindAreaLine(c.raw), c.tag);
  }
}

TEST(EnsureAreaLineTest, InsertsUpperCasedLineOnlyWhenMissing) {
  std::string raw = "Hello\r";
  EXPECT_TRUE(EnsureAreaLine(&raw, "general"));
  EXPECT_EQ(raw,
            "\x01"
            "AREA:GENERAL\rHello\r");
  // A different tag on the second call shows that an area line already there is kept, not
  // replaced.
  EXPECT_FALSE(EnsureAreaLine(&raw, "other"));
  EXPECT_EQ(raw,
            "\x01"
            "AREA:GENERAL\rHello\r");

  std::string plain = "AREA:GENERAL\rHello\r";
  // A plain first line counts as present too, so no control form is added.
  EXPECT_FALSE(EnsureAreaLine(&plain, "general"));
  EXPECT_EQ(plain, "AREA:GENERAL\rHello\r");

  // A quoted area line in the text does not count.
  std::string quoted = "He wrote AREA:FOO\r";
  EXPECT_TRUE(EnsureAreaLine(&quoted, "bar"));
  EXPECT_EQ(quoted,
            "\x01"
            "AREA:BAR\rHe wrote AREA:FOO\r");
}

// Calls the function on the same string until it is used up. The control form comes out first
// although it stands later in the text, and the last call returns an empty line and changes
// nothing.
TEST(ExtractSeenByTest, TakesOneLineAtATimeCtrlFormFirst) {
  std::string raw =
      "Text\rSEEN-BY: 100/1 2\r\x01"
      "SEEN-BY: 200/5  \rEnd\r";
  EXPECT_EQ(ExtractSeenBy(&raw),
            "\x01"
            "SEEN-BY: 200/5");
  EXPECT_EQ(raw, "Text\rSEEN-BY: 100/1 2\rEnd\r");
  EXPECT_EQ(ExtractSeenBy(&raw), "SEEN-BY: 100/1 2");
  EXPECT_EQ(raw, "Text\rEnd\r");
  EXPECT_EQ(ExtractSeenBy(&raw), "");
  EXPECT_EQ(raw, "Text\rEnd\r");
}

TEST(ExtractSeenByTest, LineEndsAndMarkerPlacement) {
  struct Case {
    const char* name;
    std::string raw;
    std::string line;
    // The text left after the call. Where line is empty, it equals raw, since nothing may be cut
    // when no line is taken.
    std::string rest;
  } const kCases[] = {
      {"CR LF removed with the line", "a\rSEEN-BY: 1/2\r\nb\r", "SEEN-BY: 1/2", "a\rb\r"},
      {"LF-only line end", "a\nSEEN-BY: 1/2\nb\n", "SEEN-BY: 1/2", "a\nb\n"},
      {"quoted marker is text", "He said SEEN-BY: 1/2\r", "", "He said SEEN-BY: 1/2\r"},
      {"marker with nothing after it", "a\rSEEN-BY: ", "", "a\rSEEN-BY: "},
      {"last line without CR", "a\rSEEN-BY: 1/2", "SEEN-BY: 1/2", "a\r"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases are const and the function edits its argument, so each one works on a copy.
    std::string raw = c.raw;
    EXPECT_EQ(ExtractSeenBy(&raw), c.line);
    EXPECT_EQ(raw, c.rest);
  }
}

// The SEEN-BY line must survive, which shows that the two kinds of line don't disturb each other.
TEST(ExtractPathTest, UsesThePathMarkers) {
  std::string raw =
      "x\r\x01"
      "PATH: 1/1 2\rSEEN-BY: 3/3\r";
  EXPECT_EQ(ExtractPath(&raw),
            "\x01"
            "PATH: 1/1 2");
  EXPECT_EQ(raw, "x\rSEEN-BY: 3/3\r");
}

TEST(ParseSeenByTest, AllLinesParsedAndRemoved) {
  std::string raw =
      "Body\rSEEN-BY: 100/1 2 3\rSEEN-BY: 200/5\r\x01"
      "PATH: 9/9\r";
  // Both SEEN-BY lines go in one call, but the PATH line between them and the end stays for
  // ParsePath below.
  NetNodeList list = ParseSeenBy(&raw);
  EXPECT_THAT(list,
              ElementsAre(NetNode{100, 1}, NetNode{100, 2}, NetNode{100, 3}, NetNode{200, 5}));
  EXPECT_EQ(raw,
            "Body\r\x01"
            "PATH: 9/9\r");
  EXPECT_THAT(ParsePath(&raw), ElementsAre(NetNode{9, 9}));
  EXPECT_EQ(raw, "Body\r");
}

// Each text consists of SEEN-BY lines alone, so after parsing nothing may be left, even where a
// token was junk and gave 0.
TEST(ParseSeenByTest, TokenForms) {
  struct Case {
    const char* name;
    std::string raw;
    NetNodeList list;
  } const kCases[] = {
      {"zone prefix gives net and node", "SEEN-BY: 2:250/3 4\r", {{250, 3}, {250, 4}}},
      {"point dropped", "SEEN-BY: 250/3.1\r", {{250, 3}}},
      {"bare node before any net", "SEEN-BY: 7 1/2\r", {{0, 7}, {1, 2}}},
      {"junk converts to 0", "SEEN-BY: abc/1 x\r", {{0, 1}, {0, 0}}},
      {"over 16 bits converts to 0", "SEEN-BY: 70000/1\r", {{0, 1}}},
      {"net carries across lines", "SEEN-BY: 5/1\rSEEN-BY: 2\r", {{5, 1}, {5, 2}}},
      {"duplicates stay", "SEEN-BY: 1/1 1 1/1\r", {{1, 1}, {1, 1}, {1, 1}}},
      {"runs of spaces and tabs", "SEEN-BY:   1/1\t 2 \r", {{1, 1}, {1, 2}}},
      {"unsigned range", "SEEN-BY: 65535/65535\r", {{65535, 65535}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string raw = c.raw;
    EXPECT_THAT(ParseSeenBy(&raw), ElementsAreArray(c.list));
    EXPECT_EQ(raw, "");
  }
}

// Builds 60 lines of 25 nodes, 1500 entries in all. Only the first node of a line carries the net,
// so the parser has to supply it for the other 24.
TEST(ParseSeenByTest, ListsPastAThousandEntriesAreKeptWhole) {
  std::string raw = "Body\r";
  NetNodeList want;
  for (uint16_t net = 1; net <= 60; ++net) {
    std::string line = "SEEN-BY: " + std::to_string(net) + "/1";
    want.push_back({net, 1});
    for (uint16_t node = 2; node <= 25; ++node) {
      line += " " + std::to_string(node);
      want.push_back({net, node});
    }
    raw += line + "\r";
  }
  // Guards the test itself: with smaller loops it would pass without reaching the size it is
  // about.
  ASSERT_GT(want.size(), 1000u);
  NetNodeList got = ParseSeenBy(&raw);
  EXPECT_EQ(got, want);
  EXPECT_EQ(raw, "Body\r");
  // Formatting them again loses none either, however many lines it takes.
  FormatSeenBy(&raw, got);
  // Parsing removes the lines it reads, so it gets a copy and raw keeps the formatted text.
  std::string copy = raw;
  EXPECT_EQ(ParseSeenBy(&copy), want);
}

// Read as a signed 16-bit number, 65535 would be -1 and come first; here it must come last. The
// pair 100/2 is there twice and both must remain.
TEST(SortNetNodesTest, ByNetThenNodeUnsigned) {
  NetNodeList list = {{200, 5}, {100, 2}, {65535, 1}, {100, 1}, {100, 2}, {0, 9}};
  SortNetNodes(&list);
  EXPECT_THAT(list, ElementsAre(NetNode{0, 9}, NetNode{100, 1}, NetNode{100, 2}, NetNode{100, 2},
                                NetNode{200, 5}, NetNode{65535, 1}));
}

// Here raw is the text before the call and want the whole text after it, so the cases also show
// what happens to text already there.
TEST(FormatSeenByTest, Cases) {
  struct Case {
    const char* name;
    std::string raw;
    NetNodeList list;
    std::string want;
  } const kCases[] = {
      {"nets written on change",
       "",
       {{100, 1}, {100, 2}, {200, 5}},
       "\x01"
       "SEEN-BY: 100/1 2 200/5\r"},
      {"empty list gives the marker",
       "x\r",
       {},
       "x\r\x01"
       "SEEN-BY:\r"},
      {"net 0 is written",
       "",
       {{0, 5}, {0, 6}},
       "\x01"
       "SEEN-BY: 0/5 6\r"},
      {"text without final CR gets one",
       "x",
       {{1, 1}},
       "x\r\x01"
       "SEEN-BY: 1/1\r"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string raw = c.raw;
    FormatSeenBy(&raw, c.list);
    EXPECT_EQ(raw, c.want);
  }
}

TEST(FormatSeenByTest, WrapsBefore77AndRepeatsTheNet) {
  NetNodeList list;
  for (uint16_t node = 1000; node < 1020; ++node) list.push_back({250, node});
  std::string raw;
  FormatSeenBy(&raw, list);
  std::vector<std::string> lines;
  // Relies on each line ending in CR, as FormatLines writes them; that CR is not part of the
  // length being tested.
  for (size_t start = 0; start < raw.size();) {
    size_t cr = raw.find('\r', start);
    lines.push_back(raw.substr(start, cr - start));
    start = cr + 1;
  }
  // Stops the test on a wrong count, because both lines are read by index below.
  ASSERT_EQ(lines.size(), 2u);
  // "\1SEEN-BY: 250/1000" is 18 long and each node adds 5: at 73 the full form
  // "250/1012" (8) would pass 77, so the next line starts with it.
  EXPECT_EQ(lines[0],
            "\x01"
            "SEEN-BY: 250/1000 1001 1002 1003 1004 1005 1006 1007 1008 1009 1010 "
            "1011");
  EXPECT_EQ(lines[1],
            "\x01"
            "SEEN-BY: 250/1012 1013 1014 1015 1016 1017 1018 1019");
  // The net repeated at the wrap must not add or change an entry when the lines are read back.
  std::string copy = raw;
  EXPECT_EQ(ParseSeenBy(&copy), list);
}

// Covers a text without a PATH line, then one with a plain line in the middle, then the function's
// own output as input.
TEST(AddToPathTest, AppendsAndMovesPathToTheEnd) {
  std::string raw = "Body\r";
  AddToPath(&raw, 100, 7);
  EXPECT_EQ(raw,
            "Body\r\x01"
            "PATH: 100/7\r");

  raw = "Body\rPATH: 100/1 2\rSEEN-BY: 100/1\r";
  AddToPath(&raw, 200, 3);
  EXPECT_EQ(raw,
            "Body\rSEEN-BY: 100/1\r\x01"
            "PATH: 100/1 2 200/3\r");
  AddToPath(&raw, 200, 3);  // no duplicate test
  EXPECT_EQ(raw,
            "Body\rSEEN-BY: 100/1\r\x01"
            "PATH: 100/1 2 200/3 3\r");
}

TEST(NetNodeListHasTest, ExactMatchOnly) {
  NetNodeList list = {{100, 1}, {200, 5}};
  // The second check takes the net of one entry and the node of the other, so a match on either
  // number alone would fail it.
  EXPECT_TRUE(NetNodeListHas(list, 200, 5));
  EXPECT_FALSE(NetNodeListHas(list, 100, 5));
  EXPECT_FALSE(NetNodeListHas({}, 0, 0));
}

}  // namespace
}  // namespace kite::msgbase
