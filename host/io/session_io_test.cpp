/*
 * Drives SessionIo against a scripted caller line, a fake console, a fake clock and a counting
 * process runner, and checks the keys and answers it returns, the exact bytes it sends, the
 * console rows and the reason a call ends. A test queues input on the line or console first,
 * because the calls under test block until they get a key or throw SessionEnded. Waiting moves the
 * fake clock, so idle minutes pass without real delay. The fakes belong to the fixture and outlive
 * each SessionIo that Make builds, so their output, time and counters carry over within a test
 * unless it clears them.
 */
#include "host/io/session_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/scripted_line.h"
#include "platform/process_runner.h"

namespace kite::host {
namespace {

using platform::DateTime;

// SessionIo reaches these values through virtual calls, so a test can change a field after Make
// and the running session picks it up, as the time limit tests do. The last two methods only
// count, which lets the hot key test see that they were called once.
struct TestHooks : SessionIo::Hooks {
  std::string UserName() override { return name; }
  bool Validated() override { return validated; }
  void SetValidated(bool v) override { validated = v; }
  int AccessLevel() override { return level; }
  uint16_t FlagsWord() override { return validated ? 1 : 0; }
  int TimeLimitBase() override { return limit; }
  int MinutesUsedToday() override { return used_today; }
  void UserEditor() override { ++editor_calls; }
  void SysopChat() override { ++chat_calls; }

  std::string name = "John Doe";
  bool validated = false;
  int level = 10;
  int limit = 60;
  int used_today = 0;
  int editor_calls = 0;
  int chat_calls = 0;
};

// Only RunArgv leaves a record; a command sent through RunShell would succeed unnoticed. stdio
// starts as kNull so that finding kTerminal later proves the caller asked for it.
struct CountingRunner : platform::ProcessRunner {
  Result<int> RunShell(std::string_view, const platform::RunOptions&) override { return 0; }
  Result<int> RunArgv(const std::vector<std::string>& argv,
                      const platform::RunOptions& options) override {
    runs.push_back(argv);
    stdio = options.stdio;
    return 0;
  }
  std::vector<std::vector<std::string>> runs;
  platform::ChildStdio stdio = platform::ChildStdio::kNull;
};

class SessionIoTest : public ::testing::Test {
 protected:
  // The waiter keeps the clock's address, which lets a wait advance the same time that SessionIo
  // reads.
  SessionIoTest() : waiter_(&clock_) {}

  // Builds the SessionIo on the fakes; `settings` as given (local stays off
  // unless set).
  SessionIo& Make(IoSettings settings = {}) {
    // Each call replaces the previous SessionIo, so a reference returned by an earlier Make
    // dangles afterwards. The fakes are not reset here: loops that need an empty line assign a new
    // ScriptedLine first, which keeps the address of line_ unchanged.
    platform::Platform p;
    p.clock = &clock_;
    p.line = &line_;
    p.console = &console_;
    p.waiter = &waiter_;
    p.runner = &runner_;
    // A remote session without a speed gets 2400, which is why the shell test later expects speed
    // code 0xA3. A local session keeps its 0.
    if (settings.port_speed == 0 && !settings.local) settings.port_speed = 2400;
    io_ = std::make_unique<SessionIo>(p, settings, &hooks_);
    EXPECT_TRUE(io_->OpenPort().ok());
    return *io_;
  }

  // Runs `fn`, expecting it to end the call for `reason`.
  template <typename Fn>
  void ExpectEnd(Fn fn, EndReason reason) {
    // Returning normally is a failure too; without that check a call that never ended would pass.
    // Exceptions of another type are not caught here and fail the test through gtest.
    try {
      fn();
      ADD_FAILURE() << "the call did not end";
    } catch (const SessionEnded& e) {
      EXPECT_EQ(e.reason, reason) << EndReasonName(e.reason);
    }
  }

  // io_ is declared last so that it is destroyed first, while the fakes and hooks it points to
  // still exist.
  platform::FakeClock clock_;
  platform::ScriptedLine line_;
  platform::FakeConsole console_;
  platform::FakeInputWaiter waiter_;
  CountingRunner runner_;
  TestHooks hooks_;
  std::unique_ptr<SessionIo> io_;
};

// In a colour number, 8 means bold and the low three bits pick the hue, with the bits for 1 and 4
// swapped in the ANSI code. So 14 is 8 + 6 and sends 01;33, while 9 is 8 + 1 and sends 01;34. A
// background drops the 8: 9 becomes 1 and sends 44.
TEST_F(SessionIoTest, ColourSequences) {
  struct Case {
    const char* name;
    bool ansi;
    void (*act)(SessionIo&);
    std::string sent;
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  // GotoXY takes column then row but sends row first, so (12, 5) becomes 5;12, and it does so even
  // with ANSI off.
  const Case kCases[] = {
      {"SetColor 14 bold", true, [](SessionIo& io) { io.SetColor(14); }, "\033[01;33m"},
      {"SetColor 4", true, [](SessionIo& io) { io.SetColor(4); }, "\033[00;31m"},
      {"SetColor 0", true, [](SessionIo& io) { io.SetColor(0); }, "\033[00;30m"},
      {"SetColor 9", true, [](SessionIo& io) { io.SetColor(9); }, "\033[01;34m"},
      {"SetBackground 9 as 1", true, [](SessionIo& io) { io.SetBackground(9); }, "\033[44m"},
      {"SetBackground 8 as 0", true, [](SessionIo& io) { io.SetBackground(8); }, "\033[40m"},
      {"SetBackground 6", true, [](SessionIo& io) { io.SetBackground(6); }, "\033[43m"},
      {"ClearScreen ANSI", true, [](SessionIo& io) { io.ClearScreen(); }, "\033[2J\033[H"},
      {"GotoXY any mode", false, [](SessionIo& io) { io.GotoXY(12, 5); }, "\033[5;12f"},
      {"no ANSI: SetColor silent", false, [](SessionIo& io) { io.SetColor(14); }, ""},
      {"no ANSI: SetBackground silent", false, [](SessionIo& io) { io.SetBackground(1); }, ""},
      {"no ANSI: ClearScreen is form feed", false, [](SessionIo& io) { io.ClearScreen(); }, "\f"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SessionIo& io = Make();
    io.SetAnsi(c.ansi);
    // Drops whatever opening the port or SetAnsi may have sent, so that only the bytes of the one
    // call are compared.
    line_.ClearOutput();
    c.act(io);
    EXPECT_EQ(line_.TakeOutput(), c.sent);
  }
}

// The chosen colours are remembered either way; the setting decides only whether they reach the
// console cells. With it off, a cell keeps 0x07 even after SetColor(14) and SetBackground(1).
TEST_F(SessionIoTest, ConsoleColoursOnlyWithColorSetting) {
  for (bool color : {false, true}) {
    SCOPED_TRACE(color);
    IoSettings s;
    s.color = color;
    SessionIo& io = Make(s);
    io.SetAnsi(true);
    io.SetColor(14);
    io.SetBackground(1);
    io.SendText("X");
    EXPECT_EQ(io.color(), 14);
    EXPECT_EQ(io.background(), 1);
    EXPECT_EQ(io.screen().attr(), color ? platform::MakeAttr(14, 1) : 0x07);
  }
}

TEST_F(SessionIoTest, TwentyThirdLineShowsMore) {
  SessionIo& io = Make();
  io.ClearScreen();
  // 22 lines stop just short of a full page, so the next SendLine is the one that pauses.
  for (int i = 1; i <= 22; ++i) io.SendLine("line");
  line_.ClearOutput();
  // Must be queued before the 23rd line, since SendLine itself waits for this key. The prompt is
  // six characters long and six backspaces put the cursor back at its start.
  line_.AddInput(" ");
  io.SendLine("23rd");
  EXPECT_EQ(line_.TakeOutput(), "23rd\r\n<More>\b\b\b\b\b\b");
  EXPECT_EQ(io.page_line(), 1);
  EXPECT_FALSE(line_.CharWaiting());  // the key was used by the pause
}

TEST_F(SessionIoTest, PagePauseOffStillWraps) {
  SessionIo& io = Make();
  io.SetPagePause(false);
  io.ClearScreen();
  line_.ClearOutput();
  // The count wraps at 23 lines whether or not the pause is on: after 23 lines it is back at 1,
  // and one more makes it 2.
  for (int i = 1; i <= 23; ++i) io.SendLine("x");
  EXPECT_EQ(line_.output().find("<More>"), std::string::npos);
  EXPECT_EQ(io.page_line(), 1);
  io.SendLine("x");
  EXPECT_EQ(io.page_line(), 2);
}

TEST_F(SessionIoTest, LocalModeSendsNothingAndShowsSpeedZero) {
  IoSettings s;
  s.local = true;
  // A speed is set on purpose: local mode must ignore it and still show 0 in the status bar.
  // OpenPort succeeds without initialising the line.
  s.port_speed = 2400;
  SessionIo& io = Make(s);
  io.SetAnsi(true);
  io.SendLine("hello");
  io.SetColor(3);
  io.ClearScreen();
  io.HangUp();
  EXPECT_EQ(line_.output(), "");
  EXPECT_EQ(line_.init_count(), 0);
  EXPECT_TRUE(line_.dtr_changes().empty());
  io.DrawStatusBar();
  io.ShowConsole();
  EXPECT_NE(console_.RowText(25).find("B=    0 "), std::string::npos) << console_.RowText(25);
}

// Speeds up to 9600 in the table have a code of their own, while 14400, 19200 and 38400 share
// 0x03.
TEST_F(SessionIoTest, PortSpeedCodes) {
  const struct {
    long speed;
    uint8_t code;
  } kCases[] = {{300, 0x43},  {1200, 0x83},  {2400, 0xA3},  {4800, 0xC3},
                {9600, 0xE3}, {19200, 0x03}, {38400, 0x03}, {14400, 0x03}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.speed);
    IoSettings s;
    s.port_speed = c.speed;
    Make(s);
    EXPECT_EQ(line_.speed_code(), c.code);
  }
}

TEST_F(SessionIoTest, StatusBarLayout) {
  IoSettings s;
  s.color = true;
  s.port_speed = 9600;
  SessionIo& io = Make(s);
  // The limit of 45 with an adjustment of -4 and no time used leaves 41 minutes, the value
  // expected near the end of the bar.
  hooks_.limit = 45;
  io.SetTimeAdjust(-4);
  io.DrawStatusBar();
  io.ShowConsole();
  const std::string row = console_.RowText(25);
  EXPECT_EQ(row.substr(0, 8), "John Doe");
  // The offsets of substr count from 0 while console columns count from 1, so offset 29 is column
  // 30. 0xB3 is one byte, so each separator takes one cell.
  EXPECT_EQ(row.substr(29, 34), "\xB3 UNV \xB3 A= 10 \xB3 T= -4 \xB3 B= 9600 \xB3 ");
  EXPECT_EQ(row.substr(69, 5), "\xB3 41 ");
  EXPECT_EQ(console_.shown().At(1, 25).attr, platform::MakeAttr(15, 2));

  // Validation and time changes redraw the whole bar; T=000 when no adjustment.
  hooks_.validated = true;
  io.SetTimeAdjust(0);
  io.DrawStatusBar();
  io.ShowConsole();
  EXPECT_EQ(console_.RowText(25).substr(29, 12), "\xB3 VAL \xB3 A= 1");
  EXPECT_NE(console_.RowText(25).find("\xB3 T=000 \xB3"), std::string::npos);
}

TEST_F(SessionIoTest, TypeAheadAnswersFollowingPrompts) {
  SessionIo& io = Make();
  // The first prompt reads the whole line up to Enter, returns R and keeps the rest for later
  // prompts. Each kept answer is echoed again when taken, so 42 and Y appear twice in the output.
  line_.AddInput("R;42;Y\r");
  EXPECT_EQ(io.InputText(), "R");
  // Counted after the first prompt, because only that one may wait; the next two must leave the
  // number unchanged.
  const int waits = waiter_.wait_count();
  EXPECT_EQ(io.InputInteger(), 42);
  EXPECT_EQ(io.InputField(1, false), "Y");
  EXPECT_EQ(waiter_.wait_count(), waits);  // answered without waiting
  EXPECT_EQ(io.type_ahead(), "");
  EXPECT_EQ(line_.output(), "R;42;Y\r\n42\r\nY\r\n");
}

TEST_F(SessionIoTest, TypeAheadKeepsEmptyAnswersAndCutsToField) {
  SessionIo& io = Make();
  // The first field takes up to the semicolon and cuts ten letters to four; the cut letters are
  // lost, not passed on. The two semicolons in a row enclose an empty answer, which uses up a
  // prompt of its own before x.
  io.SetTypeAhead("abcdefghij;;x");
  EXPECT_EQ(io.InputField(4, true), "abcd");
  EXPECT_EQ(io.InputText(), "");
  EXPECT_EQ(io.InputText(), "x");
  EXPECT_TRUE(io.type_ahead().empty());
}

// Arrow sequences become one-byte keys: up 5, down 24, right 4, left 19. Parameters are read and
// ignored, so ESC [1;5A is still up. A sequence with an unknown final byte yields no key at all,
// and ReadKey goes on to the next one, here q.
TEST_F(SessionIoTest, ReadKeyEscapeSequences) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<uint8_t> keys;
    int64_t waited_at_least_ms;
  };
  const Case kCases[] = {
      {"ESC alone after the escape wait", "\033", {27}, 20},
      {"cursor up", "\033[A", {5}, 0},
      {"cursor down right left", "\033[B\033[C\033[D", {24, 4, 19}, 0},
      {"ESC then letter keeps the letter", "\033x", {27, 'x'}, 0},
      {"unknown sequence is skipped", "\033[1~q", {'q'}, 0},
      {"long parameters leave nothing behind", "\033[15~\033[1;5Aq", {5, 'q'}, 0},
      {"unknown final is skipped", "\033[Zq", {'q'}, 0},
      {"application cursor keys", "\033OA\033OD", {5, 19}, 0},
      {"ctrl arrows are the arrows", "\033[1;5C\033[1;5D", {4, 19}, 0},
      {"plain keys", "ab", {'a', 'b'}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Assigned before Make so that no input or output of the previous case is left when the new
    // session opens the line.
    line_ = platform::ScriptedLine();
    SessionIo& io = Make();
    line_.AddInput(c.input);
    const int64_t start = clock_.MonotonicMs();
    for (uint8_t k : c.keys) EXPECT_EQ(io.ReadKey(), k);
    // A lone ESC can only be told from the start of a sequence by waiting, here at least 20 ms on
    // the fake clock.
    EXPECT_GE(clock_.MonotonicMs() - start, c.waited_at_least_ms);
    EXPECT_FALSE(line_.CharWaiting());
  }
}

TEST_F(SessionIoTest, EscapeThenIdleGapIsEscAlone) {
  SessionIo& io = Make();
  line_.AddInput("\033");
  // 500 ms is longer than the escape wait, so the ESC is returned as key 27 and the bytes after
  // the gap are ordinary keys. In the second half the bracket has already arrived, which makes it
  // a sequence and no longer a lone ESC.
  line_.AddIdle(500);
  line_.AddInput("[A");
  EXPECT_EQ(io.ReadKey(), 27);
  EXPECT_EQ(io.ReadKey(), '[');
  EXPECT_EQ(io.ReadKey(), 'A');
  // A sequence cut off by the gap is dropped whole: nothing of it is typed.
  line_.AddInput("\033[1");
  line_.AddIdle(500);
  line_.AddInput("q");
  EXPECT_EQ(io.ReadKey(), 'q');
}

TEST_F(SessionIoTest, ReadInputCharMapsControls) {
  SessionIo& io = Make();
  // The upper half is text of the board's code page (é is 0x82), so it is kept.
  line_.AddInput(std::string("\x01\x08\x09\x0d\x1b\x7f\xe9\x82z", 9));
  // Of the control bytes sent, only backspace, tab and Enter come through; 1, 27 and 127 become
  // dots. A DEL therefore has to be turned into a backspace before it gets here.
  const uint8_t kWant[] = {'.', 8, 9, 13, '.', '.', 0xE9, 0x82, 'z'};
  for (uint8_t want : kWant) EXPECT_EQ(io.ReadInputChar(), want);
}

TEST_F(SessionIoTest, LineEditing) {
  struct Case {
    const char* name;
    int max;  // 0: InputText
    std::string input;
    std::string result;
    std::string echo;
  };
  // A character beyond the field limit is neither stored nor echoed. In the fourth case X is
  // ignored, the backspace then erases the 8 and Y takes its place, giving 1234567Y. Each erase is
  // echoed as backspace, space, backspace, and on an empty line nothing is sent, so the cursor
  // cannot run into the prompt.
  const Case kCases[] = {
      {"backspace on empty line sends nothing", 0, "\b\bab\r", "ab", "ab\r\n"},
      {"backspace erases", 0, "abc\bd\r", "abd", "abc\b \bd\r\n"},
      {"field of 8 ignores the ninth", 8, "123456789\r", "12345678", "12345678\r\n"},
      {"full field still takes backspace", 8, "12345678X\bY\r", "1234567Y", "12345678\b \bY\r\n"},
      {"DEL from telnet is a backspace already", 0, "ab\b\r", "a", "ab\b \b\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SessionIo& io = Make();
    line_.ClearOutput();
    line_.AddInput(c.input);
    // max is 0 for the unlimited InputText; any other value is the field length.
    EXPECT_EQ(c.max == 0 ? io.InputText() : io.InputField(c.max, false), c.result);
    EXPECT_EQ(line_.TakeOutput(), c.echo);
  }
}

// The field of 4 is first drawn as four blanks on a blue background, followed by four backspaces
// to return to its start. After Enter, the two typed characters are stepped back over and the text
// is rewritten, padded to 4, on black to remove the bar.
TEST_F(SessionIoTest, ShownFieldIsDrawnAndRepainted) {
  SessionIo& io = Make();
  io.SetAnsi(true);
  line_.ClearOutput();
  line_.AddInput("hi\r");
  EXPECT_EQ(io.InputField(4, true), "hi");
  EXPECT_EQ(line_.TakeOutput(),
            "\033[01;37m\033[44m    \b\b\b\bhi"             // the empty bar, then typing
            "\033[01;37m\033[40m\b\bhi  \033[00;37m\r\n");  // repainted, colour back
}

TEST_F(SessionIoTest, PasswordsAreNeverEchoed) {
  SessionIo& io = Make();
  // Eleven characters are typed but a password holds ten, so the last 5 is ignored and ten
  // asterisks are sent.
  line_.AddInput("secret12345\r");
  EXPECT_EQ(io.InputPassword(), "secret1234");
  EXPECT_EQ(line_.TakeOutput(), "**********\r\n");
  EXPECT_EQ(console_.keys_left(), 0u);
  io.ShowConsole();
  EXPECT_EQ(console_.Row(2), "**********");

  // Typed ahead after a name: masked while typing and when taken.
  io.MaskNextLineAfterFirstAnswer();
  // Masking starts after the first semicolon, so bob stays readable. p and w show as two
  // asterisks, the backspace erases one and x adds another; the stored answer is px, and taking it
  // later sends two more asterisks.
  line_.AddInput("bob;pw\bx\r");
  EXPECT_EQ(io.InputField(25, false), "bob");
  EXPECT_EQ(line_.TakeOutput(), "bob;**\b \b*\r\n");
  EXPECT_EQ(io.InputPassword(), "px");
  EXPECT_EQ(line_.TakeOutput(), "**\r\n");
  io.ShowConsole();
  // Every row is searched, since the password must not show up anywhere on the console either.
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(console_.RowText(y).find("px"), std::string::npos);

  // Without the request an ordinary line echoes as typed.
  line_.AddInput("a;b\r");
  EXPECT_EQ(io.InputText(), "a");
  EXPECT_EQ(line_.TakeOutput(), "a;b\r\n");
}

// An answer that is not a number or does not fit the type gives 0 and is not clamped: 300 is 0 as
// a byte, 70000 fits only InputLongInt, and -3 is 0 for the unsigned byte and word. Blanks around
// a number and a leading plus are accepted.
TEST_F(SessionIoTest, NumericInputs) {
  struct Case {
    const char* text;
    int32_t integer, byte, word, longint;
  };
  const Case kCases[] = {
      {"42", 42, 42, 42, 42},    {" 7 ", 7, 7, 7, 7},       {"-3", -3, 0, 0, -3},
      {"300", 300, 0, 300, 300}, {"70000", 0, 0, 0, 70000}, {"12a", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},          {"+5", 5, 5, 5, 5},        {"99999999999", 0, 0, 0, 0},
  };
  SessionIo& io = Make();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // One copy of the text for each of the four readers. The final semicolon closes the last copy,
    // so an empty text still supplies four empty answers and no reader has to wait for the line.
    io.SetTypeAhead(std::string(c.text) + ";" + c.text + ";" + c.text + ";" + c.text + ";");
    EXPECT_EQ(io.InputInteger(), c.integer);
    EXPECT_EQ(io.InputByte(), c.byte);
    EXPECT_EQ(io.InputWord(), c.word);
    EXPECT_EQ(io.InputLongInt(), c.longint);
  }
}

// With no input at all, the caller gets three warnings that count down 2, 1, 0, and is then cut
// off after six minutes but before seven.
TEST_F(SessionIoTest, IdleWarningThenSleepDisconnect) {
  clock_.Set(DateTime{2026, 1, 1, 12, 0, 0, 0});
  SessionIo& io = Make();
  ExpectEnd([&] { io.WaitKey(); }, EndReason::kIdle);
  const std::string out = line_.output();
  for (int n : {2, 1, 0}) {
    SCOPED_TRACE(n);
    EXPECT_NE(
        out.find("\r\n\a\aWarning! Sleep Disconnect in " + std::to_string(n) + " minutes!\r\n"),
        std::string::npos);
  }
  EXPECT_EQ(out.find("in 3 minutes"), std::string::npos);
  EXPECT_EQ(out.find("in -1 minutes"), std::string::npos);
  EXPECT_NE(out.find("\r\nSleep disconnect\r\n\r\n"), std::string::npos);
  // The clock reading itself is taken as the time waited, which relies on the fake's monotonic
  // count starting at about 0.
  const int64_t waited = clock_.MonotonicMs();
  EXPECT_GE(waited, 6 * 60000);
  EXPECT_LT(waited, 7 * 60000);
  // It slept: about one wake a second for the status bar, never a spin.
  EXPECT_LT(waiter_.wait_count(), 7 * 60 + 10);
}

TEST_F(SessionIoTest, IdleTimesOfTheWarning) {
  clock_.Set(DateTime{2026, 1, 1, 12, 0, 0, 0});
  SessionIo& io = Make();
  // Half a second past three minutes is enough for the first warning but not for the second.
  line_.AddIdle(3 * 60000 + 500);
  line_.AddInput("k");
  EXPECT_EQ(io.WaitKey(), 'k');
  EXPECT_NE(line_.output().find("Disconnect in 2 minutes!"), std::string::npos);
  EXPECT_EQ(line_.output().find("Disconnect in 1 minutes!"), std::string::npos);
  // A key restarts the idle timer.
  line_.ClearOutput();
  // Two and a half minutes is below the first warning. Had the key k not restarted the timer, the
  // idle time would now be over five minutes and warnings would have been sent.
  line_.AddIdle(2 * 60000 + 30000);
  line_.AddInput("j");
  EXPECT_EQ(io.WaitKey(), 'j');
  EXPECT_EQ(line_.output(), "");
}

// Without a console there is no status bar to refresh, so the same six idle minutes take fewer
// than 10 wakes, where the test with a console allows up to about 430.
TEST_F(SessionIoTest, NoConsoleSleepsToTheMinute) {
  console_.SetPresent(false);
  clock_.Set(DateTime{2026, 1, 1, 12, 0, 0, 0});
  SessionIo& io = Make();
  ExpectEnd([&] { io.WaitKey(); }, EndReason::kIdle);
  EXPECT_LT(waiter_.wait_count(), 10);
  EXPECT_EQ(console_.show_count(), 0);
}

// The limit is the base plus the adjustment, held within 0 to 255: 10 - 20 gives 0 and 10 + 300
// gives 255. With an adjustment of 5 the limit is 15, and 4 minutes online plus 3 used earlier
// today leave 8.
TEST_F(SessionIoTest, TimeLimits) {
  SessionIo& io = Make();
  hooks_.limit = 10;
  io.SetTimeAdjust(-20);
  EXPECT_EQ(io.TimeLimit(), 0);
  io.SetTimeAdjust(300);
  EXPECT_EQ(io.TimeLimit(), 255);
  io.SetTimeAdjust(5);
  hooks_.used_today = 3;
  clock_.AdvanceMinutes(4);
  EXPECT_EQ(io.MinutesLeft(), 15 - 4 - 3);
}

// Whole clock minutes are subtracted and seconds dropped. From 23:50:59 to 0:10:00 is little more
// than 19 minutes but counts as 20, and 0:09:59 to 0:10:00 counts as 1 though only a second
// passed.
TEST_F(SessionIoTest, MinutesSinceAcrossMidnight) {
  clock_.Set(DateTime{2026, 1, 1, 23, 50, 59, 99});
  SessionIo& io = Make();
  io.StartTimer(kTimerLogon);
  clock_.Set(DateTime{2026, 1, 2, 0, 10, 0, 0});
  EXPECT_EQ(io.MinutesSince(kTimerLogon), 20);
  io.SetTimer(3, DateTime{2026, 1, 2, 0, 9, 59, 0});
  EXPECT_EQ(io.MinutesSince(3), 1);  // seconds ignored
}

TEST_F(SessionIoTest, WaitKeyEndsWhenTimeRunsOut) {
  SessionIo& io = Make();
  hooks_.limit = 10;
  io.SetTimeAdjust(-20);
  io.SetTimeWatch(true);
  // A key is already waiting, yet the call must end: the time check comes before the key is handed
  // out.
  line_.AddInput("x");
  ExpectEnd([&] { io.WaitKey(); }, EndReason::kTimeExhausted);
  EXPECT_NE(line_.output().find("Your time limit is exceeded!\r\n"), std::string::npos);

  // With time left, the watch ends the call at the minute it runs out.
  line_ = platform::ScriptedLine();
  SessionIo& io2 = Make();
  hooks_.limit = 2;
  io2.StartTimer(kTimerLogon);
  io2.SetTimeWatch(true);
  // The key arrives after one of the two minutes and is returned normally; the next wait has no
  // input and ends when the second minute is over.
  line_.AddIdle(60000);
  line_.AddInput("a");
  EXPECT_EQ(io2.WaitKey(), 'a');
  ExpectEnd([&] { io2.WaitKey(); }, EndReason::kTimeExhausted);
}

TEST_F(SessionIoTest, CarrierLossEndsTheCall) {
  SessionIo& io = Make();
  line_.AddInput("ab");
  // The b is queued but the carrier goes after one character, so the second wait must report the
  // loss and not return b.
  line_.DropCarrierAfter(1);
  EXPECT_EQ(io.WaitKey(), 'a');
  ExpectEnd([&] { io.WaitKey(); }, EndReason::kCarrierLost);
  io.ShowConsole();
  bool found = false;
  // The message lands on whichever row the cursor had reached, so all 25 rows are searched.
  for (int y = 1; y <= 25; ++y) {
    found |= console_.Row(y) == "Carrier Dropped, returning to front end mailer.";
  }
  EXPECT_TRUE(found);
}

// A send that fails is reported as carrier loss, like a real hang-up. Only the first failure
// throws; later output is dropped quietly, so code that prints while handling the end is not
// interrupted by a second exception.
TEST_F(SessionIoTest, StalledOutputEndsTheCallOnce) {
  SessionIo& io = Make();
  line_.FailSendAfter(2);
  io.SendText("one");
  ExpectEnd([&] { io.SendText("two"); }, EndReason::kCarrierLost);
  // The exit procedures may still print; nothing more is thrown or sent.
  io.SendLine("goodbye");
  io.HangUp();
  EXPECT_EQ(line_.output(), "one");
}

TEST_F(SessionIoTest, HangUpDropsDtrForItsTime) {
  SessionIo& io = Make();
  const int64_t start = clock_.MonotonicMs();
  io.HangUp();
  EXPECT_EQ(line_.dtr_changes(), (std::vector<bool>{false, true}));
  // The pause while DTR is low runs on the fake clock, so the exact 550 ms can be checked.
  EXPECT_EQ(clock_.MonotonicMs() - start, 550);
  EXPECT_GE(line_.flush_count(), 1);
}

TEST_F(SessionIoTest, HotKeys) {
  SessionIo& io = Make();
  console_.AddExtended(platform::scan::kAltV);
  console_.AddExtended(platform::scan::kUp);
  console_.AddExtended(platform::scan::kUp);
  console_.AddExtended(platform::scan::kDown);
  console_.AddExtended(platform::scan::kAltE);
  console_.AddExtended(platform::scan::kAltC);
  console_.AddKeys("z");
  // One WaitKey works through all six hot keys and returns only for z. None of them may send a
  // byte to the caller, which the empty output confirms.
  EXPECT_EQ(io.WaitKey(), 'z');
  EXPECT_FALSE(io.remote_key());
  EXPECT_TRUE(hooks_.validated);
  EXPECT_EQ(io.time_adjust(), 2);
  EXPECT_EQ(hooks_.editor_calls, 1);
  EXPECT_EQ(hooks_.chat_calls, 1);
  EXPECT_EQ(line_.output(), "");

  // Alt-U asks on the console only and restores the screen afterwards.
  io.SendText("caller text");
  io.ShowConsole();
  const std::string row2 = console_.RowText(2);
  console_.AddExtended(platform::scan::kAltU);
  console_.AddKeys("y\r");
  // The y and Enter on the console answer the prompt, so the first key left for WaitKey is the
  // caller's q, and remote_key turns true.
  line_.AddInput("q");
  EXPECT_EQ(io.WaitKey(), 'q');
  EXPECT_TRUE(io.remote_key());
  EXPECT_FALSE(hooks_.validated);
  EXPECT_EQ(console_.RowText(2), row2);
  EXPECT_EQ(line_.output(), "caller text");
}

TEST_F(SessionIoTest, HelpScreenWaitsForAConsoleKey) {
  SessionIo& io = Make();
  console_.AddExtended(platform::scan::kAltH);
  // The space dismisses the help screen and is used up by it; only x is returned. The screen is
  // restored before WaitKey returns, so its text can be found only in what was shown earlier.
  console_.AddKeys(" x");
  EXPECT_EQ(io.WaitKey(), 'x');
  EXPECT_TRUE(console_.EverShown("ALT-K  Kill User          ALT-G  Sleep Disconnect"));
  EXPECT_TRUE(console_.EverShown("                       - Any key to continue -"));
  EXPECT_EQ(console_.Row(2), "");  // restored afterwards
}

TEST_F(SessionIoTest, KillAndSleepKeysEndTheCall) {
  struct Case {
    uint8_t scan;
    EndReason reason;
    const char* caller_sees;
  };
  // Both keys hang up by dropping and raising DTR, but only the sleep key tells the caller why; a
  // kill sends nothing.
  const Case kCases[] = {
      {platform::scan::kAltK, EndReason::kSysopKill, ""},
      {platform::scan::kAltG, EndReason::kSysopSleep,
       "\r\nYOU'VE BEEN SLEEP-DISCONNECTED.\r\nCALL BACK WHEN YOU WAKE UP!\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.scan);
    line_ = platform::ScriptedLine();
    SessionIo& io = Make();
    console_.AddExtended(c.scan);
    ExpectEnd([&] { io.WaitKey(); }, c.reason);
    EXPECT_EQ(line_.output(), c.caller_sees);
    EXPECT_EQ(line_.dtr_changes(), (std::vector<bool>{false, true}));
  }
}

// The line and the console are both given up while the child runs and taken back afterwards, once
// each, and the session then goes on to read k. The speed code must still be that of 2400.
TEST_F(SessionIoTest, ShellOutReleasesTheLineAndTheTerminal) {
  SessionIo& io = Make();
  io.SendText("before");
  console_.AddExtended(platform::scan::kAltD);
  console_.AddKeys("k");
  EXPECT_EQ(io.WaitKey(), 'k');
  ASSERT_EQ(runner_.runs.size(), 1u);
  EXPECT_EQ(runner_.stdio, platform::ChildStdio::kTerminal);
  EXPECT_EQ(line_.release_count(), 1);
  EXPECT_EQ(line_.reacquire_count(), 1);
  EXPECT_EQ(console_.suspend_count(), 1);
  EXPECT_EQ(console_.resume_count(), 1);
  EXPECT_EQ(line_.speed_code(), 0xA3);

  // A line that cannot be taken back ends the call.
  line_.SetInitStatus(Status::IOError("gone", 5));
  console_.AddExtended(platform::scan::kAltD);
  ExpectEnd([&] { io.WaitKey(); }, EndReason::kLineLost);
  io.ShowConsole();
  bool found = false;
  for (int y = 1; y <= 25; ++y) found |= console_.Row(y) == std::string(kDriverMissingText);
  EXPECT_TRUE(found);
}

TEST_F(SessionIoTest, ConsoleGoingAwayNeverEndsARemoteCall) {
  SessionIo& io = Make();
  line_.AddInput("a");
  EXPECT_EQ(io.WaitKey(), 'a');
  console_.SetPresent(false);
  console_.AddExtended(platform::scan::kAltK);  // unreachable now
  line_.AddIdle(30000);
  line_.AddInput("b");
  io.SendLine("still here");
  EXPECT_EQ(io.WaitKey(), 'b');
}

// In local mode the console is the only source of keys, so losing it ends the session at once with
// kCarrierLost. The waited time must not grow, since waiting could never bring a key.
TEST_F(SessionIoTest, ConsoleGoingAwayEndsALocalSession) {
  IoSettings s;
  s.local = true;
  SessionIo& io = Make(s);
  console_.AddKeys("a");
  EXPECT_EQ(io.WaitKey(), 'a');
  console_.SetPresent(false);
  const int64_t waited = waiter_.waited_ms();
  ExpectEnd([&] { io.WaitKey(); }, EndReason::kCarrierLost);
  EXPECT_EQ(waiter_.waited_ms(), waited) << "ended at once, not after a wait";
}

TEST_F(SessionIoTest, ConsoleMirrorsOutputInTheWindow) {
  IoSettings s;
  s.screen_size = 30;
  SessionIo& io = Make(s);
  io.SendLine("first");
  io.SendText("second");
  line_.AddInput("k");
  // No ShowConsole is needed before the next checks, because waiting for a key also brings the
  // console up to date.
  io.WaitKey();
  EXPECT_EQ(console_.Row(1), "");  // header row untouched
  EXPECT_EQ(console_.Row(2), "first");
  EXPECT_EQ(console_.Row(3), "second");
  EXPECT_EQ(console_.shown().rows(), 30);
  EXPECT_EQ(console_.Row(30).substr(0, 8), "John Doe");
  // Clears only the text window: row 2 becomes empty while the status bar stays on the last row,
  // here 30 because of screen_size.
  io.ClearScreen();
  io.ShowConsole();
  EXPECT_EQ(console_.Row(2), "");
  EXPECT_EQ(console_.Row(30).substr(0, 8), "John Doe");
}

// The switch affects only the console side. The caller receives both texts unchanged, while the
// interpreter sees only the bytes sent while it was on, so plain is missing from seen.
TEST_F(SessionIoTest, ConsoleInterpretationRoutesConsoleOutput) {
  SessionIo& io = Make();
  std::string seen;
  io.SetConsoleInterpreter([&](uint8_t ch) { seen.push_back(static_cast<char>(ch)); });
  io.SendText("plain");
  io.SetConsoleInterpretation(true);
  io.SendText("\033[1m");
  io.SetConsoleInterpretation(false);
  EXPECT_EQ(seen, "\033[1m");
  EXPECT_EQ(line_.output(), "plain\033[1m");
}

}  // namespace
}  // namespace kite::host
