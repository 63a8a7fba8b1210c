// The sysop's console while a screen file is shown: the sample board's music
// welcome screen drawn as colours and boxes, and its tune on the speaker.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/io/session_io.h"
#include "msgbase/util/files.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_file_system.h"

namespace kite::host {
namespace {

using platform::Cell;
using platform::MakeAttr;

std::string SampleFile(const std::string& name) {
  platform::LinuxFileSystem fs;
  auto text = msgbase::ReadWholeFile(fs, std::string(KITE_SOURCE_DIR) + "/sample/" + name);
  EXPECT_TRUE(text.ok()) << text.status().ToString();
  return text.ok() ? *text : std::string();
}

class ConsoleAnsiTest : public ::testing::Test {
 protected:
  ConsoleAnsiTest() {
    IoSettings settings;
    settings.port_speed = 2400;
    settings.color = true;
    io_ = std::make_unique<SessionIo>(fake_.platform, settings, nullptr);
    EXPECT_TRUE(io_->OpenPort().ok());
  }

  platform::FakePlatform fake_;
  platform::FakeClock& clock_ = fake_.clock;
  platform::ScriptedLine& line_ = fake_.line;
  platform::FakeConsole& console_ = fake_.console;
  platform::FakeSpeaker& speaker_ = fake_.speaker;
  std::unique_ptr<SessionIo> io_;
};

TEST_F(ConsoleAnsiTest, SampleWelcomeScreenShowsAsColoursAndBoxes) {
  const std::string screen = SampleFile("WELCOME1.MUS");
  ASSERT_FALSE(screen.empty());
  io_->SetAnsi(true);
  io_->SetConsoleInterpretation(true);
  io_->SendText(screen);
  io_->ShowConsole();
  // The caller gets the file as it is.
  EXPECT_EQ(line_.output(), screen);
  // The console: the output window starts at row 2; the box is bright blue,
  // the greeting bright cyan, no escape sequence shows anywhere.
  const platform::ScreenBuffer& shown = console_.shown();
  EXPECT_EQ(shown.At(1, 2), (Cell{0xC9, MakeAttr(9)}));
  EXPECT_EQ(shown.At(2, 2), (Cell{0xCD, MakeAttr(9)}));
  EXPECT_EQ(shown.At(48, 2), (Cell{0xBB, MakeAttr(9)}));
  EXPECT_EQ(shown.At(1, 3), (Cell{0xBA, MakeAttr(9)}));
  EXPECT_EQ(shown.At(3, 3), (Cell{'W', MakeAttr(11)}));
  EXPECT_EQ(shown.At(3, 4), (Cell{'T', MakeAttr(7)}));
  EXPECT_EQ(shown.At(1, 6), (Cell{0xC8, MakeAttr(9)}));
  for (int y = 1; y <= shown.rows(); ++y) {
    EXPECT_EQ(shown.RowText(y).find('\x1B'), std::string::npos) << y;
    EXPECT_EQ(shown.RowText(y).find("MFT"), std::string::npos) << y;
  }
  // The tune went to the speaker at once, whole.
  ASSERT_EQ(speaker_.tunes().size(), 1u);
  EXPECT_EQ(speaker_.tunes()[0].size(), 4u);
  EXPECT_GT(speaker_.tunes()[0][0].hz, 0);
}

TEST_F(ConsoleAnsiTest, WithoutInterpretationTheConsoleDrawsNoTune) {
  io_->SendText("\x1B[MFO2C\x0E");
  EXPECT_TRUE(speaker_.tunes().empty());
}

}  // namespace
}  // namespace kite::host
