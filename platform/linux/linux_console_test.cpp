#include "platform/linux/linux_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/screen_buffer.h"

namespace kite::platform {
namespace {

TEST(RenderScreenTest, FullThenOnlyChanges) {
  ScreenBuffer a;
  a.Put(1, 1, 'K', MakeAttr(15, 1));
  a.Put(2, 1, 179, MakeAttr(15, 1));
  a.GotoAbsolute(5, 3);
  const std::string full = RenderScreen(nullptr, a);
  EXPECT_NE(full.find("\033[2J"), std::string::npos);
  EXPECT_NE(full.find("\033[1;1H\033[0;1;37;44mK\xe2\x94\x82"), std::string::npos);
  EXPECT_NE(full.find("\033[3;5H\033[?25h"), std::string::npos);

  ScreenBuffer b = a;
  b.Put(10, 2, 'x', 0x07);
  b.Put(11, 2, 'y', 0x07);
  b.Put(40, 2, 'z', MakeAttr(12, 0, true));
  const std::string diff = RenderScreen(&a, b);
  EXPECT_EQ(diff.find("\033[2J"), std::string::npos);
  EXPECT_EQ(diff.find('K'), std::string::npos);  // unchanged cells are not sent
  EXPECT_NE(diff.find("\033[2;10H\033[0;37;40mxy"), std::string::npos) << diff;
  EXPECT_NE(diff.find("\033[2;40H\033[0;1;5;31;40mz"), std::string::npos) << diff;
}

TEST(LinuxConsoleTest, AbsentWithoutATerminal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  LinuxConsole console(p[0], p[1]);
  EXPECT_FALSE(console.present());
  EXPECT_EQ(console.fd(), -1);
  EXPECT_FALSE(console.KeyWaiting());
  ScreenBuffer s;
  console.Show(s);  // nothing is written to a non-terminal
  char c;
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(p[0], &c, 1), -1);
  close(p[0]);
  close(p[1]);
  EXPECT_FALSE(LinuxConsole(-1, -1).present());
}

}  // namespace
}  // namespace kite::platform
