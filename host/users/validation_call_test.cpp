// Whole calls: two new callers register, the sysop validates one by the walk
// and the other by name, and each caller's next logon has the new level and
// the menu entries for validated callers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/core/board_files.h"
#include "host/core/startup.h"
#include "host/nodes/simple_commands.h"
#include "host/users/logon.h"
#include "host/users/user_settings.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/fake_password_hasher.h"
#include "platform/fake/fake_speaker.h"
#include "platform/fake/mem_file_system.h"
#include "platform/fake/scripted_line.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr char kControl[] =
    "SYSOPNAME 'Board Keeper'\r\n"
    "VALIDATEDLEVEL 100\r\n"
    "MENUS Main\r\n"
    "MAINMENUTABLE\r\n"
    "1 G 0 A N N 1 Goodbye\r\n"
    "1 V 200 V N N 22 Validation walk\r\n"
    "1 N 200 V N N 24 Validate by name\r\n"
    "1 X 0 V N N 19 Version\r\n"
    "1 Z 0 A N N 900 Another node edits the caller\r\n"
    "ENDMAINMENUTABLE\r\n"
    "AREATABLE\r\n"
    "1 GENERAL General c:\\msg\\gen E N N 0 0\r\n"
    "ENDAREATABLE\r\n"
    "CONFERENCETABLE\r\n"
    "1 Main 1 0 0 WELCOME 0 BULL 0\r\n"
    "ENDCONFERENCETABLE\r\n"
    "ACCESSTABLE\r\n"
    "50 New 0 0 0 60\r\n"
    "100 Regular 0 0 0 90\r\n"
    "255 Sysop 0 0 0 255\r\n"
    "ENDACCESSTABLE\r\n"
    "COMPTABLE\r\n"
    "1 PC\r\n"
    "ENDCOMPTABLE\r\n";

class ValidationCallTest : public ::testing::Test {
 protected:
  ValidationCallTest() : fs_(&clock_), waiter_(&clock_), console_(false) {
    platform_.fs = &fs_;
    platform_.clock = &clock_;
    platform_.waiter = &waiter_;
    platform_.console = &console_;
    platform_.hasher = &hasher_;
    platform_.speaker = &speaker_;
    options_.print = [](std::string_view) {};
    options_.register_subsystems = [](HostRegistry& r) {
      RegisterUserCommands(r);
      RegisterSimpleCommands(r);
    };
  }

  void SetUp() override {
    ASSERT_TRUE(fs_.WriteFile("Kite-1.CTL", kControl).ok());
    auto users = UserFile::Open(fs_, "Users.kt3").value();
    UserRecord sysop;
    sysop.name = "BOARD KEEPER";
    sysop.password = hasher_.Hash("KEEPIT", sysop.name, kPasswordWidth);
    sysop.access_level = 255;
    sysop.flags = msgbase::kUserValidated;
    ASSERT_EQ(users->Append(sysop).value(), 1u);
  }

  // One call: the caller's lines, then "G" and "Y" at the menu. The output.
  std::string Call(const std::string& lines) {
    platform::ScriptedLine line;
    platform_.line = &line;
    line.AddInput(lines);
    line.AddIdle(60 * 1000);
    line.AddInput("g\ry\r");
    line.AddIdle(1000);
    line.DropCarrierAtEnd();
    EXPECT_EQ(RunKite3(platform_, {"1", "2400", "1"}, options_), 0);
    platform_.line = nullptr;
    return line.output();
  }
  std::string Register(const std::string& name) {
    return Call(name +
                "\rr\r"
                "secret\r"
                "1 Main St\rphoenix\raz\r85001\r602-555-7777\r602-555-8888\r30\rf\r1\r\rn\r");
  }
  // The keys of the main menu's prompt the caller was shown last.
  static std::string MenuKeys(const std::string& out) {
    const size_t at = out.rfind("Main menu [");
    if (at == std::string::npos) return {};
    const size_t end = out.find(" -> ", at);
    return out.substr(at, end - at);
  }
  UserRecord Stored(uint32_t n) {
    return UserFile::Open(fs_, "Users.kt3").value()->Read(n).value();
  }

  platform::FakeClock clock_;
  platform::MemFileSystem fs_;
  platform::FakeInputWaiter waiter_;
  platform::FakeConsole console_;
  platform::FakePasswordHasher hasher_;
  platform::FakeSpeaker speaker_;
  platform::Platform platform_;
  RunOptions options_;
};

TEST_F(ValidationCallTest, SysopValidatesByTheWalkAndByNameAndTheCallersComeBackValidated) {
  const std::string first = Register("ann lee");
  EXPECT_THAT(MenuKeys(first), Not(HasSubstr("X")));
  Register("bob ray");
  ASSERT_EQ(Stored(2).name, "ANN LEE");
  ASSERT_EQ(Stored(3).name, "BOB RAY");
  EXPECT_EQ(Stored(2).access_level, 50);

  const std::string sysop = Call(
      "board keeper;keepit\r"
      "x"  // the welcome screen's key
      " "  // what the logon showed stays until a key, before the first menu
      "v\r"
      "v\r"   // ANN LEE
      "s\r"   // BOB RAY
      "n\r"
      "bob ray\r");
  EXPECT_THAT(sysop, HasSubstr("ANN LEE Validate, Delete (lock-out), Skip, Quit ? "));
  EXPECT_THAT(sysop, HasSubstr("User found and validated"));

  for (const char* who : {"ann lee", "bob ray"}) {
    SCOPED_TRACE(who);
    const std::string again = Call(std::string(who) + ";secret\rx ");
    EXPECT_THAT(again, HasSubstr("Password accepted."));
    EXPECT_THAT(MenuKeys(again), HasSubstr("X"));
  }
  for (uint32_t n : {2u, 3u}) {
    EXPECT_TRUE(Stored(n).validated());
    EXPECT_EQ(Stored(n).access_level, 100);
    EXPECT_EQ(Stored(n).logons, 2);
  }
}

// While the caller is on, another node's sysop raises the caller's level and
// access flag A; the caller's own logoff writes back the call's changes and
// keeps the sysop's.
TEST_F(ValidationCallTest, AnotherNodesEditOfTheCallerSurvivesTheLogoff) {
  Register("ann lee");
  options_.register_subsystems = [this](HostRegistry& r) {
    RegisterUserCommands(r);
    RegisterSimpleCommands(r);
    r.Command(900, [this](Session&) {
      auto users = UserFile::Open(fs_, "Users.kt3").value();
      const UserRecord before = users->Read(2).value();
      UserRecord after = before;
      after.access_level = 120;
      after.access_flags[0] = true;
      ASSERT_TRUE(users->WriteMerged(2, before, after, nullptr).ok());
    });
  };
  Call("ann lee;secret\rx z\r");  // welcome key, the key before the first menu, Z
  const UserRecord ann = Stored(2);
  EXPECT_EQ(ann.access_level, 120);
  EXPECT_TRUE(ann.access_flags[0]);
  EXPECT_EQ(ann.logons, 2);  // the call's own change
  EXPECT_EQ(ann.last_call_date, "010126");
}

}  // namespace
}  // namespace kite::host
