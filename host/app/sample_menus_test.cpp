// Every key of every menu of the sample board reaches a command that a
// subsystem serves, or answers the plain line: nothing redraws the menu in
// silence.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

#include "host/app/subsystems.h"
#include "host/core/menu.h"
#include "host/core/startup.h"
#include "host/io/session_ended.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_file_system.h"

namespace kite::host {
namespace {

std::string SampleControlFile() {
  platform::LinuxFileSystem disk;
  auto f = disk.Open(std::string(KITE_SOURCE_DIR) + "/sample/Kite-1.CTL", platform::Access::kRead,
                     platform::Create::kOpenExisting);
  if (!f.ok()) return {};
  uint64_t size = 0;
  if (!(*f)->Size(&size).ok()) return {};
  std::string text(size, '\0');
  size_t got = 0;
  if (!(*f)->ReadAt(0, {reinterpret_cast<uint8_t*>(text.data()), text.size()}, &got).ok()) {
    return {};
  }
  text.resize(got);
  return text;
}

TEST(SampleMenus, EveryKeyIsServedOrAnswersThePlainLine) {
  const std::string ctl = SampleControlFile();
  ASSERT_FALSE(ctl.empty());
  platform::FakePlatform fake;
  fake.console.SetPresent(false);
  platform::Platform& p = fake.platform;
  platform::MemFileSystem& fs = fake.fs;
  platform::ScriptedLine& line = fake.line;
  HostRegistry registry;
  RegisterCoreCommands(registry);
  RegisterBoardSubsystems(registry);
  Session s(p, registry);
  s.control = ParseControlFile(ctl);
  ASSERT_FALSE(s.control.menus.empty());
  s.set_io(std::make_unique<SessionIo>(p, IoSettings{}, &s));
  s.io().SetPagePause(false);
  s.caller_log = std::move(CallerLog::Open(fs, 1, nullptr).value());

  std::string unserved;
  for (const MenuEntry& e : s.control.menus) {
    SCOPED_TRACE(std::string("menu ") + std::to_string(e.menu) + " key " + e.key);
    if (registry.commands.Serves(e.command)) continue;
    line.TakeOutput();
    DispatchCommand(s, e.command);
    EXPECT_EQ(line.TakeOutput(), std::string(kCommandNotAvailableText) + "\r\n");
    unserved += " " + std::to_string(e.command);
  }
  // Which keys still wait for their subsystem, for whoever reads the log.
  RecordProperty("unserved", unserved);
}

// With every subsystem linked, as in kite3, each prompt reads its answer with
// its own rules: two subsystems' helpers of one name and signature would be one
// function to the linker (whichever it kept), and a message prompt then read
// its answer as a file prompt's field of no length, dropping every key typed.
TEST(SampleMenus, APromptTakesTheAnswerTypedWithEverySubsystemLinked) {
  const std::string ctl = SampleControlFile();
  ASSERT_FALSE(ctl.empty());
  platform::FakePlatform fake;
  fake.console.SetPresent(false);
  HostRegistry registry;
  RegisterCoreCommands(registry);
  RegisterBoardSubsystems(registry);
  Session s(fake.platform, registry);
  s.control = ParseControlFile(ctl);
  s.set_io(std::make_unique<SessionIo>(fake.platform, IoSettings{}, &s));
  s.caller_log = std::move(CallerLog::Open(fake.fs, 1, nullptr).value());
  s.user.name = "ANN EXAMPLE";
  s.user.access_level = 100;
  s.logged_on = true;
  s.access = s.control.ApplicableAccess(s.user.access_level);
  SelectConference(s, 1);
  fake.line.AddInput("y\r");  // "Enter a private message to the sysop (Y/N) ? "
  try {
    DispatchCommand(s, 57);
  } catch (const SessionEnded&) {
    // The script ends inside the message entry that the answer opened.
  }
  const std::string out = fake.line.TakeOutput();
  EXPECT_NE(out.find("Enter a private message to the sysop (Y/N) ? y"), std::string::npos) << out;
  EXPECT_NE(out.find("     To: Board Sysop"), std::string::npos) << out;
}

// Every menu of the sample fits a 24-line terminal: the menu, the empty line
// and the area line under it and the prompt show without a <More> stop, which
// would take the key meant for the prompt. The sysop at the console sees a
// window of SCREENSIZE - 2 rows (the header and the status bar take the
// others), and the framed menu must fit it too, or its top scrolls away.
TEST(SampleMenus, EveryMenuFitsTheScreenWithEveryKeyShown) {
  const std::string ctl = SampleControlFile();
  ASSERT_FALSE(ctl.empty());
  platform::FakePlatform fake;
  HostRegistry registry;
  RegisterCoreCommands(registry);
  Session s(fake.platform, registry);
  s.control = ParseControlFile(ctl);
  s.set_io(std::make_unique<SessionIo>(fake.platform, IoSettings{}, &s));
  s.logged_on = true;
  s.user.access_level = 255;  // the sysop sees every row
  s.user.flags = msgbase::kUserValidated;
  const int window = s.config().screen_size - 2;
  std::set<int> menus;
  for (const MenuEntry& e : s.control.menus) {
    menus.insert(e.menu);
    // The frame shows 30 characters of a description and cuts the rest.
    EXPECT_LE(e.description.size(), 30u) << e.description;
  }
  for (const int graphics : {1, 2}) {  // plain, framed
    s.user.graphics_mode = static_cast<uint8_t>(graphics);
    s.io().SetAnsi(graphics >= 2);
    for (int menu : menus) {
      SCOPED_TRACE("graphics " + std::to_string(graphics) + " menu " + std::to_string(menu));
      s.menu = static_cast<uint8_t>(menu);
      s.io().SetPageLine(1);
      fake.line.TakeOutput();
      ShowGeneratedMenu(s);
      s.io().SendLine();
      s.io().SendLine("Sub-Board [Main] - Message area [General]");
      const std::string out = fake.line.TakeOutput();
      EXPECT_EQ(out.find("<More>"), std::string::npos) << out;
      int rows = 0;
      for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at + 2)) {
        ++rows;
      }
      EXPECT_GT(rows, 4);
      EXPECT_LE(rows + 1, window);  // and the prompt's row
      const std::string shown = std::regex_replace(out, std::regex("\x1b\\[[0-9;]*m"), "");
      for (const MenuEntry& e : s.control.menus) {
        if (e.menu == menu) {
          EXPECT_NE(shown.find(std::string("[") + e.key + "]"), std::string::npos);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kite::host
