/*
 * Checks the report line and the exit code, including error numbers that the clamp changes.
 */
#include "msgbase/util/fatal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kite::msgbase {
namespace {

TEST(FatalTest, ReportLineAndClampedExitCode) {
  std::string line;
  EXPECT_EQ(ReportFatal(FatalIo{ENOSPC, "write USERS.KT3"}, &line), ENOSPC);
  // The number and wording are those Linux uses for ENOSPC.
  EXPECT_EQ(line, "Run-time error 28: write USERS.KT3 (No space left on device)");
  EXPECT_EQ(ReportFatal(FatalIo{0, ""}, &line), 1);
  // With no context and no error number, both optional parts drop out.
  EXPECT_EQ(line, "Run-time error 1");
  EXPECT_EQ(ReportFatal(FatalIo{300, "x"}, &line), 255);
  EXPECT_EQ(ReportFatal(FatalIo{-4, "x"}, &line), 1);
}

}  // namespace
}  // namespace kite::msgbase
