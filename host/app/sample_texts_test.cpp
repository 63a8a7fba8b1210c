// The display files the sample board leads a caller to are all there: a
// newcomer walking it never reads "File ... missing - please inform sysop".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/config/control_file.h"
#include "msgbase/util/files.h"
#include "platform/linux/linux_file_system.h"

namespace kite::host {
namespace {

constexpr int kMenuHelpCommand = 2;

TEST(SampleTexts, EveryDisplayFileTheBoardShowsIsThere) {
  platform::LinuxFileSystem disk;
  const std::string board = std::string(KITE_SOURCE_DIR) + "/sample/";
  Result<std::string> ctl = msgbase::ReadWholeFile(disk, board + "Kite-1.CTL");
  ASSERT_TRUE(ctl.ok());
  const ControlFile control = ParseControlFile(*ctl);
  std::vector<std::string> names = {control.config.new_user_file, control.config.prelog_file,
                                    control.config.graphics_help_file, "LOGOFF"};
  for (const ConferenceEntry& c : control.conferences) {
    for (int n = 1; n <= c.welcome_count; ++n) names.push_back(c.welcome_file + std::to_string(n));
    if (c.bulletin_count > 0) names.push_back(c.bulletin_file);
    for (int n = 1; n <= c.bulletin_count; ++n) names.push_back(c.bulletin_file + std::to_string(n));
    if (c.help_file == "None") continue;
    names.push_back(c.help_file + "C");  // the chat's /INFO
    names.push_back(c.help_file + "V");  // the visual editor's help
    for (const MenuEntry& e : control.menus) {
      if (e.command == kMenuHelpCommand) names.push_back(c.help_file + std::to_string(e.menu));
    }
  }
  for (const std::string& name : names) {
    EXPECT_TRUE(disk.Exists(board + name)) << name;
  }
}

}  // namespace
}  // namespace kite::host
