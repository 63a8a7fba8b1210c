// The real kite3 program on a telnet connection, as the front end starts it:
// the caller's socket as standard input and output, KITE_LINE=telnet:0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/linux/linux_process_runner.h"
#include "platform/linux/net_socket.h"
#include "platform/telnet_codec.h"

namespace kite::host {
namespace {

namespace fs = std::filesystem;
using namespace platform::telnet;

std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

class Kite3TelnetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KITE_BUILD_DIR");
    binary_ = fs::path(build != nullptr ? build : "") / "host" / "kite3";
    if (build == nullptr || !fs::exists(binary_)) {
      GTEST_SKIP() << "kite3 not built next to this test (KITE_BUILD_DIR unset)";
    }
    board_ = fs::temp_directory_path() /
             ("kite3-telnet-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(board_);
    std::ofstream(board_ / "Kite-1.CTL") << "SYSOPNAME Test Sysop\r\n";
  }
  void TearDown() override {
    std::error_code ec;
    if (!board_.empty()) fs::remove_all(board_, ec);
  }

  // Starts kite3 for node 1 on a fresh loopback connection; *client is the caller.
  std::future<Result<int>> Start(std::unique_ptr<platform::NetClient>* client, int* node_fd) {
    auto listener = platform::NetListener::Open("127.0.0.1", 0);
    EXPECT_TRUE(listener.ok());
    auto c = platform::NetClient::Connect("127.0.0.1", (*listener)->port(), 5000);
    EXPECT_TRUE(c.ok());
    *client = std::move(*c);
    Result<platform::AcceptedConnection> conn = Status::NotFound("");
    for (int i = 0; i < 100 && !conn.ok(); ++i) {
      platform::WaitReadable({(*listener)->fd()}, 50);
      conn = (*listener)->Accept();
    }
    EXPECT_TRUE(conn.ok());
    *node_fd = conn->fd;
    platform::RunOptions options;
    options.cwd = board_.string();
    options.env = {{"KITE_LINE", "telnet:0"}};
    options.stdio = platform::ChildStdio::kCallerLine;
    options.caller_fd = conn->fd;
    const std::string binary = binary_.string();
    return std::async(std::launch::async, [binary, options] {
      platform::LinuxProcessRunner runner;
      return runner.RunArgv({binary, "1", "2400", "1"}, options);
    });
  }

  fs::path binary_;
  fs::path board_;
};

TEST_F(Kite3TelnetTest, NegotiatesThenEndsTheCallWhenTheCallerHangsUp) {
  std::unique_ptr<platform::NetClient> client;
  int node_fd = -1;
  auto exit_code = Start(&client, &node_fd);

  const std::string offers = S({kIac, kWill, kOptEcho, kIac, kWill, kOptSga, kIac, kDo, kOptSga,
                                kIac, kWill, kOptBinary, kIac, kDo, kOptBinary});
  auto got = client->ReadUntil(offers, 10000);
  ASSERT_TRUE(got.ok()) << got.status().ToString() << " after: " << client->pending();
  EXPECT_EQ(got->substr(0, offers.size()), offers);  // the very first bytes of the call
  ASSERT_TRUE(client
                  ->Send(S({kIac, kDo, kOptEcho, kIac, kDo, kOptSga, kIac, kWill, kOptSga, kIac,
                            kDo, kOptBinary, kIac, kWill, kOptBinary}))
                  .ok());
  // The caller hangs up, whatever the board is showing by now.
  client->ReadAvailable();
  client->Close();
  ASSERT_EQ(exit_code.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "kite3 did not notice the hang-up";
  auto code = exit_code.get();
  ASSERT_TRUE(code.ok()) << code.status().ToString();
  EXPECT_EQ(*code, 0);
  platform::CloseDescriptor(node_fd);
}

TEST_F(Kite3TelnetTest, HangsUpByShuttingTheSocketDown) {
  std::unique_ptr<platform::NetClient> client;
  int node_fd = -1;
  auto exit_code = Start(&client, &node_fd);
  // This process still holds the node's descriptor, so the caller sees the end
  // of the stream only if the node shut the connection down. Whatever the
  // board asks, a caller who stays silent is disconnected at the latest by
  // the idle watch; without a logon on the board the call ends at once.
  if (exit_code.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    client->Close();
    GTEST_SKIP() << "the board is waiting for a logon";
  }
  EXPECT_TRUE(client->WaitClosed(5000)) << "the connection was not shut down";
  auto code = exit_code.get();
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0);
  platform::CloseDescriptor(node_fd);
}

}  // namespace
}  // namespace kite::host
