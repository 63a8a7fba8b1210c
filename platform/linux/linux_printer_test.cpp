/*
 * Runs real shell commands against a scratch directory to check what the print command receives,
 * what is left on disk and how failures come back.
 */
#include "platform/linux/linux_printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/linux_process_runner.h"

namespace kite::platform {
namespace {

namespace stdfs = std::filesystem;

TEST(LinuxPrinterTest, JobGoesToTheCommandsStdinAndTheWorkFileIsRemoved) {
  std::string dir = (stdfs::temp_directory_path() / "kite-printer-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  LinuxProcessRunner runner;
  const std::string out = dir + "/printed.txt";
  LinuxPrinter printer(runner, dir, "cat > '" + out + "'");
  // The CR LF pairs and the form feed show that the bytes pass through unchanged.
  const std::string job = "Area sizes\r\n  1  ####\r\n\f";
  ASSERT_TRUE(printer.Print(job).ok());
  std::ifstream in(out, std::ios::binary);
  std::ostringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), job);
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), {}), 1);  // only the output

  // This command reads its whole input and then exits 3, so the error comes from the exit code and
  // not from spooling.
  LinuxPrinter refusing(runner, dir, "cat > /dev/null; exit 3");
  Status s = refusing.Print("x");
  EXPECT_TRUE(s.IsIOError());
  EXPECT_NE(s.message().find("exited 3"), std::string::npos);
  // Here the work file cannot be created, so the command is never run.
  EXPECT_TRUE(LinuxPrinter(runner, dir + "/missing", "cat").Print("x").IsIOError());
  stdfs::remove_all(dir);
}

}  // namespace
}  // namespace kite::platform
