// A message entered by a board process on node 2 is read by node 1 in this
// process: both reach one real directory through the Linux file system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/messages/message_session_fixture.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_process_runner.h"

namespace kite::host {
namespace {

namespace fs = std::filesystem;
using msgbase::AreaFormat;

// Set in the child's environment alone; its value is the board directory and its mere presence
// selects the role of node 2.
constexpr char kBoardVar[] = "KITE_MESSAGES_TEST_BOARD";

// The same test binary plays both nodes. The parent makes a board directory under a random name,
// while the child takes over the one it is given and so clears fresh_board_.
class TwoProcessTest : public MessageSessionTest {
 protected:
  TwoProcessTest() : home_(fs::current_path()) {
    if (const char* dir = std::getenv(kBoardVar)) {
      board_ = dir;
      child_ = true;
      fresh_board_ = false;
    } else {
      board_ =
          fs::temp_directory_path() / ("kite-messages-" + std::to_string(std::random_device()()));
      fs::create_directories(board_);
    }
    fs::current_path(board_);
    platform_.fs = &linux_fs_;
  }
  ~TwoProcessTest() override {
    // The process steps out of the board directory before it is removed. The child removes
    // nothing, because the parent has yet to read the message there.
    fs::current_path(home_);
    if (!child_) fs::remove_all(board_);
  }

  fs::path home_, board_;
  bool child_ = false;
  platform::LinuxFileSystem linux_fs_;
};

TEST_P(TwoProcessTest, MessageWrittenOnAnotherNodeIsReadHere) {
  // The child returns from this branch before the runner below is reached, so it starts no further
  // process.
  if (child_) {
    // Node 2: Mary enters a message.
    s_ = NewSession(2, "MARY JONES");
    Run("John Smith\rFrom node two\rN\rWritten by another process\r\rS\r", EnterMessage);
    EXPECT_EQ(Base(*s_).HighestMessage(AreaTag(*s_), AreaDir(*s_)).value(), 1);
    return;
  }
  platform::LinuxProcessRunner runner;
  platform::RunOptions options;
  options.env = {{kBoardVar, board_.string()}};
  // The full name carries the parameter, as in
  // Formats/TwoProcessTest.MessageWrittenOnAnotherNodeIsReadHere/Vx, so the child runs this one
  // test with the same area format.
  const std::string filter = std::string("--gtest_filter=") +
                             ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // The link gives an absolute path, which still holds after the change of directory in the
  // constructor.
  Result<int> rc = runner.RunArgv({fs::read_symlink("/proc/self/exe").string(), filter}, options);
  ASSERT_TRUE(rc.ok()) << rc.status().ToString();
  // A failed expectation in the child makes its exit code nonzero and stops the parent here.
  ASSERT_EQ(rc.value(), 0);
  Run("1\rQ\r", ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("Written by another process"), std::string::npos);
  EXPECT_NE(out.find("   From: Mary Jones"), std::string::npos);
  EXPECT_NE(out.find("  Recvd: Yes"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, TwoProcessTest,
                         ::testing::Values(AreaFormat::kVx, AreaFormat::kFido),
                         [](const auto& info) {
                           return info.param == AreaFormat::kVx ? "Vx" : "Fido";
                         });

}  // namespace
}  // namespace kite::host
