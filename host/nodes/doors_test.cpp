/*
 * Checks what a door is told about its caller and how its program is started. The DropFiles cases
 * pass hand-made DropInfo values to the line builders and need no session, and the DoorCommands
 * case tries the quoting helpers alone. The DoorsTest cases play a session: keys and the runner's
 * result are set up first, Run then takes a menu command number, and the recorded calls, log,
 * screen output and files are compared afterwards. Door letters such as a, b, d and e pick rows
 * that lead down different paths.
 */
#include "host/nodes/doors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/nodes/drop_files.h"
#include "host/nodes/external_program.h"
#include "host/nodes/nodes_fixture.h"
#include "msgbase/records/resume_file.h"

namespace kite::host {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The two variants differ only in the connection: a local caller has port 0, speed 0 and
// descriptor -1, a remote one is on telnet with descriptor 0. The empty alias makes the builders
// that want one fall back to the user name.
DropInfo Caller(bool local) {
  DropInfo d;
  d.bbs_name = "Kite Test";
  d.sysop_name = "John Q Public";
  d.node = 3;
  d.local = local;
  d.telnet = !local;
  d.port = local ? 0 : 1;
  d.port_speed = local ? 0 : 19200;
  d.line_fd = local ? -1 : 0;
  d.user_name = "MARY ANN JONES";
  d.alias = "";
  d.city = "Dover";
  d.state = "DE";
  d.graphics_mode = 2;
  d.access_level = 50;
  d.minutes_left = 42;
  d.user_number = 7;
  return d;
}

// Only the port and speed lines may change between the two callers. Both names split at the first
// blank and lose the later ones, so "MARY ANN JONES" gives "MARY" and "ANNJONES".
TEST(DropFiles, DorinfoLinesLocalAndRemote) {
  EXPECT_THAT(DorinfoLines(Caller(true)),
              ElementsAre("Kite Test", "John", "QPublic", "COM0", "0 BAUD,N,8,1", " 0", "MARY",
                          "ANNJONES", "Dover,DE", "2", "50", "42"));
  EXPECT_THAT(DorinfoLines(Caller(false)),
              ElementsAre("Kite Test", "John", "QPublic", "COM1", "19200 BAUD,N,8,1", " 0", "MARY",
                          "ANNJONES", "Dover,DE", "2", "50", "42"));
}

TEST(DropFiles, Door32LinesCarryCommTypeAndDescriptor) {
  EXPECT_THAT(Door32Lines(Caller(false)),
              ElementsAre("2", "0", "19200", "Kite-3 2.4", "7", "MARY ANN JONES", "MARY ANN JONES",
                          "50", "42", "1", "3"));
  // A local caller must show 0 for comm type, descriptor and speed, although line_fd is -1.
  // Graphics mode 1 is ASCII only, so the colour line turns to "0", and the alias now replaces the
  // second name.
  DropInfo local = Caller(true);
  local.alias = "Mimi";
  local.graphics_mode = 1;
  EXPECT_THAT(Door32Lines(local), ElementsAre("0", "0", "0", "Kite-3 2.4", "7", "MARY ANN JONES",
                                              "Mimi", "50", "42", "0", "3"));
}

TEST(DropFiles, DoorSysHasFiftyTwoLinesAndNoPassword) {
  const auto lines = DoorSysLines(Caller(false));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "COM1:");
  EXPECT_EQ(lines[1], "19200");
  EXPECT_EQ(lines[3], "3");
  EXPECT_EQ(lines[9], "MARY ANN JONES");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "50");
  EXPECT_EQ(lines[17], "2520");
  EXPECT_EQ(lines[18], "42");
  EXPECT_EQ(lines[19], "GR");
  EXPECT_EQ(lines[25], "7");
}

TEST(DropFiles, EveryFieldStaysOnItsLineWhateverItHolds) {
  // Whatever reaches the drop info (a user file edited outside the board, a
  // record from another program), each file keeps its lines and a door's
  // terminal gets no control byte.
  DropInfo d = Caller(false);
  d.bbs_name = "Kite\r\nTest";
  d.sysop_name = "John\x1b[2J Public";
  d.user_name = "MARY\rANN";
  d.alias = "M\nA";
  d.city = "Dover\r\n";
  // The literal is split because a hex escape takes every hex digit that follows; without the
  // break the E would become part of it.
  d.state = "D\x9b" "E";
  // The explicit length of 4 brings the zero byte into the string; without it the text would end
  // after "555".
  d.voice_phone = std::string("555\0", 4);
  d.data_phone = "\x07";
  // This is exactly six characters long, so it passes the length test of the date and only the
  // digit test turns it down.
  d.last_call_date = "12\r\n99";
  for (const auto& [lines, want] :
       {std::pair{DorinfoLines(d), 12u}, {Door32Lines(d), 11u}, {DoorSysLines(d), 52u}}) {
    EXPECT_EQ(lines.size(), want);
    for (const std::string& l : lines) {
      for (char c : l) {
        EXPECT_TRUE(c >= 32 && c <= 126) << "line \"" << l << "\"";
      }
    }
  }
  const auto door_sys = DoorSysLines(d);
  // Each bad byte becomes one dot and nothing is removed, so CR LF leaves two dots, as in
  // "Dover..".
  EXPECT_EQ(door_sys[9], "MARY.ANN");
  EXPECT_EQ(door_sys[10], "Dover.., D.E");
  EXPECT_EQ(door_sys[16], "01/01/80");  // not a date
  EXPECT_EQ(DorinfoLines(d)[0], "Kite..Test");
}

// "Ann  Lee" has two blanks: the first one splits the name and the second is dropped from the last
// name.
TEST(DropFiles, SplitNameKeepsLettersAndDropsLaterBlanks) {
  struct Case {
    const char* name;
    const char* first;
    const char* last;
  } const kCases[] = {{"John Q Public", "John", "QPublic"}, {"Solo", "Solo", ""},
                      {"Ann  Lee", "Ann", "Lee"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto [first, last] = SplitName(c.name);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST(DoorCommands, ShellWordsNeverBecomeSyntax) {
  struct Case {
    const char* command;
    bool shell;
  } const kCases[] = {{"doors/game", false}, {"C:\\DOORS\\GAME.EXE", false},
                      {"$HOME/x|tee", true}, {"a;b", true}, {"`x`", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(NeedsShell(c.command), c.shell);
  }
  // The quote in the word closes the string after "it", stands escaped by itself, and a new string
  // opens for "s".
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  msgbase::DoorEntry d;
  d.command = "doors/game";
  // In single quotes "$(touch X)" is plain text to the shell, so it reaches the door as typed and
  // runs nothing.
  EXPECT_EQ(DoorBatchLine(d, {"19200", "O'NEIL", "$(touch X)"}),
            "doors/game '19200' 'O'\\''NEIL' '$(touch X)'");
}

class DoorsTest : public NodesTest {};

TEST_F(DoorsTest, RunningADoorPassesTheCallersWordsAsSeparateArguments) {
  // A nonzero exit code still means the door ran, so the use counters below must go up.
  runner_.ScriptExit(3);
  // The name holds a quote and a command substitution. This row needs no shell, so both must
  // arrive unchanged in a single argument.
  s_->user.name = "BOB O'NEIL-$(X)";
  line_.AddInput("a\r");
  Run(12);
  ASSERT_EQ(runner_.calls().size(), 1u);
  const auto& call = runner_.calls()[0];
  EXPECT_FALSE(call.shell);
  EXPECT_EQ(call.argv.back(), "1");
  // The program and the six words from DoorArguments make seven; the last is the graphics word.
  ASSERT_EQ(call.argv.size(), 7u);
  EXPECT_EQ(call.argv[0], fs_.RealPath("doors/game"));
  EXPECT_EQ(call.argv[1], "19200");
  EXPECT_EQ(call.argv[3], "0");
  EXPECT_EQ(call.argv[4], "BOB");
  EXPECT_EQ(call.argv[5], "O'NEIL-$(X)");
  EXPECT_EQ(call.options.stdio, platform::ChildStdio::kCallerLine);
  EXPECT_THAT(Log(), HasSubstr("   opened door: Space Game\r\n"));
  EXPECT_THAT(Log(), HasSubstr("   door exited with code 3\r\n"));
  EXPECT_EQ(s_->today.uses_by_door['A'], 1);
  EXPECT_EQ(s_->today.door_uses, 1);
  EXPECT_EQ(s_->user.door_uses, 1);
  EXPECT_EQ(Node(1).door_name, "Space Game");
  EXPECT_TRUE(fs_.Exists("dorinfo1.def"));
  EXPECT_TRUE(fs_.Exists("DOOR32.SYS"));
  EXPECT_TRUE(fs_.Exists("NODE1/DOOR32.SYS"));
  EXPECT_TRUE(fs_.Exists("DOOR.SYS"));
}

// With sh -c, the word after the command text becomes $0. The filler "sh" takes that place, so the
// port speed in argv[4] is $1 and "$@" starts with it; the first name is the fourth word, at
// argv[7].
TEST_F(DoorsTest, ARowThatNeedsTheShellGetsTheWordsAsPositionalParameters) {
  line_.AddInput("d\r");
  Run(12);
  ASSERT_EQ(runner_.calls().size(), 1u);
  const auto& argv = runner_.calls()[0].argv;
  ASSERT_GE(argv.size(), 5u);
  EXPECT_EQ(argv[0], "/bin/sh");
  EXPECT_EQ(argv[1], "-c");
  EXPECT_EQ(argv[2], "$HOME/x|tee \"$@\"");
  EXPECT_EQ(argv[3], "sh");
  EXPECT_EQ(argv[4], "19200");
  EXPECT_EQ(argv[7], "JOHN");
}

TEST_F(DoorsTest, ABatchFileRunsAsAScript) {
  line_.AddInput("b\r");
  Run(12);
  ASSERT_EQ(runner_.calls().size(), 1u);
  EXPECT_EQ(runner_.calls()[0].argv[0], "/bin/sh");
  EXPECT_EQ(runner_.calls()[0].argv[1], "GAME.BAT");
}

TEST_F(DoorsTest, FlagDoorIsNeitherListedNorOpenedWithoutTheFlag) {
  // Asks for the list, tries the barred door c, then leaves with an empty answer, since both
  // earlier answers return to the prompt.
  line_.AddInput("?\rc\r\r");
  Run(12);
  EXPECT_TRUE(runner_.calls().empty());
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("A. Space Game"));
  EXPECT_THAT(out, Not(HasSubstr("Flag C Door")));
  EXPECT_THAT(out, HasSubstr("Sorry, cannot find that door!"));
  // With this one flag set, the same key opens the door that was refused before.
  s_->user.access_flags[2] = true;
  line_.AddInput("c\r");
  Run(12);
  EXPECT_EQ(runner_.calls().size(), 1u);
}

TEST_F(DoorsTest, DoorListFileShowsOnlyThatFile) {
  // A named list file takes the place of the list built from the door rows, so no row's
  // description may appear.
  s_->access.door_list_file = "DOORS.LST";
  ASSERT_TRUE(fs_.WriteFile("DOORS.LST", "Our doors\r\n").ok());
  line_.AddInput("?\r");
  line_.AddIdle(1000);  // keys typed during the file are read by its stop check
  line_.AddInput("\r");
  Run(12);
  EXPECT_THAT(line_.output(), HasSubstr("Our doors"));
  EXPECT_THAT(line_.output(), Not(HasSubstr("Space Game")));
}

TEST_F(DoorsTest, ADoorThatCannotStartIsNotCountedAsRun) {
  // The runner reports that the program never started, which is a different result from a nonzero
  // exit code.
  runner_.ScriptFailure(Status::NotFound("doors/game"));
  line_.AddInput("a\r");
  Run(12);
  EXPECT_THAT(Log(), HasSubstr("   door could not run: "));
  EXPECT_THAT(line_.output(), HasSubstr("Sorry, that door could not be opened."));
  EXPECT_EQ(s_->user.door_uses, 0);
}

TEST_F(DoorsTest, ExitDoorLeavesItsFilesAndKeepsTheCall) {
  line_.AddInput("e\r");
  Run(12);
  // An exit door starts no child here; what it leaves is the batch file, the drop files and the
  // resume file.
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_TRUE(s_->call_continues_outside);
  EXPECT_TRUE(s_->logoff_requested);
  auto bat = fs_.ReadFile("KITEDOR1.BAT");
  ASSERT_TRUE(bat.ok());
  EXPECT_EQ(*bat, "doors/exitgame '19200' '60' '0' 'JOHN' 'SMITH' '1'\r\n");
  EXPECT_TRUE(fs_.Exists("dorinfo1.def"));
  auto resume = fs_.ReadFile("KITETIM1.DAT");
  ASSERT_TRUE(resume.ok());
  ASSERT_EQ(resume->size(), msgbase::kResumeFileSize);
  EXPECT_EQ(static_cast<uint8_t>((*resume)[0]), 7);
  EXPECT_TRUE(fs_.OwnerOnly("KITETIM1.DAT"));
  // The node stays marked as in use even though logoff was requested, because the call goes on
  // outside the board.
  EXPECT_TRUE(Node(1).in_use);
  EXPECT_THAT(line_.output(), HasSubstr("Please Stand By...."));
}

TEST_F(DoorsTest, ServiceCommandRunsItsBatchFileWithTheNodeNumber) {
  ASSERT_TRUE(fs_.WriteFile("SERV650.BAT", "echo hi\n").ok());
  runner_.ScriptExit(2);
  Run(650);
  ASSERT_EQ(runner_.calls().size(), 1u);
  EXPECT_THAT(runner_.calls()[0].argv, ElementsAre("/bin/sh", fs_.RealPath("SERV650.BAT"), "1"));
  EXPECT_THAT(Log(), HasSubstr("   SERV650.BAT exited with code 2\r\n"));
  Run(651);  // no such file: said plainly
  // The count stays at one because a missing batch file returns before the runner is asked.
  EXPECT_EQ(runner_.calls().size(), 1u);
  EXPECT_THAT(line_.output(), HasSubstr(kCommandNotAvailableText));
}

TEST_F(DoorsTest, RunnerReleasesTheLineAndLendsTheTerminalToAConsoleCaller) {
  ExternalRunner* runner = s_->Service<ExternalRunner>();
  ASSERT_NE(runner, nullptr);
  bool released = false;
  // The callback runs in the middle of the external run, so it sees the line as the child would
  // find it. The flag starts false, so the test also fails if the callback is never called.
  runner_.OnRun([&](const platform::RecordingRunner::Call&) { released = !line_.active(); });
  // An empty shell text makes the runner use argv as it stands, and "a b" must stay one argument
  // despite its blank.
  auto code = runner->RunExternal(*s_, {.argv = {"prog", "a b"}, .shell = {}, .what = "archiver"});
  ASSERT_TRUE(code.ok());
  EXPECT_TRUE(released);
  EXPECT_TRUE(line_.active());
  EXPECT_THAT(Log(), HasSubstr("   archiver exited with code 0\r\n"));
  EXPECT_THAT(runner_.calls()[0].argv, ElementsAre("prog", "a b"));
}

}  // namespace
}  // namespace kite::host
