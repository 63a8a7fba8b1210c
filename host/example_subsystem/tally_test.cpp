/*
 * Runs one scripted call on a fake platform and checks the order of the tally lines in its output.
 * The control text ties menu keys to command numbers, the startup hook registers a minimal logon
 * and logoff beside the tally, and the typed keys then drive the menu.
 */
#include "host/example_subsystem/tally.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/startup.h"
#include "platform/fake/fake_platform.h"

namespace kite::host {
namespace {

constexpr char kControl[] =
    "BBSNAME 'Test Board'\r\n"
    "SYSOPNAME 'Sys Op'\r\n"
    "MAINMENUTABLE\r\n"
    "1 T 0 A N N 903 Tally three\r\n"
    "1 U 0 A N N 907 Tally seven\r\n"
    "1 G 0 A N N 1 Goodbye\r\n"
    "ENDMAINMENUTABLE\r\n"
    "CONFERENCETABLE\r\n"
    "1 Main 0 0 0 WELCOME 0 BULL 0\r\n"
    "ENDCONFERENCETABLE\r\n"
    "ACCESSTABLE\r\n"
    "10 Caller 50 50 1 60\r\n"
    "ENDACCESSTABLE\r\n";

TEST(TallySubsystem, PlugsIntoAWholeCallThroughTheRegistryAlone) {
  platform::FakePlatform fake;
  fake.console.SetPresent(false);
  platform::MemFileSystem& fs = fake.fs;
  platform::ScriptedLine& line = fake.line;
  ASSERT_TRUE(fs.WriteFile("Kite-1.CTL", kControl).ok());
  {
    auto users = UserFile::Open(fs, "Users.kt3");
    UserRecord u;
    u.name = "Jo Caller";
    u.access_level = 10;
    u.flags = msgbase::kUserValidated | msgbase::kUserExpert;
    // The logon hook reads record 1 directly, so the appended user has to land there.
    ASSERT_EQ(*(*users)->Append(u), 1u);
  }
  RunOptions options;
  options.register_subsystems = [](HostRegistry& r) {
    // The G menu entry runs command 1, which is how the script ends the call.
    r.Command(1, [](Session& s) { s.logoff_requested = true; });
    r.Logon([](Session& s) {
      s.user = *s.users->Read(1);
      s.user_number = 1;
      StartUserSession(s);
      return true;
    });
    RegisterTally(r);
  };
  // Each key typed once the prompt is out (keys typed during output are read
  // by its stop check).
  for (const char* key : {"x", "T\r", "T\r", "U\r", "G\r"}) {  // x: the welcome's any key
    line.AddIdle(1000);
    line.AddInput(key);
  }
  EXPECT_EQ(RunKite3(fake.platform, {"1", "2400", "1"}, options), 0);
  const std::string out = line.output();
  const size_t greeting = out.find("Tally is ready for Jo Caller.");
  ASSERT_NE(greeting, std::string::npos) << out;
  // Each search starts at the previous match, so the greeting, both counts for key 3 and the count
  // for key 7 must appear in that order.
  const size_t first = out.find("Tally 3: 1", greeting);
  const size_t second = out.find("Tally 3: 2", first);
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find("Tally 7: 1", second), std::string::npos);
}

}  // namespace
}  // namespace kite::host
