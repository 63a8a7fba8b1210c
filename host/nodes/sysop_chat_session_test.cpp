// The page and the chat on a scripted session.
#include <gtest/gtest.h>

#include <memory>

#include "msgbase/config/control_file.h"
#include "host/io/session_io.h"
#include "host/nodes/sysop_chat.h"
#include "platform/fake/fake_platform.h"

namespace kite::host {
namespace {

class SysopChatSessionTest : public ::testing::Test {
 protected:
  SysopChatSessionTest() {
    // The page and the chat have the line, the console and the speaker only.
    platform_ = platform::Platform{};
    platform_.clock = &clock_;
    platform_.line = &line_;
    platform_.console = &console_;
    platform_.waiter = &fake_.waiter;
    platform_.speaker = &speaker_;
    IoSettings settings;
    settings.port_speed = 2400;
    io_ = std::make_unique<SessionIo>(platform_, settings, nullptr);
    EXPECT_TRUE(io_->OpenPort().ok());
    io_->SetAnsi(true);
  }

  int Bells() const {
    int n = 0;
    for (const auto& t : speaker_.tones()) n += t.hz == kBellHz ? 1 : 0;
    return n;
  }

  platform::FakePlatform fake_;
  platform::FakeClock& clock_ = fake_.clock;
  platform::ScriptedLine& line_ = fake_.line;
  platform::FakeConsole& console_ = fake_.console;
  platform::FakeSpeaker& speaker_ = fake_.speaker;
  platform::Platform& platform_ = fake_.platform;
  std::unique_ptr<SessionIo> io_;
  HostConfig config_;
};

TEST_F(SysopChatSessionTest, UnansweredPageRingsThirteenTimesAndEnds) {
  int tune = 1;
  const int64_t start = clock_.MonotonicMs();
  EXPECT_FALSE(RingForSysop(*io_, clock_, &speaker_, &tune));
  EXPECT_EQ(line_.output(), std::string(13, '.'));
  EXPECT_EQ(Bells(), 13);
  // Bounded by the thirteen tunes (500 ms each), and spent sleeping.
  EXPECT_EQ(clock_.MonotonicMs() - start, 13 * 500);
  EXPECT_LE(clock_.sleep_calls(), 13 * 5);
  EXPECT_EQ(tune, 1);
}

TEST_F(SysopChatSessionTest, CallerKeysDoNotAnswerThePage) {
  line_.AddInput("zz");
  int tune = 1;
  EXPECT_FALSE(RingForSysop(*io_, clock_, &speaker_, &tune));
  EXPECT_EQ(line_.output(), std::string(13, '.'));
  EXPECT_FALSE(line_.CharWaiting());  // taken and dropped
}

TEST_F(SysopChatSessionTest, ConsoleKeyAnswersAndPicksTheTune) {
  struct Case {
    const char* key;
    int start;
    int after;
  } const kCases[] = {{"A", 1, 2}, {"b", 1, 8}, {"x", 3, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    line_.ClearOutput();
    console_.AddKeys(c.key);
    int tune = c.start;
    EXPECT_TRUE(RingForSysop(*io_, clock_, &speaker_, &tune));
    EXPECT_EQ(line_.output(), ".");
    EXPECT_EQ(tune, c.after);
    EXPECT_EQ(console_.keys_left(), 0u);  // the answering key is taken
  }
}

TEST_F(SysopChatSessionTest, CallerTextIsFilteredAndColoured) {
  // Caller text with a colour sequence and a control character, then ESC.
  line_.AddInput("hi\x1b[1m\x01!\x1b");
  ChatMode(*io_, config_);
  const std::string out = line_.output();
  // Sysop colour first, then the caller's colour (10) before the caller's text.
  EXPECT_EQ(out.find("\033[01;33m"), 0u);
  EXPECT_NE(out.find("\033[01;32mhi!"), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(out.find("[1m"), std::string::npos);
  EXPECT_EQ(out.find('\x01'), std::string::npos);
  EXPECT_EQ(io_->color(), io_->default_color());
}

TEST_F(SysopChatSessionTest, ForcedChatFromTheConsole) {
  console_.AddKeys("yo\x1b");
  ForcedSysopChat(*io_, config_);
  const std::string out = line_.output();
  EXPECT_NE(out.find("\r\n\r\n"), std::string::npos);
  EXPECT_NE(out.find("Chat mode enabled. ESC exits.\r\n"), std::string::npos);
  EXPECT_NE(out.find("yo"), std::string::npos);
}

}  // namespace
}  // namespace kite::host
