/*
 * Runs the logon code against a scripted caller: each test queues keystrokes and idle time on
 * `line_`, calls `Logon` or `RegisterNewUser`, then checks the text sent, the session `s_`, the
 * stored user records, the node record and the log. Input has to be queued before the call and in
 * the order the questions come, because one missing or extra answer shifts every later one. The
 * door return tests also write a resume file and a node record first, and both must be in place
 * when `Logon` starts. Tests that loop over cases call `Reset()` at the top of each round, so no
 * user, output or log text carries over.
 */
#include "host/users/logon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "host/io/session_ended.h"
#include "host/users/logon_session_fixture.h"
#include "msgbase/records/resume_file.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

// Answers for the whole questionnaire after the password.
constexpr char kQuestionnaire[] =
    "1 Main St\r"
    "phoenix\r"
    "az\r"
    "85001\r"           // address block
    "1-602-555-7777\r"  // data phone
    "602-555-8888\r"    // voice phone
    "30\r"
    "f\r"  // age, sex
    "9\r"
    "2\r";  // computer type: invalid, then Amiga

// Adds nothing to the shared fixture; it gives these tests their own suite name and serves as the
// base of `ResumeTest`.
class LogonTest : public LogonSessionTest {};

// Walks a whole first call, with a wrong answer at several questions to show that each is asked
// again rather than accepted or ending the call. The two users added first take records 1 and 2,
// so the new caller must become number 3.
TEST_F(LogonTest, NewCallerRegistersAndIsOnLine) {
  AddSysopAndJohn();
  // The name is unknown, so the not-found question follows; `x` is no valid choice there and is
  // asked again, then `R` starts the registration.
  line_.AddInput(
      "ann lee\r"
      "x\r"
      "R\r");
  line_.AddInput(
      "\r"
      "Pw1\r");  // an empty password is asked again
  line_.AddInput(kQuestionnaire);
  line_.AddInput("john smith\r");  // another user's name as alias: asked again
  line_.AddInput("\r");            // no alias
  line_.AddInput(
      "z\r"  // no such mode: said, asked again
      "C\r"
      "Y\r"
      "c\r"
      "n\r");  // garbage seen: asked again; then no garbage
  ASSERT_TRUE(Logon(*s_));

  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("? z\r\nPlease answer N, A, C, M or H.\r\n"));
  EXPECT_THAT(out, HasSubstr("Your name was not found in the records."));
  EXPECT_THAT(out, HasSubstr("Invalid type!"));
  EXPECT_THAT(out, HasSubstr("Somebody already has that alias!!"));
  EXPECT_THAT(out, HasSubstr("ANSI TEST: "));
  EXPECT_THAT(out, HasSubstr("Setting All NATIONAL/INERNATIONAL echos to ignore status."));
  // Neither the password as typed nor any later echo of it may reach the line.
  EXPECT_THAT(out, Not(HasSubstr("Pw1")));
  EXPECT_THAT(out, Not(HasSubstr("Password (3 tries)")));  // no check after registering

  ASSERT_TRUE(s_->logged_on);
  EXPECT_EQ(s_->user_number, 3u);
  const UserRecord& u = s_->user;
  EXPECT_EQ(u.name, "ANN LEE");
  // The stored field must not be the plain password. The next check goes through `PasswordMatches`
  // instead, and passes `pw1` for a typed `Pw1`, so letter case does not count.
  EXPECT_NE(u.password, "PW1");
  EXPECT_TRUE(PasswordMatches(*s_, "pw1", "ANN LEE", u.password));
  EXPECT_EQ(u.street_address, "1 Main St");
  EXPECT_EQ(u.city, "PHOENIX");
  EXPECT_EQ(u.state, "AZ");
  // Phone numbers are kept as digits only, and a leading 1 is dropped: `1-602-555-7777` and
  // `602-555-8888` both end up ten digits long.
  EXPECT_EQ(u.data_phone, "6025557777");
  EXPECT_EQ(u.voice_phone, "6025558888");
  EXPECT_EQ(u.age, 30);
  // The answer `f` is stored as 1. `SexProfile` in the rankings counts 0 as male and any other
  // value as female, so the two have to agree.
  EXPECT_EQ(u.sex, 1);
  EXPECT_EQ(u.computer_type, 2);
  EXPECT_EQ(u.graphics_mode, 2);
  EXPECT_EQ(u.alias, "ANN LEE");  // empty alias becomes the name at logon
  EXPECT_EQ(u.logons, 1);
  EXPECT_EQ(u.access_level, 50);
  EXPECT_EQ(u.default_protocol, 'X');
  EXPECT_EQ(u.last_read[1], 0);
  EXPECT_EQ(u.last_read[2], 30000);
  EXPECT_EQ(u.last_read[3], 30000);
  EXPECT_TRUE(s_->io().ansi());
  // The appended record is in the file (the session's copy is saved at exit).
  EXPECT_EQ(Stored(3).name, "ANN LEE");
  EXPECT_EQ(s_->today.logons, 1);
  EXPECT_EQ(s_->today.calls_2400, 1);
  EXPECT_EQ(s_->today.female_calls, 1);
  auto node = s_->nodes->Read(1).value();
  EXPECT_TRUE(node.in_use);
  EXPECT_EQ(node.user_name, "ANN LEE");
  EXPECT_THAT(Log(), HasSubstr("ANN LEE logged on "));
}

// John's record starts with 4 logons, so a successful logon makes it 5. Tests of refused calls
// check that the stored count is still 4.
TEST_F(LogonTest, NameAndPasswordOnOneLine) {
  AddSysopAndJohn();
  line_.AddInput("john smith;secret\r");
  ASSERT_TRUE(Logon(*s_));
  const std::string out = line_.output();
  // The name is echoed with capitals, but each character after the semicolon shows as a star: six
  // for `secret`.
  EXPECT_THAT(out, HasSubstr("> John Smith;******\r\n"));
  EXPECT_THAT(out, HasSubstr("Password accepted."));
  EXPECT_THAT(out, Not(HasSubstr("Please enter your Password")));
  EXPECT_EQ(s_->user_number, 2u);
  EXPECT_EQ(s_->user.logons, 5);
  // A new day: yesterday's minutes move to the total.
  EXPECT_EQ(s_->user.minutes_today, 0);
  EXPECT_EQ(s_->user.total_minutes, 107u);
  EXPECT_EQ(s_->access.level, 100);
  EXPECT_FALSE(s_->is_sysop);
}

// Two bad name lines come first: a single word, then a name with a semicolon and nothing after it.
// Each gets its own explanation and neither ends the call, so the correct name and password still
// get John on.
TEST_F(LogonTest, NameLineMistakesAreExplained) {
  AddSysopAndJohn();
  line_.AddInput(
      "john\r"
      "john;\r"
      "john smith\r"
      "secret\r");
  ASSERT_TRUE(Logon(*s_));
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("Your name MUST be two or more words."));
  EXPECT_THAT(out, HasSubstr("Possible entries are:\r\n"
                             "  \"[FIRSTNAME] [LASTNAME]\"            to specify only your name."));
  EXPECT_THAT(out, HasSubstr("Please enter your Password (3 tries) > ******\r\n"
                             "Password accepted."));
}

// A password on the name line is not one of the three tries. `zebra0` fails there, `zebra1` to
// `zebra3` use up the tries, and the correct `secret` stays queued: if a fourth try were ever
// allowed, the logon would succeed and the test would fail.
TEST_F(LogonTest, ThreeWrongPasswordsEndTheCall) {
  AddSysopAndJohn();
  line_.AddInput(
      "john smith;zebra0\r"
      "zebra1\r"
      "zebra2\r"
      "zebra3\r"
      "secret\r");
  EXPECT_FALSE(Logon(*s_));
  EXPECT_FALSE(s_->logged_on);
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("Please enter your Password (3 tries) > "));
  EXPECT_THAT(out, HasSubstr("Try #2: Password (3 tries) > "));
  EXPECT_THAT(out, HasSubstr("Try #3: Password (3 tries) > ******\r\nIncorrect password."));
  EXPECT_THAT(out, Not(HasSubstr("Try #4")));
  EXPECT_THAT(out, Not(HasSubstr("zebra")));
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("(name line)"));
  EXPECT_THAT(log, HasSubstr("(try 3)"));
  // Wrong guesses are often near misses of the real password, so the log may tell where and how
  // often a try failed but not what was typed. Both spellings are checked in case the text was put
  // in capitals before logging.
  EXPECT_THAT(log, Not(HasSubstr("ZEBRA")));
  EXPECT_THAT(log, Not(HasSubstr("zebra")));
  EXPECT_EQ(Stored(2).logons, 4);
  // A failed logon must leave the node free, with no trace of the call in its record.
  EXPECT_FALSE(s_->nodes->Read(1).value().in_use);
}

// A caller who types a key now and then never goes idle, but has a fixed
// time from the start of the call to log on.
TEST_F(LogonTest, KeysNowAndThenDoNotHoldTheNodePastTheLogonTime) {
  AddSysopAndJohn();
  // Each round types a key, waits two minutes, deletes it and waits two more, so the name line
  // never completes. Five rounds give 20 minutes of input, well past the limit. With 300 seconds
  // allowed, keys arrive at 0, 120 and 240 seconds and the call ends during the third wait.
  for (int i = 0; i < 5; ++i) {
    line_.AddInput("x");
    line_.AddIdle(120000);
    line_.AddInput("\b");
    line_.AddIdle(120000);
  }
  const int64_t start = clock_.MonotonicMs();
  try {
    Logon(*s_);
    // Reached only when `Logon` returns normally; the expected way out is the exception caught
    // below.
    FAIL() << "the call went on";
  } catch (const SessionEnded& e) {
    EXPECT_EQ(e.reason, EndReason::kTimeExhausted);
  }
  // The call must end exactly at the limit, counted from its start and not from the last key, even
  // though the limit falls in the middle of a wait.
  EXPECT_EQ(clock_.MonotonicMs() - start, kDefaultLogonSeconds * 1000);
  EXPECT_THAT(line_.output(), HasSubstr(std::string(kLogonTimeText)));
  EXPECT_FALSE(s_->logged_on);
}

TEST_F(LogonTest, TheLogonTimeEndsAtLogon) {
  AddSysopAndJohn();
  line_.AddInput("john smith;secret\r");
  // `a` arrives one second before the limit and `b` one second after it. Both are read once John
  // is on line, so a deadline left running after the logon would end the session at the second
  // `ReadKey`.
  line_.AddIdle(kDefaultLogonSeconds * 1000 - 1000);
  line_.AddInput("a");
  line_.AddIdle(2000);
  line_.AddInput("b");
  ASSERT_TRUE(Logon(*s_));
  EXPECT_EQ(s_->io().ReadKey(), 'a');
  EXPECT_EQ(s_->io().ReadKey(), 'b');  // past the logon time, but logged on
}

TEST_F(LogonTest, FiveNamesAreTheMostOfOneCall) {
  AddSysopAndJohn();
  line_.AddInput("one\r");  // not two words: a name tried all the same
  // With `one` as the first name, ann, bob, cid and dan make five. Each is unknown, and the `c`
  // behind it answers the not-found question by going back to the name prompt. John would be the
  // sixth, so his valid name and password must stay unread.
  for (const char* name : {"ann lee", "bob lee", "cid lee", "dan lee", "john smith"}) {
    line_.AddInput(std::string(name) + "\rc\r");
  }
  line_.AddInput("secret\r");
  EXPECT_FALSE(Logon(*s_));
  const std::string out = line_.output();
  size_t asked = 0;
  // Counts how often the name prompt was sent by searching on from one past each hit; five names
  // must mean five prompts, not a sixth before the goodbye.
  for (size_t at = out.find("Please enter your FULL name"); at != std::string::npos;
       at = out.find("Please enter your FULL name", at + 1)) {
    ++asked;
  }
  EXPECT_EQ(asked, 5u);
  EXPECT_THAT(out, HasSubstr("Too many names tried. Goodbye!"));
  EXPECT_THAT(out, Not(HasSubstr("Password")));
  EXPECT_THAT(Log(), HasSubstr("disconnected after 5 names"));
}

// Both ends of the range count as valid: 30 and 3600 are used, while 29 and 3601 fall back to 300.
// A number with anything after it, such as `60s`, is rejected as a whole and not read as 60.
TEST(LogonTimeLimitTest, TheSettingInRangeElseTheDefault) {
  const struct {
    const char* setting;
    int seconds;
  } kCases[] = {{nullptr, 300}, {"", 300},     {"600", 600}, {"30", 30},   {"3600", 3600},
                {"29", 300},    {"3601", 300}, {"ten", 300}, {"-60", 300}, {"60s", 300}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    EXPECT_EQ(LogonTimeLimitSeconds(c.setting), c.seconds);
  }
}

TEST_F(LogonTest, LockedOutUserIsRefused) {
  ASSERT_EQ(AddUser(MakeUser("BOARD KEEPER", "KEEPIT", 255)), 1u);
  // Level 0 means locked out. The password is correct, so the refusal can only come from the
  // level, and the logon count must not move.
  ASSERT_EQ(AddUser(MakeUser("JOHN SMITH", "SECRET", 0)), 2u);
  line_.AddInput("john smith;secret\r");
  EXPECT_FALSE(Logon(*s_));
  EXPECT_FALSE(s_->logged_on);
  EXPECT_THAT(line_.output(), HasSubstr("locked out"));
  EXPECT_THAT(Log(), HasSubstr("JOHN SMITH refused: locked out"));
  EXPECT_EQ(Stored(2).logons, 4);
}

// One user may be on line at one node at a time. A session at the console is let on all the same,
// with a note in the log, and a hold whose owner has gone no longer counts.
TEST_F(LogonTest, AUserOnLineAtAnotherNodeIsRefusedUntilThatNodeLetsGo) {
  struct Case {
    const char* name;
    bool at_console;
    bool other_node_gone;
    bool let_on;
    const char* log;
  } const kCases[] = {
      {"a second caller of the same user", false, false, false,
       "JOHN SMITH refused: on line at another node"},
      {"the sysop at the console", true, false, true, "JOHN SMITH is on line at another node too"},
      {"the other node's process ended", false, true, true, "JOHN SMITH logged on"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    AddSysopAndJohn();
    // The hold lasts as long as `other` keeps it, so the variable has to stay alive until `Logon`
    // has run.
    auto other = HoldUserOnLine(fs_, "Users.kt3", 2);  // John's call at node 2
    ASSERT_TRUE(other.ok()) << other.status().ToString();
    // Dropping the hold stands for the other node's process ending without a proper logoff.
    if (c.other_node_gone) other->reset();
    s_->local = c.at_console;
    line_.AddInput("john smith;secret\r");
    EXPECT_EQ(Logon(*s_), c.let_on);
    EXPECT_EQ(s_->logged_on, c.let_on);
    // The refusal text must be sent exactly when the caller is not let on: not finding it has to
    // equal `let_on`.
    EXPECT_EQ(line_.output().find(kOnLineElsewhereText) == std::string::npos, c.let_on);
    EXPECT_THAT(Log(), HasSubstr(c.log));
    if (c.other_node_gone) {
      // Now this node holds John: a third logon elsewhere is the one refused.
      EXPECT_TRUE(HoldUserOnLine(fs_, "Users.kt3", 2).status().IsBusy());
      EXPECT_TRUE(HoldUserOnLine(fs_, "Users.kt3", 1).ok());  // the sysop is free
    }
  }
}

// An empty stored password must not work as one that an empty answer would match. The caller is
// turned away before any password question.
TEST_F(LogonTest, ARecordWithoutPasswordIsRefused) {
  ASSERT_EQ(AddUser(MakeUser("BOARD KEEPER", "KEEPIT", 255)), 1u);
  UserRecord u = MakeUser("JOHN SMITH", "");
  u.password.clear();
  ASSERT_EQ(AddUser(u), 2u);
  line_.AddInput("john smith\r");
  EXPECT_FALSE(Logon(*s_));
  EXPECT_THAT(line_.output(), HasSubstr("No password is set for this name."));
  EXPECT_THAT(line_.output(), Not(HasSubstr("Password (3 tries)")));
  EXPECT_THAT(Log(), HasSubstr("JOHN SMITH refused: no password set"));
}

TEST_F(LogonTest, DisconnectAtTheNotFoundQuestion) {
  AddSysopAndJohn();
  line_.AddInput(
      "ann lee\r"
      "d\r");
  EXPECT_FALSE(Logon(*s_));
  EXPECT_THAT(line_.output(), HasSubstr("Goodbye, Call again soon!"));
  // `Count()` is one past the highest user number, so 3 means that only records 1 and 2 exist and
  // nothing was added for Ann.
  EXPECT_EQ(s_->users->Count().value(), 3u);
}

TEST_F(LogonTest, ReservedNamesCannotBeRegistered) {
  struct Case {
    const char* name;
    const char* record_one;  // "" for an empty user file
    const char* typed;
    const char* told;
  } const kCases[] = {
      {"the sysop's name when record 1 is someone else's", "OTHER PERSON", "board keeper\r",
       "that name cannot be registered"},
      {"anyone before the sysop registered", "", "ann lee\r", "until the sysop has registered"},
      {"the sysop's name from a caller's line", "", "board keeper\r",
       "can only be created at the console"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    // With no record added, the sysop's own place, record 1, is still open; the last two cases
    // depend on that.
    if (*c.record_one) AddUser(MakeUser(c.record_one, "X"));
    line_.AddInput(c.typed);
    // `r` asks for the registration, which must be refused. The rest gets the caller back to an
    // unknown name and disconnects there, so that `Logon` returns false and does not run out of
    // input.
    line_.AddInput(
        "r\r"
        "\r"
        "ann lee\r"
        "d\r");
    // Taken after the setup, so the comparison below sees only records that `Logon` itself would
    // add.
    const uint32_t before = s_->users->Count().value();
    EXPECT_FALSE(Logon(*s_));
    EXPECT_THAT(line_.output(), HasSubstr(c.told));
    EXPECT_THAT(line_.output(), Not(HasSubstr("In order to access this system")));
    EXPECT_EQ(s_->users->Count().value(), before);
  }
}

// Calls `RegisterNewUser` directly, since `Logon` would find Ann's record and ask for its password
// instead. The name has to be checked again at registration; otherwise two nodes could create the
// same user twice.
TEST_F(LogonTest, NameRegisteredMeanwhileByAnotherNodeIsRefused) {
  AddSysopAndJohn();
  AddUser(MakeUser("ANN LEE", "OTHER"));  // as if another node finished first
  line_.AddInput("pw\r");
  line_.AddInput(kQuestionnaire);
  line_.AddInput(
      "\r"
      "n\r");
  EXPECT_FALSE(RegisterNewUser(*s_, "ANN LEE"));
  EXPECT_EQ(s_->users->Count().value(), 4u);
  EXPECT_THAT(line_.output(), HasSubstr("that name cannot be registered"));
  // Record 3 must still carry the first Ann's password, so the late registration neither added a
  // record nor overwrote the existing one.
  EXPECT_TRUE(PasswordMatches(*s_, "OTHER", "ANN LEE", Stored(3).password));
}

// With an empty user file, the console session may register the sysop's name, which gives record
// 1, level 255 and a validated account at once. Ordinary new callers start at level 50, as the
// second half shows.
TEST_F(LogonTest, SysopRegistersFirstAsRecordOne) {
  s_->local = true;  // at the console
  ASSERT_TRUE(fs_.WriteFile("NEWUSER.TXT", "Your account starts unvalidated.\r\n").ok());
  s_->control.config.new_user_file = "NEWUSER.TXT";
  line_.AddInput(
      "board keeper\r"
      "R\r"
      "Keep1\r");
  line_.AddInput(kQuestionnaire);
  line_.AddInput(
      "\r"
      "N\r");
  ASSERT_TRUE(Logon(*s_));
  EXPECT_EQ(s_->user_number, 1u);
  EXPECT_TRUE(s_->is_sysop);
  EXPECT_EQ(s_->user.access_level, 255);
  EXPECT_TRUE(s_->user.validated());
  EXPECT_TRUE(PasswordMatches(*s_, "KEEP1", "BOARD KEEPER", Stored(1).password));
  // The new callers' text about waiting for validation is not the sysop's.
  EXPECT_THAT(line_.output(), Not(HasSubstr("starts unvalidated")));
  EXPECT_THAT(line_.output(), HasSubstr("it starts validated, with full access"));

  // The next caller still reads it.
  Reset();
  // NEWUSER.TXT is not written again, so this half relies on the file outliving `Reset()`, whereas
  // the config entry that names it is set anew.
  AddSysopAndJohn();
  s_->control.config.new_user_file = "NEWUSER.TXT";
  line_.AddInput("Pw1\r");
  line_.AddInput(kQuestionnaire);
  line_.AddInput(
      "\r"
      "N\r");
  ASSERT_TRUE(RegisterNewUser(*s_, "ANN LEE"));
  EXPECT_THAT(line_.output(), HasSubstr("Your account starts unvalidated."));
  EXPECT_EQ(Stored(3).access_level, 50);
}

// Sets up what a return from a door needs: a resume file for node 1, the session's `resume` flag,
// and a node record that says John is still on. Tests leave out or age one of these to see the
// return refused.
class ResumeTest : public LogonTest {
 protected:
  // Writes the file as if the caller had left `minutes_ago` minutes before now.
  void WriteResume(uint16_t user, int minutes_ago) {
    platform::DateTime t = clock_.Now();
    // Works in minutes since midnight: at 10:30 with 80 minutes ago, 630 - 80 = 550, which is
    // 9:10. `minutes_ago` must not reach back past midnight, or `m` turns negative and the casts
    // below give a meaningless time.
    int m = t.hour * 60 + t.minute - minutes_ago;
    msgbase::ResumeFile r;
    r.user_number = user;
    r.hour = static_cast<uint16_t>(m / 60);
    r.minute = static_cast<uint16_t>(m % 60);
    r.second = static_cast<uint16_t>(t.second);
    r.port = 1;
    r.port_speed = 2400;
    std::array<uint8_t, msgbase::kResumeFileSize> bytes{};
    msgbase::EncodeResumeFile(r, bytes);
    ASSERT_TRUE(
        fs_.WriteFile(msgbase::ResumeFileName(1), std::string(bytes.begin(), bytes.end())).ok());
    // `ASSERT_TRUE` leaves this helper when the write fails, so the flag is set only when the file
    // is really there.
    s_->resume = true;
  }
  void MarkNodeInUse() {
    NodeRecord n;
    n.in_use = true;
    n.user_name = "JOHN SMITH";
    ASSERT_TRUE(s_->nodes->Write(n, 1).ok());
  }
};

// The allowed age of a resume file follows from the minutes the caller had left, not from a fixed
// short limit: 80 is within 90 and is taken, while the 100 minutes used in a later test are not.
TEST_F(ResumeTest, ALongDoorStillReturns) {
  AddSysopAndJohn();
  MarkNodeInUse();
  WriteResume(2, 80);  // JOHN SMITH had 90 minutes left at the door exit
  line_.AddInput("secret\r");
  ASSERT_TRUE(Logon(*s_));
  EXPECT_TRUE(s_->resume);
  // The logon timer is set back to the time in the file, so the door's 80 minutes are charged to
  // the caller.
  EXPECT_EQ(s_->io().MinutesSince(kTimerLogon), 80);
}

TEST_F(ResumeTest, DoorReturnAsksOnlyThePasswordAndUsesTheFileOnce) {
  AddSysopAndJohn();
  MarkNodeInUse();
  WriteResume(2, 3);
  // Only the password is queued. If the name were asked for, `secret` would be taken as the answer
  // and the logon would fail.
  line_.AddInput("secret\r");
  ASSERT_TRUE(Logon(*s_));
  const std::string out = line_.output();
  EXPECT_THAT(out, Not(HasSubstr("FULL name")));
  EXPECT_THAT(out, HasSubstr("Please enter your Password (3 tries) > "));
  EXPECT_EQ(s_->user_number, 2u);
  EXPECT_EQ(s_->user.logons, 4);  // a door return is no new call
  EXPECT_EQ(s_->today.logons, 0);
  EXPECT_EQ(s_->io().MinutesSince(kTimerLogon), 3);  // door minutes count
  EXPECT_THAT(Log(), HasSubstr("JOHN SMITH returned from door on "));
  // The file is removed once read, so the next call at this node cannot pick up John's session.
  EXPECT_FALSE(fs_.Exists(msgbase::ResumeFileName(1)));
}

// A refused resume file must not end the call: `resume` is cleared, the full name is asked for and
// the logon counts as a new one. The file is deleted here too, or every later start would meet it
// again.
TEST_F(ResumeTest, UntrustedResumeFileMeansANormalLogon) {
  struct Case {
    const char* name;
    int minutes_ago;
    bool node_in_use;
  } const kCases[] = {
      {"older than the minutes the caller had left", 100, true},
      {"node not in use", 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    AddSysopAndJohn();
    if (c.node_in_use) MarkNodeInUse();
    WriteResume(2, c.minutes_ago);
    line_.ClearOutput();
    line_.AddInput("john smith;secret\r");
    ASSERT_TRUE(Logon(*s_));
    EXPECT_THAT(line_.output(), HasSubstr("Please enter your FULL name below:"));
    EXPECT_FALSE(s_->resume);
    EXPECT_EQ(s_->user.logons, 5);
    EXPECT_FALSE(fs_.Exists(msgbase::ResumeFileName(1)));
    EXPECT_THAT(Log(), HasSubstr("JOHN SMITH logged on "));
  }
}

// Conference entries with different values, 2 and 1, must both go back to 0, and the computer type
// 21 is replaced by the answer to a new question. The `1` queued behind the name line is that
// answer.
TEST_F(LogonTest, PeriodicCheckResetsConferencesAndAsksComputerType) {
  UserRecord u = MakeUser("JOHN SMITH", "SECRET");
  u.conference_member[3] = 2;
  u.conference_member[4] = 1;
  u.computer_type = 21;
  ASSERT_EQ(AddUser(MakeUser("BOARD KEEPER", "KEEPIT", 255)), 1u);
  ASSERT_EQ(AddUser(u), 2u);
  line_.AddInput(
      "john smith;secret\r"
      "1\r");
  ASSERT_TRUE(Logon(*s_));
  EXPECT_THAT(line_.output(), HasSubstr("Periodic maintenance is required."));
  EXPECT_EQ(s_->user.conference_member[3], 0);
  EXPECT_EQ(s_->user.conference_member[4], 0);
  EXPECT_EQ(s_->user.computer_type, 1);
}

}  // namespace
}  // namespace kite::host
