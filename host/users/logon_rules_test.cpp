/*
 * Checks the logon rules with tables of named cases and a few direct calls, needing no session,
 * files or line. The name tests follow a line from typed keys to echo and kept text, then from
 * text to name, password and problem. The phone tests chain digit keeping into formatting and
 * check both the call-back verdict and the number to dial. Table rows share one set of
 * expectations, so SCOPED_TRACE is what tells which row failed.
 */
#include "host/users/logon_rules.h"

#include <gtest/gtest.h>

namespace kite::host {
namespace {

// Feeds the keys one by one and joins the echoes, so ignored keys leave no trace and a backspace
// shows up as its three-character erase sequence.
std::string Echo(NameLineEditor &ed, std::string_view typed) {
  std::string out;
  for (char c : typed) out += ed.Take(c);
  return out;
}

// In the last row the two backspaces remove 'b' and then ';', so the 'c' that follows is echoed
// openly. It stays lower case because it comes after 'a', not after a space.
TEST(NameLineEditorTest, EchoShowsInitialsAndMasksThePassword) {
  struct Case {
    const char *name;
    const char *typed;
    const char *echo;
    const char *text;
  } const kCases[] = {
      {"lower case gets capital initials", "john smith", "John Smith", "john smith"},
      {"upper case gets lower-cased tails", "JOHN SMITH", "John Smith", "JOHN SMITH"},
      {"password after ; echoes stars", "john smith;secret", "John Smith;******",
       "john smith;secret"},
      {"digits and dots are left alone", "r2 d2.x", "R2 D2.x", "r2 d2.x"},
      {"backspace removes and erases", "jx\bohn", "Jx\b \bohn", "john"},
      {"backspace on empty sends nothing", "\b\bab", "Ab", "ab"},
      {"backspace over ; unmasks", "a;b\b\bc", "A;*\b \b\b \bc", "ac"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    // A new editor for each row, since the text carries over from one Take to the next.
    NameLineEditor ed;
    EXPECT_EQ(Echo(ed, c.typed), c.echo);
    EXPECT_EQ(ed.text(), c.text);
  }
}

TEST(NameLineEditorTest, KeepsAtMostThirtyCharacters) {
  NameLineEditor ed;
  // The first 'a' echoes as "A" and the next 29 as "a"; the last ten are ignored and echo nothing,
  // which keeps both sizes at 30.
  std::string echo = Echo(ed, std::string(40, 'a'));
  EXPECT_EQ(ed.text().size(), kNameLineMax);
  EXPECT_EQ(echo.size(), kNameLineMax);
  EXPECT_EQ(ed.Take('\b'), "\b \b");  // still editable at the limit
  // The backspace made room for exactly one more character. It echoes in lower case because an 'a'
  // stands before it.
  EXPECT_EQ(ed.Take('z'), "z");
}

// Each row checks the split and the verdict on it together. An empty line counts as one word
// because it holds no space, and "john;pw" splits properly yet is still refused for its
// single-word name.
TEST(SplitNameLineTest, SplitsNameAndPassword) {
  struct Case {
    const char *name;
    const char *text;
    const char *user;
    const char *password;
    NameProblem problem;
  } const kCases[] = {
      {"plain name", "  john smith ", "JOHN SMITH", "", NameProblem::kNone},
      {"name and password", "john smith;Secret", "JOHN SMITH", "Secret", NameProblem::kNone},
      {"only the first ; splits", "john smith;a;b", "JOHN SMITH", "a;b", NameProblem::kNone},
      {"trailing ; is no password", "john;", "JOHN;", "", NameProblem::kSemicolonLeft},
      {"two characters never split", "a;", "A;", "", NameProblem::kSemicolonLeft},
      {"one word", "john", "JOHN", "", NameProblem::kOneWord},
      {"one word with password", "john;pw", "JOHN", "pw", NameProblem::kOneWord},
      {"empty", "", "", "", NameProblem::kOneWord},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    NameLine line = SplitNameLine(c.text);
    EXPECT_EQ(line.name, c.user);
    EXPECT_EQ(line.password, c.password);
    EXPECT_EQ(CheckNameLine(line), c.problem);
  }
}

// The same sysop name is refused or accepted depending only on whether record 1 exists, while
// NOBODY is refused either way.
TEST(CheckNewUserNameTest, ReservedNames) {
  struct Case {
    const char *name;
    const char *user;
    bool sysop_exists;
    RegistrationRefusal want;
  } const kCases[] = {
      {"ordinary", "JOHN SMITH", true, RegistrationRefusal::kNone},
      {"placeholder", "NOBODY", true, RegistrationRefusal::kReserved},
      {"placeholder on a new board", "NOBODY", false, RegistrationRefusal::kReserved},
      {"sysop name taken", "BOARD KEEPER", true, RegistrationRefusal::kReserved},
      {"sysop's first registration", "BOARD KEEPER", false, RegistrationRefusal::kNone},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    // The sysop's name is passed in mixed case and the user's in capitals, so a match also proves
    // that the function upper-cases the setting.
    EXPECT_EQ(CheckNewUserName(c.user, "Board Keeper", c.sysop_exists), c.want);
  }
}

TEST(AliasTakenTest, OtherUsersNamesAndAliases) {
  // Positions are record numbers: JOHN SMITH and JOHNNY both belong to user 2. Most rows ask as
  // user 2, whose own entries must not conflict; the last asks as 0, which exempts no real user,
  // so JOHNNY is taken.
  const std::vector<std::string> names = {"Nobody", "BOARD KEEPER", "JOHN SMITH", "ANN LEE"};
  const std::vector<std::string> aliases = {"", "KEEPER", "JOHNNY", ""};
  struct Case {
    const char *name;
    const char *alias;
    size_t self;
    bool taken;
  } const kCases[] = {
      {"another's alias, any case", "keeper", 2, true},
      {"another's name", "ann lee", 2, true},
      {"own alias", "johnny", 2, false},
      {"own name", "john smith", 2, false},
      {"free", "ZORRO", 2, false},
      {"placeholder name is not a user", "nobody", 2, false},
      {"blank never conflicts", "  ", 2, false},
      {"new user (no record yet)", "JOHNNY", 0, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AliasTaken(c.alias, c.self, names, aliases), c.taken);
  }
}

TEST(GraphicsModeFromLetterTest, Letters) {
  EXPECT_EQ(GraphicsModeFromLetter('N'), 0);
  EXPECT_EQ(GraphicsModeFromLetter('A'), 1);
  EXPECT_EQ(GraphicsModeFromLetter('C'), 2);
  EXPECT_EQ(GraphicsModeFromLetter('M'), 3);
  // The lower-case 'n' shows that callers must upper-case the answer first. The streamed character
  // names the failing letter, as this loop has no trace.
  for (char c : {'H', 'Q', 'n', '\0', ' '}) EXPECT_EQ(GraphicsModeFromLetter(c), -1) << c;
}

// "1-619-555-1234" holds eleven digits, so the leading 1 goes before formatting. "555-12" shows a
// partial number: five digits give one dash, with the last two after it.
TEST(PhoneTest, DigitsAndFormat) {
  struct Case {
    const char *typed;
    const char *digits;
    const char *shown;
  } const kCases[] = {
      {"1-619-555-1234", "6195551234", "619-555-1234"},
      {"(602) 555 1234 x", "6025551234", "602-555-1234"},
      {"555-12", "55512", "555-12"},
      {"", "", ""},
      {"123", "123", "123"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(KeepPhoneDigits(c.typed), c.digits);
    EXPECT_EQ(FormatPhone(KeepPhoneDigits(c.typed)), c.shown);
  }
}

TEST(CallBackNumberTest, Verdicts) {
  // The blank entries must match nothing, or every row would come out illegal. The entry ending in
  // a carriage return must still match 5550000 within 6025550000.
  const std::vector<std::string> bad = {"", "  ", "976", "5550000\r"};
  // Refusals other than the long-distance one are tried with long distance allowed, so that
  // setting cannot be their cause. The two rows containing ';' are exactly ten characters long, so
  // it is the digit test and not the length that rejects them.
  struct Case {
    const char *name;
    const char *phone;
    bool long_distance;
    CallBackVerdict verdict;
    const char *dial;
  } const kCases[] = {
      {"home area dials seven digits", "6025551234", false, CallBackVerdict::kDial, "5551234"},
      {"long distance refused", "6195551234", false, CallBackVerdict::kLongDistance, ""},
      {"long distance allowed", "6195551234", true, CallBackVerdict::kDial, "16195551234"},
      {"911 exchange", "6029111234", true, CallBackVerdict::kIllegal, ""},
      {"911 area code", "9115551234", true, CallBackVerdict::kIllegal, ""},
      {"listed in BADPHONE", "6029761234", true, CallBackVerdict::kIllegal, ""},
      {"listed with line end", "6025550000", true, CallBackVerdict::kIllegal, ""},
      {"too short", "602555123", true, CallBackVerdict::kInvalid, ""},
      {"not digits", "602555123;", true, CallBackVerdict::kInvalid, ""},
      {"modem command smuggled", "602555;ATH", true, CallBackVerdict::kInvalid, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    CallBackNumber n = CheckCallBackNumber(c.phone, bad, "602", c.long_distance);
    EXPECT_EQ(n.verdict, c.verdict);
    // Refused numbers must leave `dial` empty, so nothing is left over that could be sent to the
    // modem.
    EXPECT_EQ(n.dial, c.dial);
  }
}

}  // namespace
}  // namespace kite::host
