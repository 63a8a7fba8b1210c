/*
 * Checks the error number and context a failed Status carries when thrown, and that success passes
 * through.
 */
#include "host/io/fatal.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kite::host {
namespace {

TEST(FatalTest, ThrowCarriesTheErrorNumber) {
  struct Case {
    Status status;
    int want_err;
  };
  // An errno given with the Status is kept; otherwise the kind of failure decides. The 3 given to
  // Corruption is no errno, so EIO results.
  const Case kCases[] = {
      {Status::IOError("write USERS.KT3", ENOSPC), ENOSPC},
      {Status::NotFound("open AREAS.BBS"), ENOENT},
      {Status::Busy("lock NODES.KT3"), EACCES},
      {Status::Corruption("USERS.KT3", 3), EIO},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.status.ToString());
    try {
      FatalIfError(c.status);
      ADD_FAILURE() << "no throw";
    } catch (const FatalIo& f) {
      EXPECT_EQ(f.err, c.want_err);
      EXPECT_EQ(f.context, c.status.message());
    }
  }
  EXPECT_NO_THROW(FatalIfError(Status::OK()));
  EXPECT_EQ(ValueOrFatal(Result<int>(7)), 7);
  EXPECT_THROW(ValueOrFatal(Result<int>(Status::NotFound("x"))), FatalIo);
}

}  // namespace
}  // namespace kite::host
