/*
 * Runs pattern and name pairs through MatchWildcard, then checks the two helpers and the handling
 * of bytes above 127.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace kite::platform {
namespace {

TEST(WildcardTest, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // `*.?LO` fails on 00010002.LO because the `?` stands at the L, neither a dot nor the end, and
  // must take it, leaving LO against O. `*.MO?` matches 0123ABCD.MO because there the name has
  // ended.
  static const Case kCases[] = {
      {"*.msg", "17.MSG", true},
      {"*.MSG", "17.msg", true},
      {"*.MSG", "17.MSGX", false},
      {"*.MSG", "MSG", false},
      {"*.?LO", "00010002.CLO", true},
      {"*.?LO", "00010002.flo", true},
      {"*.?LO", "00010002.LO", false},
      {"*.?LO", "00010002.REQ", false},
      {"*.*", "README", true},
      {"*.*", "A.B.C", true},
      {"*.*", ".hidden", true},
      {"*", "ANYTHING.TXT", true},
      {"17.MSG", "17.msg", true},
      {"17.MSG", "170.MSG", false},
      {"1?.MSG", "1.MSG", true},
      {"1?.MSG", "12.MSG", true},
      {"1?.MSG", "123.MSG", false},
      {"FILE.*", "FILE", true},
      {"FILE.*", "FILEX", false},
      {"*.MO?", "0123ABCD.MO1", true},
      {"*.MO?", "0123ABCD.MO", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"", "", true},
      {"", "X", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match);
  }
}

TEST(WildcardTest, HelpersAreAsciiCaseBlindOnly) {
  EXPECT_TRUE(HasWildcard("*.MSG"));
  EXPECT_TRUE(HasWildcard("A?"));
  EXPECT_FALSE(HasWildcard("17.MSG"));
  EXPECT_TRUE(EqualsNoCase("Users.kt3", "USERS.KT3"));
  EXPECT_FALSE(EqualsNoCase("USERS.KT", "USERS.KT3"));
  // Bytes above 127 are compared as they are.
  EXPECT_FALSE(EqualsNoCase("\x81", "\x9a"));
  // In CP437 these bytes are the small and capital u with umlaut. The star accepts any rest, so
  // the first byte alone decides.
  EXPECT_FALSE(MatchWildcard("\x81*", "\x9a"));
}

}  // namespace
}  // namespace kite::platform
