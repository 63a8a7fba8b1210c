/*
 * Finds the running executable through /proc.
 */
#include "platform/linux/program_path.h"

#include <unistd.h>

#include <array>

namespace kite::platform {

std::string ThisProgramPath(const char* argv0) {
  std::array<char, 4096> buf;
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink() cuts long paths silently, so a full buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return argv0 ? argv0 : "";
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace kite::platform
