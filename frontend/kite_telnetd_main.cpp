#include <filesystem>
#include <string>
#include <vector>

#include "frontend/telnetd_app.h"
#include "platform/linux/linux_file_system.h"

int main(int argc, char** argv) {
  kite::platform::LinuxFileSystem fs;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code ec;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) self = argv[0];
  return kite::frontend::RunTelnetd(self, args, &fs);
}
