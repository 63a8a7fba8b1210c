/*
 * Writes node records into an in-memory file system, lists them with a fake console probe and
 * checks the text of the finished screen.
 */
#include "host/console/node_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/core/board_files.h"
#include "platform/fake/mem_file_system.h"

namespace kite::host::console {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(NodeList, ShowsCallersActivitiesAndWhichNodesCanBeWatched) {
  platform::MemFileSystem fs;
  ASSERT_TRUE(fs.WriteFile("Kite-2.CTL", "MENUS Main\r\n").ok());
  auto nodes = NodeFile::Open(fs);
  ASSERT_TRUE(nodes.ok());
  NodeRecord r;
  r.in_use = true;
  // The escape character must come out as a dot, or a caller's name could clear the sysop's
  // terminal.
  r.user_name = "MARY\x1b[2J JONES";
  r.activity = 501;
  ASSERT_TRUE((*nodes)->Write(r, 2).ok());
  r.user_name = "CHATTY";
  // The activity set for node 2 is still in r, so node 5 also proves that chat wins over it.
  r.in_chat = true;
  r.chat_channel = 4;
  ASSERT_TRUE((*nodes)->Write(r, 5).ok());
  const auto lines = ListNodes(fs, 10, [](int n) { return n == 1 || n == 2; });
  // Nodes 1, 2 and 5: a console alone, both, and a caller alone.
  ASSERT_EQ(lines.size(), 3u);
  const std::string screen = NodeListScreen(lines);
  EXPECT_THAT(screen, HasSubstr("Node 1:  waiting for a caller\r\n"));
  EXPECT_THAT(screen, HasSubstr("Node 2:  MARY.[2J JONES - at the Main menu\r\n"));
  EXPECT_THAT(screen, HasSubstr("Node 5:  CHATTY - chatting in channel 4  (no console)"));
  EXPECT_THAT(screen, Not(HasSubstr("Node 3")));
}

}  // namespace
}  // namespace kite::host::console
