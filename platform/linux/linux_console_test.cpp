/*
 * Checks the drawing as plain strings first, then a console on a pipe and one on a
 * pseudo-terminal. There the master side plays the user: bytes written to it arrive as keys, and
 * bytes read from it are what the console drew. Drain empties that side between steps, so each
 * check sees only the output of its own step.
 */
#include "platform/linux/linux_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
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
  // Both cells share one move and one colour sequence. Attribute 15 on 1 is bold (1), white (37)
  // on blue (44), and character 179 is U+2502 in UTF-8.
  EXPECT_NE(full.find("\033[1;1H\033[0;1;37;44mK\xe2\x94\x82"), std::string::npos);
  // The sequence names the row first, so column 5 of row 3 reads 3;5.
  EXPECT_NE(full.find("\033[3;5H\033[?25h"), std::string::npos);

  ScreenBuffer b = a;
  b.Put(10, 2, 'x', 0x07);
  b.Put(11, 2, 'y', 0x07);
  b.Put(40, 2, 'z', MakeAttr(12, 0, true));
  const std::string diff = RenderScreen(&a, b);
  EXPECT_EQ(diff.find("\033[2J"), std::string::npos);
  EXPECT_EQ(diff.find('K'), std::string::npos);  // unchanged cells are not sent
  EXPECT_NE(diff.find("\033[2;10H\033[0;37;40mxy"), std::string::npos) << diff;
  // Colour 12 is 4 plus the bright bit: PC red 4 turns into ANSI 31, bright into 1, and blink adds
  // the 5.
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
  // The write end is still open, so a blocking read on the empty pipe would hang instead of
  // returning -1.
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(p[0], &c, 1), -1);
  close(p[0]);
  close(p[1]);
  EXPECT_FALSE(LinuxConsole(-1, -1).present());
}

std::string Drain(int fd) {
  std::string out;
  char buf[65536];
  pollfd pfd{fd, POLLIN, 0};
  // Output may come in pieces; 200 ms of silence counts as its end.
  while (poll(&pfd, 1, 200) > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TEST(LinuxConsoleTest, DrivesARealTerminalAndPutsItBack) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  {
    LinuxConsole console(slave, slave);
    ASSERT_TRUE(console.present());
    EXPECT_EQ(console.fd(), slave);
    termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(Drain(master).find("\033[?1049h"), std::string::npos);

    ScreenBuffer screen;
    screen.Put(1, 1, 205, 0x07);
    console.Show(screen);
    EXPECT_NE(Drain(master).find("\xe2\x95\x90"), std::string::npos);  // CP437 205 as U+2550
    console.Show(screen);
    EXPECT_EQ(Drain(master).find("\xe2\x95\x90"), std::string::npos);  // unchanged: not resent

    ASSERT_EQ(write(master, "\033ex\033[A", 7), 7);
    // ReadKey does not wait for a first byte, so the test waits until the input has reached the
    // slave side.
    pollfd pfd{slave, POLLIN, 0};
    ASSERT_GT(poll(&pfd, 1, 1000), 0);
    // ESC with a letter is Alt and that letter, the x stands for itself, and ESC [ A is cursor up.
    EXPECT_EQ(console.ReadKey(), (Key{0, scan::kAltE}));
    EXPECT_EQ(console.ReadKey(), (Key{'x', 0}));
    EXPECT_EQ(console.ReadKey(), (Key{0, scan::kUp}));
    EXPECT_FALSE(console.KeyWaiting());
    // A lone ESC is the Esc key once the decoder's wait for more has passed; a
    // cut-off sequence types nothing.
    ASSERT_EQ(write(master, "\033", 1), 1);
    ASSERT_GT(poll(&pfd, 1, 1000), 0);
    EXPECT_EQ(console.ReadKey(), (Key{27, 0}));
    ASSERT_EQ(write(master, "\033[1", 3), 3);
    ASSERT_GT(poll(&pfd, 1, 1000), 0);
    EXPECT_FALSE(console.KeyWaiting());
    EXPECT_FALSE(console.ReadKey());

    console.Suspend();
    termios suspended;
    ASSERT_EQ(tcgetattr(slave, &suspended), 0);
    EXPECT_NE(suspended.c_lflag & ECHO, 0u);
    console.Resume();
    // Suspend has already sent the sequence that leaves the alternate screen. It is thrown away
    // here, so that the last check can find only the destructor's.
    Drain(master);
  }
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // The console made this same descriptor non-blocking for its output, and leaving must undo that
  // too.
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(Drain(master).find("\033[?1049l"), std::string::npos);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace kite::platform
