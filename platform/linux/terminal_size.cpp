/*
 * Asks the kernel for a terminal's height with the TIOCGWINSZ ioctl.
 */
#include "platform/linux/terminal_size.h"

#include <sys/ioctl.h>

namespace kite::platform {

int TerminalRows(int fd) {
  struct winsize ws {};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_row;
}

}  // namespace kite::platform
