/*
 * Runs commands 1 to 5 and the chat hot key on a fake board and checks the caller's screen, the
 * log, the counters and the flags. Keys are queued before the command starts: `line_` holds what
 * the caller types and `console_` what the sysop types. Idle gaps in the caller's script decide
 * when a key arrives, which matters where a text file is being shown or a chat cuts into a
 * question.
 */
#include "host/nodes/simple_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "host/core/board_files.h"
#include "host/core/session.h"
#include "host/testing/fake_board.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

class SimpleCommandsTest : public FakeBoardTest<> {
 protected:
  SimpleCommandsTest() {
    // Taken away before SetUp builds the session, so these tests run without a program runner, a
    // printer or a hasher.
    platform_.runner = nullptr;
    platform_.printer = nullptr;
    platform_.hasher = nullptr;
  }

  void SetUp() override {
    // Conference 1 has two bulletins with base name BULL and, through CON2TABLE, help files that
    // begin with HELP. Conference 2 has a bulletin count of 0 for the test of an empty section.
    s_ = board_.NewSession(
        "CONFERENCETABLE\r\n1 Main 1 0 0 WELCOME 1 BULL 2\r\n2 Quiet 1 0 0 W 1 NONE 0\r\n"
        "ENDCONFERENCETABLE\r\nCON2TABLE\r\n1 Nobody MENU HELP\r\nENDCON2TABLE\r\n");
    s_->conference = *s_->control.FindConference(1);
    s_->caller_log = std::move(CallerLog::Open(fs_, 1, nullptr).value());
    s_->nodes = std::move(NodeFile::Open(fs_).value());
    s_->user.name = "JOHN SMITH";
    s_->user.access_level = 50;
    s_->logged_on = true;
    RegisterSimpleCommands(registry_);
  }

  void Run(int command) { registry_.commands.Find(command)->run(*s_, command); }
  std::string Log() { return fs_.ReadFile("CALLERS1.KT3").value(); }

};

TEST_F(SimpleCommandsTest, LogoffShowsTheScreenAndRequestsTheEnd) {
  ASSERT_TRUE(fs_.WriteFile("LOGOFF", "Thanks for calling.\r\n").ok());
  // The refusal comes first, on the same session, to show that it leaves both the request and the
  // counter untouched.
  line_.AddInput("n\r");
  Run(1);
  EXPECT_FALSE(s_->logoff_requested);
  EXPECT_EQ(s_->today.logoffs, 0);
  line_.AddInput("y\r");
  Run(1);
  EXPECT_TRUE(s_->logoff_requested);
  EXPECT_EQ(s_->today.logoffs, 1);
  EXPECT_THAT(line_.output(), HasSubstr("Logoff, Are you sure (Y/N) ? "));
  EXPECT_THAT(line_.output(), HasSubstr("Thanks for calling."));
  // The time is that of the fake clock, so the whole line can be compared.
  EXPECT_THAT(Log(), HasSubstr("   logged off on 01 Jan 26  12:00:00"));
}

TEST_F(SimpleCommandsTest, MenuHelpShowsTheMenusHelpFileAndWaits) {
  // HELP is the conference's base name and 3 the menu set below.
  ASSERT_TRUE(fs_.WriteFile("HELP3", "Help for menu three.\r\n").ok());
  s_->menu = 3;
  line_.AddIdle(10);  // a key typed during the file would be the file's
  line_.AddInput("x");
  Run(2);
  EXPECT_THAT(line_.output(), HasSubstr("Help for menu three.\r\n\r\nPress any key to continue"));
  // No idle time left means that the command did wait for the key and did not return early.
  EXPECT_EQ(line_.PendingIdleMs(), 0);
  EXPECT_FALSE(line_.CharWaiting());  // the key was taken
}

TEST_F(SimpleCommandsTest, ExpertToggleFlipsOnlyItsFlag) {
  // Another flag is set beforehand, so a toggle that overwrote the flags instead of flipping one
  // bit would be noticed.
  s_->user.flags = msgbase::kUserValidated;
  Run(3);
  EXPECT_EQ(s_->user.flags, msgbase::kUserValidated | msgbase::kUserExpert);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("Expert mode is on: menus are not shown.\r\n"));
  Run(3);
  EXPECT_EQ(s_->user.flags, msgbase::kUserValidated);
  EXPECT_THAT(line_.TakeOutput(), HasSubstr("Expert mode is off: menus are shown.\r\n"));
}

TEST_F(SimpleCommandsTest, BulletinsListAndShowOnlyNumbersInRange) {
  ASSERT_TRUE(fs_.WriteFile("BULL", "[bulletin menu]\r\n").ok());
  ASSERT_TRUE(fs_.WriteFile("BULL1", "[first]\r\n").ok());
  ASSERT_TRUE(fs_.WriteFile("BULL2", "[second]\r\n").ok());
  // 0 and 3 are out of range, 2 shows its file, l shows the list again and quit ends the loop.
  for (const char* answer : {"0\r", "3\r", "2\r", "l\r", "quit\r"}) {
    line_.AddIdle(10);  // keys typed during a file would stop it
    line_.AddInput(answer);
  }
  Run(5);
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("Bulletins: List, 1..2, Quit ? "));
  EXPECT_THAT(out, HasSubstr("[second]"));
  EXPECT_THAT(out, Not(HasSubstr("[first]")));
  EXPECT_THAT(out, Not(HasSubstr("missing")));  // 0 and 3 show no file
  // but are not passed over in silence.
  EXPECT_THAT(out, HasSubstr("There is no bulletin 0: answer L, 1..2 or Q."));
  EXPECT_THAT(out, HasSubstr("There is no bulletin 3: answer L, 1..2 or Q."));
  size_t menus = 0;
  for (size_t at = out.find("[bulletin menu]"); at != std::string::npos;
       at = out.find("[bulletin menu]", at + 1)) {
    ++menus;
  }
  // Once on entry and once for the l; the refused numbers do not draw the list again.
  EXPECT_EQ(menus, 2u);
}

TEST_F(SimpleCommandsTest, NoBulletinsInThisSection) {
  s_->conference = *s_->control.FindConference(2);
  Run(5);
  // The whole output is compared, so neither a file nor the bulletin prompt may follow. No input
  // is queued because the command returns before it asks for any.
  EXPECT_EQ(line_.output(), "Sorry, but there are no bulletins in the Quiet section.\r\n\r\n");
}

TEST_F(SimpleCommandsTest, PageNobodyAnswers) {
  // Nothing is queued at the console, so the page rings to its end: 13 rings with one dot each.
  line_.AddInput("y\r");
  Run(4);
  EXPECT_EQ(s_->today.sysop_pages, 1);
  EXPECT_THAT(Log(), HasSubstr("  paged the sysop"));
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("JOHN SMITH Now bothering the Sysop...... " + std::string(13, '.')));
  EXPECT_THAT(out, HasSubstr("Sorry, But the sysop does not appear to be in right now. Please\r\n"
                             "try leaving a comment or a message."));
  EXPECT_THAT(out, Not(HasSubstr("Chat mode")));
  // Each ring's dot reaches the caller before the ring's wait: the caller
  // watches the page go on instead of a silent screen for the whole page.
  EXPECT_GE(line_.flush_count(), 13);
}

TEST_F(SimpleCommandsTest, PageDeclinedStillCounts) {
  line_.AddInput("n\r");
  Run(4);
  // The page is counted before the question, so the n does not take it back.
  EXPECT_EQ(s_->today.sysop_pages, 1);
  EXPECT_THAT(line_.output(), Not(HasSubstr("bothering")));
}

TEST_F(SimpleCommandsTest, SysopAnswersWithATuneChangeThatLastsTheCall) {
  console_.AddKeys("A");       // answers, and picks the next tune
  // ESC ends the chat; without it the command would go on reading keys.
  console_.AddKeys("hi\x1b");  // the sysop types, then leaves the chat
  s_->io().SetTypeAhead("y");  // answered without a key wait that could take console keys
  Run(4);
  EXPECT_THAT(line_.output(), HasSubstr("Chat mode enabled. ESC exits."));
  EXPECT_THAT(line_.output(), HasSubstr("hi"));
  // The next page plays tune 2 (three tones a ring) instead of tune 1's bell.
  s_->io().SetTypeAhead("y");
  // The speaker keeps the tones of the first page, so just the difference belongs to the second.
  const size_t before = speaker_.tones().size();
  Run(4);
  // No console key answers this time, so all 13 rings sound: 13 * 3 = 39 tones. Tune 1 would add
  // none of them, being a bell.
  EXPECT_EQ(speaker_.tones().size() - before, 13u * 3u);
}

TEST_F(SimpleCommandsTest, ConsoleHotKeyStartsTheChat) {
  // An ASSERT, because the pointer is dereferenced right below.
  ASSERT_NE(registry_.FindHotKey(HotKey::kSysopChat), nullptr);
  console_.AddKeys("ok\x1b");
  (*registry_.FindHotKey(HotKey::kSysopChat))(*s_);
  // The leading line ends put the chat on a line of its own, whatever the caller was looking at.
  EXPECT_THAT(line_.output(), HasSubstr("\r\n\r\nChat mode enabled. ESC exits.\r\nok"));
}

TEST_F(SimpleCommandsTest, AfterAChatTheCallerSeesAgainWhatWasBeingAsked) {
  SessionIo& io = s_->io();
  io.SendText("Main menu [1] -> ");
  // The pauses set the order: m is typed, the sysop opens and leaves the chat, and only then comes
  // the caller's Enter.
  line_.AddInput("m");
  line_.AddIdle(100);
  console_.AddExtended(platform::scan::kAltC);
  console_.AddKeys("hi\x1b");
  line_.AddIdle(100);
  line_.AddInput("\r");
  // Drops the first copy of the prompt, so the one found below must be a repeat.
  line_.TakeOutput();
  // The half-typed answer survives the chat, and nothing the sysop typed gets into it.
  EXPECT_EQ(io.InputText(), "m");
  const std::string out = line_.output();
  const size_t chat = out.find("Chat mode enabled. ESC exits.");
  ASSERT_NE(chat, std::string::npos) << out;
  EXPECT_NE(out.find("hi", chat), std::string::npos) << out;
  // Searched from the chat's start onward: prompt and typed letter must come back together on a
  // fresh line.
  EXPECT_NE(out.find("\r\nMain menu [1] -> m", chat), std::string::npos) << out;
}

TEST_F(SimpleCommandsTest, ChatHotKeyInsideAChatIsIgnored) {
  console_.AddKeys("a");
  console_.AddExtended(platform::scan::kAltC);  // Alt-C again, inside the chat
  console_.AddKeys("b\x1b");
  (*registry_.FindHotKey(HotKey::kSysopChat))(*s_);
  const std::string out = line_.output();
  size_t enabled = 0;
  for (size_t at = out.find("Chat mode enabled"); at != std::string::npos;
       at = out.find("Chat mode enabled", at + 1)) {
    ++enabled;
  }
  EXPECT_EQ(enabled, 1u);
  // Both letters in one run show that the chat simply went on after the second Alt-C.
  EXPECT_THAT(out, HasSubstr("ab"));
  // A later chat starts again.
  console_.AddKeys("\x1b");
  (*registry_.FindHotKey(HotKey::kSysopChat))(*s_);
  // The output keeps growing, so the part already seen is cut off. A new banner behind it shows
  // that GuardedChat cleared its mark when the first chat ended.
  EXPECT_THAT(line_.output().substr(out.size()), HasSubstr("Chat mode enabled"));
}

}  // namespace
}  // namespace kite::host
