/*
 * Runs the caller's settings commands against a scripted line, then checks the user record, what
 * the caller was sent and, in places, the log. The fixture loads record 2 straight into the
 * session, with no logon dialogue. Each command runs to its end inside the call, so all its
 * answers have to be queued first. The table tests run their cases one after another on the same
 * session, so what one case sets is still there for the next unless the loop resets it.
 */
#include "host/users/user_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/users/logon_session_fixture.h"
#include "host/users/terminal_settings.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

// A session with JOHN SMITH (record 2) on line.
class SettingsTest : public LogonSessionTest {
 protected:
  void SetUp() override {
    LogonSessionTest::SetUp();
    GoOnLine();
  }
  // Sets by hand the session fields that a logon would leave behind. The user is copied from the
  // file, so later checks can compare the session's copy with the stored record.
  void GoOnLine() {
    AddSysopAndJohn();
    s_->user = Stored(2);
    s_->user_number = 2;
    s_->logged_on = true;
  }
};

// The two answers differ only in case and still agree, so the comparison ignores case. The echo is
// one star per character: five for "newpw".
TEST_F(SettingsTest, ChangePasswordStoresOnlyAHash) {
  line_.AddInput(
      "\r"
      "newpw\r"
      "NEWPW\r");  // empty first answer is asked again
  ChangePassword(*s_);
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("Enter new password > \r\nEnter new password > *****\r\n"));
  EXPECT_THAT(out, HasSubstr("Password changed."));
  EXPECT_THAT(out, Not(HasSubstr("newpw")));
  const UserRecord stored = Stored(2);  // written at once
  EXPECT_NE(stored.password, "NEWPW");
  // The name takes part in the match along with the password, so it has to be the one the record
  // is stored under.
  EXPECT_TRUE(PasswordMatches(*s_, "newpw", "JOHN SMITH", stored.password));
  EXPECT_FALSE(PasswordMatches(*s_, "secret", "JOHN SMITH", stored.password));
  EXPECT_THAT(Log(), Not(HasSubstr("NEWPW")));
}

// After one failed pair the command ends, and the session still holds a hash that matches the old
// password.
TEST_F(SettingsTest, ChangePasswordMismatchKeepsTheOld) {
  line_.AddInput(
      "one\r"
      "two\r");
  ChangePassword(*s_);
  EXPECT_THAT(line_.output(), HasSubstr("Passwords do not match. Please try again."));
  EXPECT_TRUE(PasswordMatches(*s_, "secret", "JOHN SMITH", s_->user.password));
}

// The order of the rows matters. The q row expects mode 0 only because the n row before it set
// that mode; placed after the m row it would have to expect 3.
TEST_F(SettingsTest, ChangeGraphicsFollowsTheLetter) {
  struct Case {
    const char* typed;
    int mode;
    bool ansi;
  } const kCases[] = {
      {"x\rc\r", 2, true}, {"m\r", 3, true},  {"a\r", 1, false},
      {"n\r", 0, false},   {"q\r", 0, false},  // quit keeps the last mode
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    line_.AddInput(c.typed);
    ChangeGraphics(*s_);
    EXPECT_EQ(s_->user.graphics_mode, c.mode);
    EXPECT_EQ(s_->io().ansi(), c.ansi);
  }
  EXPECT_THAT(Log(), HasSubstr("   changed graphics"));
  // The x of the first case was answered, not passed over in silence.
  EXPECT_THAT(line_.output(), HasSubstr("? x\r\nPlease answer N, A, C, M, H or Q.\r\n"));
}

// Option 3 is chosen twice and so cancels itself out, while 1 and 7 are chosen once and stay set.
// The 0 changes no flag, and 8 changes the character set, which is kept outside the flags.
TEST_F(SettingsTest, PreferencesToggleTheirFlags) {
  line_.AddInput(
      "1\r"
      "7\r"
      "3\r"
      "3\r"
      "0\r"
      "8\r"
      "99\r");
  EditPreferences(*s_);
  EXPECT_EQ(s_->user.flags, msgbase::kUserExpert | msgbase::kUserAnsiColour);
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("1. Expert mode.................. Yes"));
  EXPECT_THAT(out, HasSubstr("7. Ansi color changing.......... Yes"));
  EXPECT_THAT(Log(), HasSubstr("   edited preferences"));
}

// A preference nothing on the board follows says so on its line; the bit is
// still kept for the caller.
TEST_F(SettingsTest, PreferencesSayWhichChangeNothingHere) {
  s_->user.flags = msgbase::kUserMorePrompt;
  line_.AddInput("99\r");
  EditPreferences(*s_);
  const std::string out = line_.output();
  const std::string kNotUsed = "(not used on this board)";
  const std::string kLines[] = {
      "1. Expert mode.................. No\r\n",
      "2. Visual editor (ansi only).... No  " + kNotUsed + "\r\n",
      "3. Fast keys.................... No\r\n",
      "4. Prompt bell.................. No\r\n",
      "5. 40 column mode............... No  " + kNotUsed + "\r\n",
      "6. <more> prompt activated...... Yes " + kNotUsed + "\r\n",
      "7. Ansi color changing.......... No  " + kNotUsed + "\r\n",
  };
  for (const std::string& l : kLines) EXPECT_THAT(out, HasSubstr(l));
  EXPECT_EQ(s_->user.flags, msgbase::kUserMorePrompt);
}

// Each pass chooses option 8 once, which moves the setting one step round the ring Auto, CP437,
// UTF-8 and back to Auto. The last row shows that Auto returns to the character set found at
// connect and does not keep the UTF-8 of the step before.
TEST_F(SettingsTest, PreferencesFixTheTerminalCharacterSet) {
  struct Case {
    const char* typed;
    uint8_t stored;
    LineCharset line;
  };
  // Auto keeps what the terminal said at connect (CP437 here).
  const Case kCases[] = {{"8\r99\r", msgbase::kTerminalCp437, LineCharset::kCp437},
                         {"8\r99\r", msgbase::kTerminalUtf8, LineCharset::kUtf8},
                         {"8\r99\r", msgbase::kTerminalAuto, LineCharset::kCp437}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.stored));
    line_.AddInput(c.typed);
    EditPreferences(*s_);
    EXPECT_EQ(s_->user.terminal_charset, c.stored);
    EXPECT_EQ(s_->io().line_charset(), c.line);
  }
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("8. Terminal character set....... Auto"));
  EXPECT_THAT(out, HasSubstr("8. Terminal character set....... CP437"));
  EXPECT_THAT(out, HasSubstr("8. Terminal character set....... UTF-8"));
}

TEST_F(SettingsTest, TheTerminalsRowsSetThePageLength) {
  // A caller at 80x50 gets 50-line pages: 49 lines, then <More> on the last row.
  line_.SetWindowRows(50);
  DetectTerminal(*s_);
  EXPECT_EQ(s_->io().page_length(), 49);
  // A size reported after the first screen counts from the logon on.
  line_.SetWindowRows(30);
  // The terminal is not detected a second time, so this call alone has to pick up the new height:
  // 30 rows less the one for the prompt give 29.
  ApplyTerminalSetting(*s_);
  EXPECT_EQ(s_->io().page_length(), 29);
}

// City is stored in capitals, the phone as bare digits with its dashes put back for display, and
// the alias as typed.
TEST_F(SettingsTest, PersonalInfoEditsAndShowsFormattedValues) {
  line_.AddInput(
      "3\r"
      "tucson\r"
      "7\r"
      "(520) 555-1212\r"
      "8\r"
      "f\r"
      "1\r"
      "jb\r"
      "99\r");
  EditPersonalInfo(*s_);
  const UserRecord& u = s_->user;
  EXPECT_EQ(u.city, "TUCSON");
  EXPECT_EQ(u.data_phone, "5205551212");
  EXPECT_EQ(u.sex, 1);
  EXPECT_EQ(u.alias, "jb");
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("7. Data phone...520-555-1212"));
  EXPECT_THAT(out, HasSubstr("9. Comp-type....IBM PC"));
  EXPECT_THAT(out, HasSubstr("8. Sex..........Female"));
  EXPECT_THAT(out, HasSubstr("area code. Use the format XXX-XXX-XXXX. Example: 619-555-1212\r\n"));
}

// The three refusals marked as names or aliases come from Ann's record and the sysop's. "nobody"
// is refused as well, although no user of that name is added here.
TEST_F(SettingsTest, AliasConflictsAreRefused) {
  UserRecord ann = MakeUser("ANN LEE", "X");
  ann.alias = "ANNIE";
  ASSERT_EQ(AddUser(ann), 3u);
  struct Case {
    const char* typed;
    const char* alias;
    bool refused;
  } const kCases[] = {
      {"y\rzorro\r", "ZORRO", false},
      {"y\rannie\r", "JOHN SMITH", true},         // another user's alias
      {"y\rann lee\r", "JOHN SMITH", true},       // another user's name
      {"y\rboard keeper\r", "JOHN SMITH", true},  // the sysop's name
      {"y\rnobody\r", "JOHN SMITH", true},
      {"n\r", "JOHN SMITH", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    // Undoes the ZORRO of the first case; otherwise the later rows would find that alias instead
    // of the expected one.
    s_->user.alias = "JOHN SMITH";
    line_.ClearOutput();
    line_.AddInput(c.typed);
    ChangeAlias(*s_);
    EXPECT_EQ(s_->user.alias, c.alias);
    // A refused alias and a declined change both leave JOHN SMITH in place, so only the message
    // tells the two apart.
    EXPECT_EQ(line_.output().find("Somebody already has that alias!!") != std::string::npos,
              c.refused);
  }
}

TEST_F(SettingsTest, PersonalInfoRefusesATakenAlias) {
  line_.AddInput(
      "1\r"
      "board keeper\r"
      "99\r");
  EditPersonalInfo(*s_);
  EXPECT_THAT(line_.output(), HasSubstr("Somebody already has that alias!!"));
  // Compared in lower case because this command keeps an alias as it was typed.
  EXPECT_NE(s_->user.alias, "board keeper");
}

// Each pass clears the screen: what the last answer got must come below the
// redrawn list, where the caller reads it, not before the clear that wipes it.
TEST_F(SettingsTest, WhatAnAnswerGotIsSaidBelowTheRedrawnList) {
  struct Case {
    const char* name;
    void (*edit)(Session&);
    const char* typed;
    const char* first_row;
    const char* told;
  };
  const Case kCases[] = {
      {"taken alias", EditPersonalInfo, "1\rboard keeper\r99\r", "1. Alias",
       "Somebody already has that alias!!"},
      {"no such option", EditPersonalInfo, "12\r99\r", "1. Alias",
       "Please choose an option of the list, or 99 to quit."},
      {"no such preference", EditPreferences, "12\r99\r", "1. Expert mode",
       "Please choose an option of the list, or 99 to quit."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    line_.ClearOutput();
    line_.AddInput(c.typed);
    c.edit(*s_);
    const std::string out = line_.output();
    // The last occurrence of the first row marks the start of the final redraw. Searching for the
    // message from there fails if it was sent before the screen was cleared, even though it is
    // somewhere in the output.
    const size_t last_list = out.rfind(c.first_row);
    ASSERT_NE(last_list, std::string::npos);
    EXPECT_NE(out.find(c.told, last_list), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kite::host
