#include "platform/linux/log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/linux/daemon_process.h"
#include "platform/linux/net_socket.h"

namespace kite::platform {
namespace {

TEST(LogWriter, APipeNobodyReadsNeitherBlocksNorLosesLinesSilently) {
  auto pipe = MakePipe();
  ASSERT_TRUE(pipe.ok());
  const int write_end = pipe->second;
  auto reader = NetClient::Adopt(pipe->first);
  constexpr size_t kBound = 4096;
  auto log = LogWriter::Open(write_end, kBound);
  // Far more than the pipe holds: a blocking write would never return.
  constexpr int kLines = 20'000;
  for (int i = 0; i < kLines; ++i) log->Line("line " + std::to_string(i));
  EXPECT_LE(log->queued(), kBound);
  EXPECT_EQ(log->waiting_fd() >= 0, true);
  // The description we were given (maybe the starting shell's too) is left as it was.
  EXPECT_EQ(fcntl(write_end, F_GETFL) & O_NONBLOCK, 0);

  while (log->waiting_fd() >= 0) {
    reader->ReadAvailable();
    log->Drain(1000);
  }
  log->Line("after the reader came back");
  CloseDescriptor(write_end);
  log.reset();
  ASSERT_TRUE(reader->WaitClosed(10'000));

  // Every line is either there, in order, or counted in the one note that stands where they were.
  const std::string& out = reader->pending();
  int next = 0;
  int dropped = -1;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "unended line at " << at;
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line.rfind("line ", 0) == 0) {
      ASSERT_EQ(line, "line " + std::to_string(next)) << "out of order";
      ++next;
    } else if (line.ends_with(" log lines dropped") || line == "1 log line dropped") {
      ASSERT_EQ(dropped, -1) << "a second note: " << line;
      dropped = std::stoi(line);
      next += dropped;
    } else {
      EXPECT_EQ(line, "after the reader came back");
      EXPECT_EQ(at, out.size());
    }
  }
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(next, kLines);
  EXPECT_TRUE(out.ends_with("after the reader came back\n"));
}

TEST(LogWriter, AReaderThatLeftEndsTheLogWithoutWaiting) {
  auto pipe = MakePipe();
  ASSERT_TRUE(pipe.ok());
  auto log = LogWriter::Open(pipe->second, 4096);
  CloseDescriptor(pipe->first);
  signal(SIGPIPE, SIG_IGN);  // as the daemon has it
  log->Line("nobody reads this");
  EXPECT_EQ(log->waiting_fd(), -1);
  log->Line("nor this");
  EXPECT_EQ(log->queued(), 0u);
  CloseDescriptor(pipe->second);
}

}  // namespace
}  // namespace kite::platform
