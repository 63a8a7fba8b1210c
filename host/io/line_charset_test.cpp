/*
 * Checks how SessionIo finds the caller's character set and converts between it and the board's
 * CP437. Each test queues the terminal's bytes on a scripted line, calls the session and compares
 * what was sent back. Time moves on a fake clock, so waits can be measured exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/io/session_io.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/scripted_line.h"

namespace kite::host {
namespace {

class LineCharsetTest : public ::testing::Test {
 protected:
  LineCharsetTest() : waiter_(&clock_) {}

  // Replaces io_, so a reference from an earlier call is no longer valid.
  SessionIo& Make() {
    platform::Platform p;
    p.clock = &clock_;
    p.line = &line_;
    p.waiter = &waiter_;
    IoSettings settings;
    settings.port_speed = 2400;
    io_ = std::make_unique<SessionIo>(p, settings, nullptr);
    EXPECT_TRUE(io_->OpenPort().ok());
    return *io_;
  }

  platform::FakeClock clock_;
  platform::ScriptedLine line_;
  platform::FakeInputWaiter waiter_;
  // Declared last so that it is destroyed first: the session holds pointers to the clock, line and
  // waiter above.
  std::unique_ptr<SessionIo> io_;
};

TEST_F(LineCharsetTest, CursorReportDecidesTheCharset) {
  struct Case {
    const char* name;
    std::string answer;  // empty: the terminal never answers
    LineCharset want;
    std::string box_line_bytes;
  };
  // Only the column matters. The probe prints a two-byte letter from column 1, so the cursor ends
  // in column 2 if it was read as UTF-8 and in column 3 if as two characters.
  const Case kCases[] = {
      {"UTF-8 terminal: one column", "\x1B[1;2R", LineCharset::kUtf8, "\xE2\x95\x90"},
      {"8-bit terminal: two columns", "\x1B[24;3R", LineCharset::kCp437, "\xCD"},
      {"silent client", "", LineCharset::kCp437, "\xCD"},
      {"garbage instead of a report", "\x1B[xR", LineCharset::kCp437, "\xCD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    line_ = platform::ScriptedLine();
    SessionIo& io = Make();
    if (!c.answer.empty()) line_.AddInput(c.answer);
    const int64_t start = clock_.MonotonicMs();
    EXPECT_EQ(io.DetectLineCharset(), c.want);
    EXPECT_LE(clock_.MonotonicMs() - start, 1500);
    EXPECT_EQ(line_.TakeOutput(), "\r\xC3\xA9\x1B[6n\r  \r");
    io.SendText("\xCD");
    EXPECT_EQ(line_.TakeOutput(), c.box_line_bytes);
  }
}

TEST_F(LineCharsetTest, SilentClientCostsAboutASecond) {
  SessionIo& io = Make();
  const int64_t start = clock_.MonotonicMs();
  io.DetectLineCharset();
  EXPECT_GE(clock_.MonotonicMs() - start, kCharsetAnswerWaitMs);
  EXPECT_LT(clock_.MonotonicMs() - start, 1500);
}

TEST_F(LineCharsetTest, KeysTypedAroundTheReportAreKept) {
  {
    SessionIo& io = Make();
    // Reading stops at the R that completes the report, so the name stays on the line for
    // InputText().
    line_.AddInput("\x1B[5;2RJOHN\r");
    EXPECT_EQ(io.DetectLineCharset(), LineCharset::kUtf8);
    EXPECT_EQ(io.InputText(), "JOHN");
  }
  {
    // A caller typing before any report: no wait, and nothing typed is lost.
    line_ = platform::ScriptedLine();
    SessionIo& io = Make();
    line_.AddInput("ANN\r");
    const int64_t start = clock_.MonotonicMs();
    EXPECT_EQ(io.DetectLineCharset(), LineCharset::kCp437);
    // The first byte is no escape, which rules out a report at once, without waiting for the
    // deadline.
    EXPECT_EQ(clock_.MonotonicMs(), start);
    EXPECT_EQ(io.InputText(), "ANN");
  }
}

TEST_F(LineCharsetTest, CallerGoneDuringDetectionEndsAtTheNextWait) {
  SessionIo& io = Make();
  // The start of a report alone keeps detection waiting; the lost carrier ends it.
  line_.AddInput("\x1B[5");
  line_.DropCarrierAtEnd();
  EXPECT_EQ(io.DetectLineCharset(), LineCharset::kCp437);
  EXPECT_THROW(io.WaitKey(), SessionEnded);
}

TEST_F(LineCharsetTest, Utf8CallerTypesCp437AndSeesUtf8) {
  SessionIo& io = Make();
  io.SetLineCharset(LineCharset::kUtf8);
  // The literal is split before the C, which would otherwise be read as part of the hex escape.
  // The euro sign has no place in CP437 and becomes a question mark.
  line_.AddInput("caf\xC3\xA9 25\xC2\xB0" "C \xE2\x82\xAC\r");
  // The echo is the caller's own text in UTF-8; what the board keeps is CP437.
  const std::string typed = io.InputText();
  EXPECT_EQ(typed, "caf\x82 25\xF8" "C ?");
  EXPECT_EQ(line_.TakeOutput(), "caf\xC3\xA9 25\xC2\xB0" "C ?\r\n");
}

TEST_F(LineCharsetTest, EscapeSequencesAndControlsPassUnchanged) {
  SessionIo& io = Make();
  io.SetLineCharset(LineCharset::kUtf8);
  io.SetAnsi(true);
  io.SetColor(14);
  io.ClearScreen();
  // Bytes below 0x80 go out as they are; only the block character 0xDB becomes three bytes.
  io.SendText("\x1B[MFGA\x0E\a\xDB");
  EXPECT_EQ(line_.TakeOutput(), "\x1B[01;33m\x1B[2J\x1B[H\x1B[MFGA\x0E\a\xE2\x96\x88");
}

TEST_F(LineCharsetTest, TerminalRowsComeFromTheLine) {
  SessionIo& io = Make();
  EXPECT_EQ(io.TerminalRows(), 0);
  line_.SetWindowRows(50);
  EXPECT_EQ(io.TerminalRows(), 50);
}

TEST_F(LineCharsetTest, PageLengthSetsWhereMoreComes) {
  SessionIo& io = Make();
  io.SetPageLength(49);
  line_.AddInput(" ");
  for (int i = 0; i < 48; ++i) io.SendLine("x");
  EXPECT_EQ(line_.TakeOutput().find("<More>"), std::string::npos);
  io.SendLine("x");
  EXPECT_NE(line_.TakeOutput().find("<More>"), std::string::npos);
}

}  // namespace
}  // namespace kite::host
