/*
 * Feeds hand-made requests to SshSetup and checks each answer and the state left behind. Auth,
 * Open and Ask build the requests; because SshSetup remembers what it granted, the order of the
 * Take calls is part of what is tested. The size test also passes the agreed window through the
 * telnet greeting and codec to see that both ends hold the same numbers.
 */
#include "platform/ssh_setup.h"

#include <gtest/gtest.h>

#include "platform/telnet_client.h"
#include "platform/telnet_codec.h"

namespace kite::platform {
namespace {

// Fields not named here keep the defaults of SshRequest, so a request carries only what its kind
// uses.
SshRequest Auth(SshAuthMethod method, std::string user = "caller") {
  return {.kind = SshRequestKind::kAuth, .method = method, .user = std::move(user)};
}
SshRequest Open(SshChannelType type = SshChannelType::kSession) {
  return {.kind = SshRequestKind::kChannelOpen, .channel_type = type};
}
SshRequest Ask(SshChannelRequest request, int64_t columns = 0, int64_t rows = 0) {
  return {.kind = SshRequestKind::kChannel, .request = request, .columns = columns, .rows = rows};
}

TEST(SshSetupTest, TheShellOpensOnlyAfterTheLoginOnTheOneSessionChannel) {
  SshSetup setup("");
  // Nothing before the login.
  EXPECT_EQ(setup.Take(Open()), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kShell)), SshAnswer::kRefused);
  // With an empty guest name any user passes, so these two refusals come from the method alone.
  EXPECT_EQ(setup.Take(Auth(SshAuthMethod::kInteractive)), SshAnswer::kAuthRefused);
  EXPECT_EQ(setup.Take(Auth(SshAuthMethod::kOther)), SshAnswer::kAuthRefused);
  EXPECT_FALSE(setup.authed());
  EXPECT_EQ(setup.Take(Auth(SshAuthMethod::kPublicKey)), SshAnswer::kAuthAccepted);
  // A shell needs a channel; forwarding channels are refused, and so is a second session.
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kShell)), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take(Open(SshChannelType::kOther)), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take(Open()), SshAnswer::kChannelAccepted);
  EXPECT_EQ(setup.Take(Open()), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kExec)), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kOther)), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kEnv)), SshAnswer::kRequestAccepted);
  // The exec, other and environment requests above, granted or not, must leave the shell unopened.
  EXPECT_FALSE(setup.shell());
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kShell)), SshAnswer::kRequestAccepted);
  EXPECT_TRUE(setup.shell());
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kShell)), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take({.kind = SshRequestKind::kOther}), SshAnswer::kRefused);
}

TEST(SshSetupTest, AGuestNameLetsInThatNameAlone) {
  SshSetup setup("bbs");
  // An empty name and one that merely starts with the guest name fail like any other. Refusals do
  // not use up the login: the right name is still accepted below.
  EXPECT_EQ(setup.Take(Auth(SshAuthMethod::kNone, "root")), SshAnswer::kAuthRefused);
  EXPECT_EQ(setup.Take(Auth(SshAuthMethod::kPassword, "")), SshAnswer::kAuthRefused);
  EXPECT_EQ(setup.Take(Auth(SshAuthMethod::kPassword, "bbsx")), SshAnswer::kAuthRefused);
  EXPECT_FALSE(setup.authed());
  EXPECT_FALSE(setup.auth_methods().none);
  EXPECT_TRUE(setup.auth_methods().password);
  EXPECT_EQ(setup.Take(Auth(SshAuthMethod::kNone, "bbs")), SshAnswer::kAuthAccepted);
  // "none" is listed only when no guest name is set, while password is listed either way.
  EXPECT_TRUE(SshSetup("").auth_methods().none);
}

TEST(SshSetupTest, WindowSizesOutOfRangeKeepTheSizeBefore) {
  struct Case {
    int64_t columns, rows;
    int want_columns, want_rows;
  };
  // Each row gives the size sent and the size expected, starting from 80 x 24. 65535 is the
  // largest value taken and 65536 the first refused; 1 << 32 has its low 32 bits all zero, so it
  // shows that the check comes before the narrowing.
  const Case cases[] = {
      {132, 50, 132, 50},         {0, 0, 80, 24},
      {0, 40, 80, 40},            {-1, -30, 80, 24},
      {65535, 1, 65535, 1},       {65536, 25, 80, 25},
      {int64_t{1} << 32, 30, 80, 30},  {100, int64_t{-1} << 31, 100, 24},
  };
  for (const Case& c : cases) {
    // A new setup per case keeps the size before at 80 x 24 instead of the previous case's result.
    SshSetup setup("");
    setup.Take(Auth(SshAuthMethod::kNone));
    setup.Take(Open());
    EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kPty, c.columns, c.rows)),
              SshAnswer::kRequestAccepted);
    EXPECT_EQ(setup.columns(), c.want_columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(setup.rows(), c.want_rows) << c.columns << "x" << c.rows;
    // Whatever the caller sent, the board reads back the size the relay kept.
    TelnetCodec board;
    board.Start();
    std::string data, reply;
    // 65535 is the hard case: both its bytes are 255, telnet's command byte, which must be doubled
    // inside a window report and undone by the decoder.
    const std::string hello = TelnetClientSide::Greeting(setup.columns(), setup.rows());
    board.Decode({reinterpret_cast<const uint8_t*>(hello.data()), hello.size()}, &data, &reply);
    EXPECT_EQ(board.window_columns(), c.want_columns);
    EXPECT_EQ(board.window_rows(), c.want_rows);
    // The greeting must be consumed entirely as protocol; a byte left in data would look like
    // something the caller typed.
    EXPECT_EQ(data, "");
  }
}

TEST(SshSetupTest, TheWindowChangesAfterTheShellOpens) {
  SshSetup setup("");
  setup.Take(Auth(SshAuthMethod::kNone));
  setup.Take(Open());
  setup.Take(Ask(SshChannelRequest::kPty, 100, 30));
  setup.Take(Ask(SshChannelRequest::kShell));
  // A second terminal or environment is no longer taken; a new window size is.
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kPty, 40, 10)), SshAnswer::kRefused);
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kEnv)), SshAnswer::kRefused);
  EXPECT_EQ(setup.columns(), 100);
  EXPECT_EQ(setup.Take(Ask(SshChannelRequest::kWindowChange, 120, 40)),
            SshAnswer::kRequestAccepted);
  // The refused terminal request left 100 columns in place, so 120 can only come from the window
  // change.
  EXPECT_EQ(setup.columns(), 120);
  EXPECT_EQ(setup.rows(), 40);
}

}  // namespace
}  // namespace kite::platform
