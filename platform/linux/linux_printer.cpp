/*
 * Prints a job by writing it to a uniquely named work file, running the print command with that
 * file as standard input, and deleting the file once the command has ended.
 */
#include "platform/linux/linux_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kite::platform {

// The environment is read once, here; later changes to it do not affect this printer. A variable
// set to an empty string counts as unset.
LinuxPrinter::LinuxPrinter(ProcessRunner& runner, std::string spool_dir, std::string command)
    : runner_(runner), spool_dir_(std::move(spool_dir)), command_(std::move(command)) {
  if (command_.empty()) {
    const char* env = std::getenv("KITE_PRINT_COMMAND");
    command_ = (env != nullptr && *env != '\0') ? env : "lpr";
  }
  if (spool_dir_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    spool_dir_ = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  }
}

Status LinuxPrinter::Print(std::string_view text) {
  std::string path = spool_dir_ + "/kite-print-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return Status::IOError("spool print job in " + spool_dir_, errno);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress would loop forever, so zero is treated as a full disk; errno
    // means nothing in that case.
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      close(fd);
      unlink(path.c_str());
      return Status::IOError("spool print job " + path, err);
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  RunOptions options;
  options.stdin_path = path;
  Result<int> r = runner_.RunShell(command_, options);
  unlink(path.c_str());
  if (!r.ok()) return r.status();
  if (*r != 0) {
    return Status::IOError("print command \"" + command_ + "\" exited " + std::to_string(*r), EIO);
  }
  return Status::OK();
}

}  // namespace kite::platform
