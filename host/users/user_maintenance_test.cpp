#include "host/users/user_maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/io/session_ended.h"

#include "host/users/logon_session_fixture.h"
#include "host/users/user_settings.h"
#include "platform/fake/fake_console.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

// The sysop (record 1) on line, JOHN SMITH (2) and two new callers: ANN LEE
// (3) and BOB RAY (4), unvalidated at level 50.
class MaintenanceTest : public LogonSessionTest {
 protected:
  void SetUp() override {
    LogonSessionTest::SetUp();
    AddSysopAndJohn();
    UserRecord sysop = Stored(1);
    sysop.flags = msgbase::kUserValidated;
    ASSERT_TRUE(s_->users->Write(sysop, 1).ok());
    UserRecord john = Stored(2);
    john.posts = 5;
    john.flags = msgbase::kUserValidated;
    john.voice_phone = "6025559999";
    john.city = "PHOENIX";
    john.state = "AZ";
    ASSERT_TRUE(s_->users->Write(john, 2).ok());
    AddUser(MakeUser("ANN LEE", "ANNPW", 50));
    AddUser(MakeUser("BOB RAY", "BOBPW", 50));
    s_->user = Stored(1);
    s_->user_number = 1;
    s_->logged_on = true;
    s_->is_sysop = true;
    s_->io().SetPagePause(false);
  }
  // Another node's record showing `name` on line.
  void OnLine(int node, const std::string& name) {
    NodeRecord n;
    n.in_use = true;
    n.user_name = name;
    ASSERT_TRUE(s_->nodes->Write(n, node).ok());
  }
};

TEST_F(MaintenanceTest, ValidationWalkValidatesLocksOutAndQuits) {
  s_->control.config.validated_level = 100;
  line_.AddInput("v\r");  // ANN LEE
  line_.AddInput("q\r");  // BOB RAY: the walk ends
  ValidationWalk(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("ANN LEE Validate, Delete (lock-out), Skip, Quit ? "));
  EXPECT_THAT(out, Not(HasSubstr("JOHN SMITH Validate")));  // validated already
  EXPECT_TRUE(Stored(3).validated());
  EXPECT_EQ(Stored(3).access_level, 100);  // raised to VALIDATEDLEVEL
  EXPECT_FALSE(Stored(4).validated());

  line_.AddInput("d\r");  // BOB RAY is the only one left
  ValidationWalk(*s_);
  EXPECT_EQ(Stored(4).access_level, 0);
  EXPECT_FALSE(Stored(4).validated());
  line_.TakeOutput();

  // Everybody is validated or locked out now: nothing is asked, and that is said.
  ValidationWalk(*s_);
  const std::string none = line_.TakeOutput();
  EXPECT_EQ(none.find("Validate, Delete"), std::string::npos);
  EXPECT_THAT(none, HasSubstr("Nobody is waiting for validation."));
  ListUnvalidatedUsers(*s_);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("----------\r\nNone found\r\n"));
  EXPECT_THAT(Log(), HasSubstr("   validated ANN LEE"));
}

TEST_F(MaintenanceTest, ValidationByNameIgnoresLetterCaseAndSaysWhatItDid) {
  struct Case {
    const char* typed;
    bool validate;
    const char* said;
    bool ann_validated;
  } const kCases[] = {
      {"ann lee\r", true, "User found and validated", true},
      {"Ann Lee\r", false, "User found and unvalidated", false},
      {"nobody here\r", true, "Not found!", false},
      {"\r", true, "Not found!", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    line_.AddInput(c.typed);
    if (c.validate) {
      ValidateByName(*s_);
    } else {
      UnvalidateByName(*s_);
    }
    const std::string out = line_.TakeOutput();
    EXPECT_THAT(out, HasSubstr("Name ? "));
    EXPECT_THAT(out, HasSubstr(c.said));
    EXPECT_EQ(Stored(3).validated(), c.ann_validated);
  }
  // Without VALIDATEDLEVEL the level stays as it was.
  EXPECT_EQ(Stored(3).access_level, 50);
}

TEST_F(MaintenanceTest, EditorSetsAPasswordAskedTwiceAndNeverShowsOne) {
  line_.AddInput("n\r3\rnewpw\rnewpw\rq\r");
  UserFileEditor(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("Password : *****"));
  EXPECT_THAT(out, HasSubstr("Again : *****"));
  EXPECT_THAT(out, Not(HasSubstr("newpw")));
  EXPECT_THAT(out, Not(HasSubstr(Stored(2).password)));  // not even the hash
  EXPECT_TRUE(PasswordMatches(*s_, "NEWPW", "JOHN SMITH", Stored(2).password));

  // An empty answer and a mismatch keep the password.
  line_.AddInput("n\r3\r\r3\rone\rtwo\rq\r");
  UserFileEditor(*s_);
  const std::string again = line_.TakeOutput();
  EXPECT_THAT(again, HasSubstr("Password not changed."));
  EXPECT_THAT(again, HasSubstr("Passwords do not match; password not changed."));
  EXPECT_TRUE(PasswordMatches(*s_, "newpw", "JOHN SMITH", Stored(2).password));
}

TEST_F(MaintenanceTest, EditorRenamesOnlyToAFreeNameAndWithANewPassword) {
  struct Case {
    const char* typed;
    const char* said;
    const char* name_after;
  } const kCases[] = {
      {"1\r\r", "A user must have a name; name not changed.", "JOHN SMITH"},
      {"1\rann lee\r", "Another user already has that name; name not changed.", "JOHN SMITH"},
      {"1\rBoard Keeper\r", "Another user already has that name", "JOHN SMITH"},
      {"1\rjohn smythe\r\r", "Name not changed.", "JOHN SMITH"},
      {"1\rjohn smythe\rpw2\rpw2\r", "The password goes with the name", "JOHN SMYTHE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    line_.AddInput("n\r");
    line_.AddInput(c.typed);
    line_.AddInput("q\r");
    UserFileEditor(*s_);
    EXPECT_THAT(line_.TakeOutput(), HasSubstr(c.said));
    EXPECT_EQ(Stored(2).name, c.name_after);
  }
  // The stored hash is salted with the new name and the new password.
  EXPECT_TRUE(PasswordMatches(*s_, "pw2", "JOHN SMYTHE", Stored(2).password));
  EXPECT_FALSE(PasswordMatches(*s_, "secret", "JOHN SMYTHE", Stored(2).password));
}

TEST_F(MaintenanceTest, EditorWritesOnlyWhatChangedAndTogglesSex) {
  s_->caller_log.reset();  // only the user file's writes are counted
  const int64_t writes = fs_.write_count();
  line_.AddInput("n\rr\rp\rq\r");  // moving about changes nothing
  UserFileEditor(*s_);
  EXPECT_EQ(fs_.write_count(), writes);

  line_.AddInput("n\r13\r13\rq\r");  // twice back to the first value
  UserFileEditor(*s_);
  EXPECT_EQ(fs_.write_count(), writes);

  line_.AddInput("n\r13\r4\r120\r16\rabc\rq\r");
  UserFileEditor(*s_);
  const UserRecord john = Stored(2);
  EXPECT_EQ(john.sex, 1);
  EXPECT_EQ(john.access_level, 120);
  EXPECT_EQ(john.posts, 0);  // a number that cannot be read is 0
  EXPECT_EQ(Stored(1), s_->user);  // the sysop's own record is not touched
}

TEST_F(MaintenanceTest, EditorAnswersThatEditNothingSaySo) {
  struct Case {
    const char* typed;
    const char* said;
  };
  const Case kCases[] = {
      {"7\r", "Field 7 cannot be changed here."},
      {"31\r", "Field 31 cannot be changed here."},
      {"40\r", "Answer a field number from 1 to 31, or Q."},
      {"z\r", "Answer a field number from 1 to 31, or F, N, P, Q or R."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    line_.AddInput(c.typed);
    line_.AddInput("q\r");
    UserFileEditor(*s_);
    EXPECT_THAT(line_.TakeOutput(), HasSubstr(c.said));
  }
}

TEST_F(MaintenanceTest, EditorFindLandsOnTheLastRecordOfTheName) {
  AddUser(MakeUser("ANN LEE", "OTHER", 60));  // record 5 shares the name
  line_.AddInput("f\rann lee\r4\r77\rf\rno such name\r4\r78\rq\r");
  UserFileEditor(*s_);
  EXPECT_EQ(Stored(3).access_level, 50);
  EXPECT_EQ(Stored(5).access_level, 78);  // F with no match stays on record 5
}

TEST_F(MaintenanceTest, EditorWarnsAboutAUserOnLineElsewhereAndAsks) {
  OnLine(3, "JOHN SMITH");
  line_.AddInput("n\r8\r44\rq\rn\r");  // refuses to save
  UserFileEditor(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("This user is on line on node 3"));
  EXPECT_THAT(out, HasSubstr("Changes not saved."));
  EXPECT_EQ(Stored(2).age, 0);

  line_.AddInput("n\r8\r44\rq\ry\r");
  UserFileEditor(*s_);
  EXPECT_EQ(Stored(2).age, 44);
}

// The editor changes a field of a user on line at another node; both that
// change and the on-line session's own survive the session's logoff.
TEST_F(MaintenanceTest, AnEditOfAUserOnLineSurvivesThatUsersLogoff) {
  OnLine(3, "JOHN SMITH");
  HostRegistry other_registry;
  Session other(platform_, other_registry);
  other.control = s_->control;
  other.node = 3;
  other.users = std::move(UserFile::Open(fs_, "Users.kt3").value());
  other.user = Stored(2);
  other.user_number = 2;
  other.logged_on = true;
  other.SetStoredUser(other.user);

  line_.AddInput("n\r4\r150\rq\ry\r");  // the sysop raises the level
  UserFileEditor(*s_);
  ++other.user.posts;  // meanwhile John posts and moves his lastread
  other.user.last_read[1] = 17;
  ASSERT_TRUE(other.SaveCurrentUser().ok());  // the logoff's write

  const UserRecord john = Stored(2);
  EXPECT_EQ(john.access_level, 150);
  EXPECT_EQ(john.posts, 6);
  EXPECT_EQ(john.last_read[1], 17);
  EXPECT_EQ(other.user, john);  // the on-line node took the sysop's change
}

// Two sessions of one user each keep what they changed.
TEST_F(MaintenanceTest, TwoSessionsOfOneUserKeepEachOthersChanges) {
  HostRegistry r1, r2;
  Session a(platform_, r1), b(platform_, r2);
  for (Session* x : {&a, &b}) {
    x->users = std::move(UserFile::Open(fs_, "Users.kt3").value());
    x->user = Stored(2);
    x->user_number = 2;
    x->logged_on = true;
    x->SetStoredUser(x->user);
  }
  a.user.vote_answer[1] = 2;
  a.user.flags |= msgbase::kUserExpert;
  b.user.messages_read = 9;
  b.user.flags &= static_cast<uint16_t>(~msgbase::kUserValidated);
  ASSERT_TRUE(a.SaveCurrentUser().ok());
  ASSERT_TRUE(b.SaveCurrentUser().ok());
  const UserRecord stored = Stored(2);
  EXPECT_EQ(stored.vote_answer[1], 2);
  EXPECT_EQ(stored.messages_read, 9);
  EXPECT_EQ(stored.flags, msgbase::kUserExpert);
}

TEST_F(MaintenanceTest, PrivateFieldsAreShownOnlyToTheSysop) {
  line_.AddInput("n\rq\r");
  UserFileEditor(*s_);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("11. Voice-phone..... 602-555-9999"));
  ListUnvalidatedUsers(*s_);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("6025551234"));

  s_->is_sysop = false;  // a co-sysop with the editor's level
  line_.AddInput("n\rq\r");
  UserFileEditor(*s_);
  const std::string editor = line_.TakeOutput();
  EXPECT_THAT(editor, HasSubstr("11. Voice-phone..... "));
  EXPECT_THAT(editor, Not(HasSubstr("602-555")));
  ListUnvalidatedUsers(*s_);
  const std::string list = line_.TakeOutput();
  EXPECT_THAT(list, HasSubstr("ANN LEE                   4  100"));
  EXPECT_THAT(list, Not(HasSubstr("6025551234")));
}

TEST_F(MaintenanceTest, UserListShowsWhereCallersLiveOnlyToAllowedLevels) {
  s_->is_sysop = false;
  s_->user = Stored(2);  // level 100
  s_->user_number = 2;
  s_->control.config.user_list_level = 200;
  ListUsers(*s_);
  std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("JOHN SMITH\r\n"));
  EXPECT_THAT(out, Not(HasSubstr("PHOENIX")));
  EXPECT_THAT(out, Not(HasSubstr("From")));

  s_->control.config.user_list_level = 100;
  ListUsers(*s_);
  out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("Name                      From                "));
  EXPECT_THAT(out, HasSubstr("JOHN SMITH                PHOENIX,AZ\r\n"));
  EXPECT_THAT(Log(), HasSubstr("   listed users"));
}

TEST_F(MaintenanceTest, ListsPauseAndStop) {
  for (int i = 0; i < 30; ++i) AddUser(MakeUser("NEW CALLER " + std::to_string(i), "X", 50));
  line_.AddInput("s\r");
  ListUnvalidatedUsers(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("Continue, Stop, Nonstop ? "));
  EXPECT_THAT(out, HasSubstr("NEW CALLER 18"));  // row 21 is the last before the pause
  EXPECT_THAT(out, Not(HasSubstr("NEW CALLER 19")));

  line_.AddInput("n\r");
  ListUsers(*s_);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("NEW CALLER 29"));
}

TEST_F(MaintenanceTest, ProfileShowsRoundedSharesAndAverages) {
  UserRecord& u = s_->user;
  u.total_minutes = 300;
  u.post_minutes = 50;  // 16.7%
  u.posts = 4;          // 12.5 min/post rounds to 13
  u.messages_read = 10;
  u.read_minutes = 0;   // no division by zero
  ShowProfile(*s_);
  const std::string out = line_.TakeOutput();
  EXPECT_THAT(out, HasSubstr("     Name: Board Keeper"));
  EXPECT_THAT(out, HasSubstr(" Percent Post: 17%"));
  EXPECT_THAT(out, HasSubstr("Avg time/post: 13"));
  EXPECT_THAT(out, HasSubstr("Avg read/time: 0"));
  EXPECT_THAT(Log(), HasSubstr("   displayed user profile"));
}

TEST_F(MaintenanceTest, QuickEditorChangesTheCallersRecordInMemoryOnTheConsole) {
  s_->user = Stored(3);
  s_->user_number = 3;
  s_->is_sysop = false;
  console_.AddKeys("4\r100\r3\rabc\rabc\r13\rq\r");
  QuickUserEditor(*s_);
  EXPECT_EQ(s_->user.access_level, 100);
  EXPECT_EQ(s_->access.level, 100);
  EXPECT_TRUE(PasswordMatches(*s_, "ABC", "ANN LEE", s_->user.password));
  EXPECT_EQ(s_->user.sex, 0);  // not editable here
  EXPECT_TRUE(console_.EverShown("Field 13 cannot be changed here."));
  EXPECT_TRUE(console_.EverShown("User editor 1..31, [Q]uit ? "));
  EXPECT_FALSE(console_.EverShown("abc"));
  EXPECT_EQ(line_.output(), "");  // the caller sees nothing
  EXPECT_EQ(Stored(3).access_level, 50);  // saved at logoff, as usual
  ASSERT_TRUE(s_->SaveCurrentUser().ok());
  EXPECT_EQ(Stored(3).access_level, 100);
}

TEST_F(MaintenanceTest, ACallerWhoHangsUpWhileTheSysopIsInTheQuickEditorEndsTheCall) {
  s_->user = Stored(3);
  s_->user_number = 3;
  line_.DropCarrierAfter(0);  // the caller is gone at once
  EXPECT_THROW(QuickUserEditor(*s_), SessionEnded);  // the sysop types nothing
}

}  // namespace
}  // namespace kite::host
