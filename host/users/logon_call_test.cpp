// Whole calls through kite3's start-up with logon and the simple commands
// plugged in: a new caller registers and leaves through command 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/core/board_files.h"
#include "host/core/startup.h"
#include "host/nodes/simple_commands.h"
#include "host/testing/fake_board.h"
#include "host/users/logon.h"
#include "host/users/user_settings.h"
#include "msgbase/records/resume_file.h"

namespace kite::host {
namespace {

using testing::HasSubstr;

constexpr char kControl[] =
    "SYSOPNAME 'Board Keeper'\r\n"
    "MENUS Main\r\n"
    "MAINMENUTABLE\r\n"
    "1 G 0 A N N 1 Goodbye\r\n"
    "1 B 0 A N N 5 Bulletins\r\n"
    "ENDMAINMENUTABLE\r\n"
    "AREATABLE\r\n"
    "1 GENERAL General c:\\msg\\gen E N N 0 0\r\n"
    "ENDAREATABLE\r\n"
    "CONFERENCETABLE\r\n"
    "1 Main 1 0 0 WELCOME 1 BULL 0\r\n"
    "ENDCONFERENCETABLE\r\n"
    "ACCESSTABLE\r\n"
    "50 New 0 0 0 60\r\n"
    "255 Sysop 0 0 0 255\r\n"
    "ENDACCESSTABLE\r\n"
    "COMPTABLE\r\n"
    "1 PC\r\n"
    "ENDCOMPTABLE\r\n";

class LogonCallTest : public FakeKite3Test {
 protected:
  LogonCallTest() {
    // A caller's call; it runs and prints nothing.
    platform_.runner = nullptr;
    platform_.printer = nullptr;
    options_.print = [](std::string_view) {};
    options_.register_subsystems = [](HostRegistry& r) {
      RegisterUserCommands(r);
      RegisterSimpleCommands(r);
    };
  }

  void SetUp() override {
    ASSERT_TRUE(fs_.WriteFile("Kite-1.CTL", kControl).ok());
    ASSERT_TRUE(fs_.WriteFile("WELCOME1", "Welcome aboard\r\n").ok());
    ASSERT_TRUE(fs_.WriteFile("LOGOFF", "So long, and thanks\r\n").ok());
    auto users = UserFile::Open(fs_, "Users.kt3").value();
    UserRecord sysop;
    sysop.name = "BOARD KEEPER";
    sysop.password = hasher_.Hash("KEEPIT", sysop.name, kPasswordWidth);
    sysop.access_level = 255;
    ASSERT_EQ(users->Append(sysop).value(), 1u);
  }

  // A key after a pause: keys typed while a screen is out are the screen's.
  void KeyAfterScreen(const std::string& keys) {
    line_.AddIdle(1000);
    line_.AddInput(keys);
  }
  UserRecord Stored(uint32_t n) {
    return UserFile::Open(fs_, "Users.kt3").value()->Read(n).value();
  }

};

TEST_F(LogonCallTest, NewCallerRegistersReachesTheMenuAndLogsOff) {
  line_.AddInput(
      "ann lee\r"
      "r\r");
  KeyAfterScreen("secret\r");  // after the (missing) new-user screen
  line_.AddInput(
      "1 Main St\r"
      "phoenix\r"
      "az\r"
      "85001\r"
      "602-555-7777\r"
      "602-555-8888\r"
      "30\r"
      "f\r"
      "1\r"
      "\r"
      "n\r");
  KeyAfterScreen("x");    // "Press any key" after the welcome screen
  KeyAfterScreen(" ");    // the logon's last lines stay until a key, before the first menu
  KeyAfterScreen("b\r");  // bulletins: none in this section
  KeyAfterScreen(" ");    // that line stays until a key, before the menu comes again
  line_.AddIdle(2 * 60 * 1000);
  line_.AddInput(
      "g\r"
      "y\r");
  line_.AddIdle(1000);  // the caller stays on until the board hangs up
  line_.DropCarrierAtEnd();
  EXPECT_EQ(RunKite3(platform_, {"1", "2400", "1"}, options_), 0);

  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("Please enter your FULL name below:"));
  EXPECT_THAT(out, HasSubstr("Welcome aboard"));
  EXPECT_THAT(out, HasSubstr("Sorry, but there are no bulletins in the Main section.\r\n\r\n"
                             "Press any Key.."));
  EXPECT_THAT(out, HasSubstr("Main menu ["));
  EXPECT_THAT(out, HasSubstr("Logoff, Are you sure (Y/N) ? "));
  EXPECT_THAT(out, HasSubstr("So long, and thanks"));

  const UserRecord u = Stored(2);
  EXPECT_EQ(u.name, "ANN LEE");
  EXPECT_EQ(u.logons, 1);
  EXPECT_EQ(u.last_call_date, "010126");
  EXPECT_EQ(u.minutes_today, 2);  // 12:00 to 12:02
  EXPECT_EQ(u.alias, "ANN LEE");
  EXPECT_NE(u.password.find_first_not_of(' '), std::string::npos);
  EXPECT_NE(u.password, "SECRET");
  const std::string log = fs_.ReadFile("CALLERS1.KT3").value();
  EXPECT_THAT(log, HasSubstr("ANN LEE logged on "));
  EXPECT_THAT(log, HasSubstr("   logged off on "));
  EXPECT_FALSE(NodeFile::Open(fs_).value()->Read(1).value().in_use);
}

TEST_F(LogonCallTest, KnownCallerComesBackWithNameAndPassword) {
  // The front end names the caller's address; the caller log keeps it.
  setenv("KITE_CALLER_ADDRESS", "192.0.2.5", 1);
  line_.AddInput("board keeper;keepit\r");
  KeyAfterScreen("x");
  KeyAfterScreen(" ");  // the logon's last lines stay until a key, before the first menu
  line_.AddInput(
      "g\r"
      "y\r");
  line_.AddIdle(1000);  // the caller stays on until the board hangs up
  line_.DropCarrierAtEnd();
  EXPECT_EQ(RunKite3(platform_, {"1", "2400", "1"}, options_), 0);
  unsetenv("KITE_CALLER_ADDRESS");
  EXPECT_THAT(line_.output(), HasSubstr("Password accepted."));
  EXPECT_THAT(line_.output(), HasSubstr("So long, and thanks"));
  EXPECT_THAT(fs_.ReadFile("CALLERS1.KT3").value(),
              HasSubstr("BOARD KEEPER logged on 01 Jan 26  12:00:00\r\n   from 192.0.2.5\r\n"));
  const UserRecord u = Stored(1);
  EXPECT_EQ(u.logons, 1);
  EXPECT_EQ(u.last_call_date, "010126");
}

TEST_F(LogonCallTest, SysopFastLogonAsksOnlyThePassword) {
  console_.SetPresent(true);
  console_.AddKeys("keepit\r");
  EXPECT_EQ(RunKite3(platform_, {"1", "/S"}, options_), 0);
  const std::string log = fs_.ReadFile("CALLERS1.KT3").value();
  EXPECT_THAT(log, HasSubstr("BOARD KEEPER sysop fast-logon on "));
  EXPECT_FALSE(fs_.Exists(msgbase::ResumeFileName(1)));  // used once
  EXPECT_EQ(Stored(1).logons, 0);                        // a fast logon is no new call
}

TEST_F(LogonCallTest, DoorReturnResumesAfterThePassword) {
  // The call before the door: the node is still in use and the resume file
  // was written a minute ago.
  NodeRecord n;
  n.in_use = true;
  n.user_name = "BOARD KEEPER";
  ASSERT_TRUE(NodeFile::Open(fs_).value()->Write(n, 1).ok());
  msgbase::ResumeFile r;
  r.user_number = 1;
  r.hour = 11;
  r.minute = 59;
  r.port = 1;
  r.port_speed = 2400;
  std::array<uint8_t, msgbase::kResumeFileSize> bytes{};
  msgbase::EncodeResumeFile(r, bytes);
  ASSERT_TRUE(
      fs_.WriteFile(msgbase::ResumeFileName(1), std::string(bytes.begin(), bytes.end())).ok());
  line_.AddInput(
      "keepit\r"
      "g\r"
      "y\r");
  line_.AddIdle(1000);
  line_.DropCarrierAtEnd();
  EXPECT_EQ(RunKite3(platform_, {"1", "0", "255"}, options_), 0);
  EXPECT_THAT(line_.output(), testing::Not(HasSubstr("FULL name")));
  EXPECT_THAT(line_.output(), HasSubstr("Password accepted."));
  const std::string log = fs_.ReadFile("CALLERS1.KT3").value();
  EXPECT_THAT(log, HasSubstr("BOARD KEEPER returned from door on "));
  EXPECT_FALSE(fs_.Exists(msgbase::ResumeFileName(1)));
  EXPECT_EQ(Stored(1).logons, 0);
}

}  // namespace
}  // namespace kite::host
