/*
 * Drives the menu loop, the dispatcher and the screen and selection helpers on a session built
 * from in-memory fakes. The fixture parses a small control table, registers the core commands and
 * selects conference 1; a test then queues keys on the scripted line, calls the code and compares
 * the bytes sent, the session's fields or the files written. Tests of the loop bring their own
 * control table and a command 904 that requests the logoff, which is what ends the loop. Keys have
 * to be queued before the call that reads them, and taking the output empties it for the next
 * check.
 */
#include "host/core/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/core/startup.h"
#include "msgbase/records/resume_file.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/mem_file_system.h"
#include "platform/fake/scripted_line.h"

namespace kite::host {
namespace {

// A menu row holds menu, key, level, a field of letters, two more fields, the command and its
// description. For the fixture's validated caller at level 10, C drops out because it needs 90 and
// U because it wants an unvalidated caller, which leaves A, B, V, G and F. Conference 1 starts in
// area 5, conference 2 asks for level 50, and conference 3 names no first area.
constexpr char kMenus[] =
    "MAINMENUTABLE\n"
    "1 A 0 A N N 16 Show access\n"
    "1 B 0AB A N N 19 Needs flags A and B\n"
    "1 C 90 A N N 18 Too high\n"
    "1 U 0 U N N 14 Only unvalidated\n"
    "1 V 0 V N N 10 Only validated\n"
    "1 G 0 A N N 1 Goodbye\n"
    "1 F 0 A N N 502 A description that is much longer than thirty characters\n"
    "ENDMAINMENUTABLE\n"
    "AREATABLE\n"
    "1 ONE One c:\\one E N N 0 0\n"
    "5 FIVE Five c:\\five E N N 0 0\n"
    "5 FIVEB Five_again c:\\fiveb E N N 0 0\n"
    "ENDAREATABLE\n"
    "CONFERENCETABLE\n"
    "1 Main 5 0 0 WEL 3 BUL 0\n"
    "2 Club 0 0 50 CWEL 0 CBUL 2\n"
    "3 Open 0 0 0 OWEL 0 OBUL 0\n"
    "ENDCONFERENCETABLE\n"
    "CON2TABLE\n"
    "2 Jo_Caller None None\n"
    "3 Jo None None\n"
    "ENDCON2TABLE\n";

// A session on a scripted line without the start-up around it.
class MenuTest : public ::testing::Test {
 protected:
  // The waiter can take the clock's address, and the session its references, because those members
  // are declared and so constructed earlier. The platform's pointers are filled in before
  // SessionIo is made from it.
  MenuTest() : waiter_(&clock_), console_(false), session_(platform_, registry_) {
    platform_.fs = &fs_;
    platform_.clock = &clock_;
    platform_.waiter = &waiter_;
    platform_.console = &console_;
    platform_.line = &line_;
    RegisterCoreCommands(registry_);
    session_.control = ParseControlFile(kMenus);
    IoSettings settings;
    settings.port_speed = 2400;
    session_.set_io(std::make_unique<SessionIo>(platform_, settings, &session_));
    session_.users = std::move(UserFile::Open(fs_, "USERS.KT3").value());
    session_.user.name = "Jo Caller";
    session_.user.access_level = 10;
    session_.user.flags = msgbase::kUserValidated;
    // Appending puts Jo Caller in the users file, where the membership editor later finds the
    // typed name; the returned number says which record is the session's own.
    session_.user_number = *session_.users->Append(session_.user);
    session_.logged_on = true;
    // A fixed seed makes the random choice of screen variants the same on every run.
    session_.SeedRandom(7);
    // Has to follow the parsing of the control tables, since the number is looked up there. It
    // makes area 5 current as well.
    SelectConference(session_, 1);
  }

  // Sets the mode on the user record and the ANSI switch on the io together, as a caller of mode 2
  // or 3 has both; changing one alone would leave them disagreeing.
  void SetGraphics(int mode) {
    session_.user.graphics_mode = static_cast<uint8_t>(mode);
    session_.io().SetAnsi(mode >= 2);
  }
  // Takes the output away, so a second call returns only what was sent since the first.
  std::string Out() { return line_.TakeOutput(); }
  // Strips ESC [ sequences made of digits, semicolons and a final letter, so that text and column
  // positions can be compared. Other control bytes and the frame characters stay.
  static std::string Plain(const std::string& s) {
    return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
  }
  // Numbered lines let a test tell from the output how far a screen got before it stopped.
  static std::string Lines(int n) {
    std::string t;
    for (int i = 1; i <= n; ++i) t += "line " + std::to_string(i) + "\r\n";
    return t;
  }

  // The order of these members matters: the session refers to the platform and the registry, so it
  // comes last and is destroyed first.
  platform::MemFileSystem fs_;
  platform::FakeClock clock_;
  platform::FakeInputWaiter waiter_;
  platform::FakeConsole console_;
  platform::ScriptedLine line_;
  platform::Platform platform_;
  HostRegistry registry_;
  Session session_;
};

// With only a bare file and an .ANS file present, modes 0 and 1 get the bare one, and mode 3 ends
// at .ANS just as mode 2 does.
TEST_F(MenuTest, TextFileVariantForTheGraphicsMode) {
  fs_.WriteFile("SCREEN", "plain\r\n");
  fs_.WriteFile("SCREEN.ANS", "ansi\r\n");
  struct Case {
    int mode;
    const char* want;
  };
  const Case kCases[] = {{0, "plain"}, {1, "plain"}, {2, "ansi"}, {3, "ansi"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    SetGraphics(c.mode);
    ShowTextFile(session_, "SCREEN");
    EXPECT_NE(Plain(Out()).find(c.want), std::string::npos);
  }
  ShowTextFile(session_, "NOPE");
  EXPECT_EQ(Plain(Out()), "File NOPE missing - please inform sysop\r\n");
}

TEST_F(MenuTest, TextFilePausesStopsAndRunsOn) {
  fs_.WriteFile("LONG", Lines(50));
  fs_.WriteFile("LONG.ANS", Lines(50));
  struct Case {
    const char* name;
    int mode;
    std::vector<std::string> keys;  // each typed after a pause
    int prompts;
    bool last_line_sent;
  };
  const Case kCases[] = {
      {"stop at the first pause", 0, {"S"}, 1, false},
      {"continue twice", 0, {" ", " "}, 2, true},
      {"non-stop", 0, {"N"}, 1, true},
      {"ANSI screens run without pauses", 2, {}, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetGraphics(c.mode);
    for (const auto& k : c.keys) {
      // The idle time keeps the key from waiting while lines are still going out, where pending
      // input is checked for stop keys; it is meant to answer the pause instead.
      line_.AddIdle(10);  // typed once the page is out
      line_.AddInput(k);
    }
    ShowTextFile(session_, "LONG");
    const std::string out = Plain(Out());
    size_t prompts = 0;
    for (size_t at = out.find("Continue,Stop,Non-stop ? "); at != std::string::npos;
         at = out.find("Continue,Stop,Non-stop ? ", at + 1)) {
      ++prompts;
    }
    EXPECT_EQ(prompts, static_cast<size_t>(c.prompts));
    EXPECT_EQ(out.find("line 50\r\n") != std::string::npos, c.last_line_sent);
    EXPECT_NE(out.find("line 23\r\n"), std::string::npos);
  }
}

// Input is also looked at inside a line. The \x03 is pending from the start, yet 64 of the 1000
// stars go out before it takes effect, and a line end then closes the broken line.
TEST_F(MenuTest, CtrlKStopsALongLineToo) {
  fs_.WriteFile("WIDE", std::string(1000, '*') + "\r\n");
  line_.AddInput("\x03");
  ShowTextFile(session_, "WIDE");
  EXPECT_EQ(Out(), std::string(64, '*') + "\r\n");
}

// A pending \x0b is noticed only after the first line has gone out, so one line and an empty one
// are sent rather than nothing.
TEST_F(MenuTest, CtrlKAbortsAScreen) {
  fs_.WriteFile("LONG", Lines(10));
  line_.AddInput("\x0b");  // waiting before the screen starts
  ShowTextFile(session_, "LONG");
  const std::string out = Out();
  EXPECT_EQ(out, "line 1\r\n\r\n");
}

TEST_F(MenuTest, VariantsFallBackToTheBareStem) {
  fs_.WriteFile("WEL", "bare welcome\r\n");
  // No numbered WEL file exists yet, so whichever number is drawn, the file without a number is
  // shown.
  ShowTextFileVariant(session_, "WEL", 3);
  EXPECT_NE(Out().find("bare welcome"), std::string::npos);
  fs_.WriteFile("WEL2", "second welcome\r\n");
  // A count of 1 draws between WEL1 and WEL2. WEL1 does not exist and falls back to the bare file,
  // so ten draws are made to have WEL2 come up at least once.
  for (int i = 0; i < 10; ++i) ShowTextFileVariant(session_, "WEL", 1);  // 1 or 2
  EXPECT_NE(Out().find("second welcome"), std::string::npos);
  // A count of 0 leaves only number 1, and when the bare file is absent too, the message names the
  // numbered file, NONE1.
  ShowTextFileVariant(session_, "NONE", 0);
  EXPECT_EQ(Out(), "File NONE1 missing - please inform sysop\r\n");
}

// The validated bit swaps V for U in the key list, while C stays out because level 10 is below 90.
// The plain menu gives each key a line of its own and leaves the long description uncut.
TEST_F(MenuTest, KeyListAndPlainGeneratedMenu) {
  EXPECT_EQ(MenuKeyList(session_), "A,B,V,G,F");  // flags not considered
  session_.user.flags = 0;
  EXPECT_EQ(MenuKeyList(session_), "A,B,U,G,F");
  session_.user.flags = msgbase::kUserValidated;
  ShowGeneratedMenu(session_);
  EXPECT_EQ(Out(),
            "\r\n [A] Show access\r\n [B] Needs flags A and B\r\n [V] Only validated\r\n"
            " [G] Goodbye\r\n [F] A description that is much longer than thirty characters\r\n");
}

// Expects a frame 78 characters wide: two edges around 76. A, B and V fill three rows on the left;
// G (command 1) and F (command 502) go right, so the right half of the third row is blank.
TEST_F(MenuTest, BoxedGeneratedMenuForAnsiCallers) {
  SetGraphics(2);
  ShowGeneratedMenu(session_);
  // Escape sequences are removed before splitting, so an index into a row equals its screen column
  // counted from 0.
  std::vector<std::string> rows;
  const std::string out = Plain(Out());
  for (size_t pos = 0; pos < out.size();) {
    size_t end = out.find("\r\n", pos);
    rows.push_back(out.substr(pos, end - pos));
    pos = end + 2;
  }
  ASSERT_EQ(rows.size(), 5u);  // top, three rows (left column is longer), bottom
  EXPECT_EQ(rows[0], "\xDA" + std::string(76, '\xC4') + "\xBF");
  EXPECT_EQ(rows[4], "\xC0" + std::string(76, '\xC4') + "\xD9");
  for (const auto& r : rows) EXPECT_EQ(r.size(), 78u) << r;
  // Navigation (1 and 501..599) goes right, from screen column 43.
  EXPECT_EQ(rows[1].substr(0, 4), "\xB3   ");
  EXPECT_EQ(rows[1].substr(4, 17), "[A] Show access  ");
  EXPECT_EQ(rows[1].substr(42, 11), "[G] Goodbye");
  // The key takes four characters and the description is cut at 30, which gives the 34 compared
  // here.
  EXPECT_EQ(rows[2].substr(42, 34), "[F] A description that is much lon");
  // Columns 42 to 76 are blank, 35 in all, and the right edge stands in column 77.
  EXPECT_EQ(rows[3].substr(42, 35), std::string(35, ' '));
  EXPECT_EQ(rows[3].substr(4, 20), "[V] Only validated  ");
}

TEST_F(MenuTest, ConferenceAndAreaSelection) {
  EXPECT_EQ(session_.area.base_name, "FIVEB");  // conference 1's first area; last row wins
  // The table's Five_again is shown with a space, as an underscore stands for a blank in a name.
  EXPECT_EQ(session_.area_name, "Five again");
  EXPECT_TRUE(SelectArea(session_, 1));
  // A failed selection must leave area 1, chosen just before, as the current one.
  EXPECT_FALSE(SelectArea(session_, 9));
  EXPECT_EQ(session_.area_number, 1);
  EXPECT_FALSE(SelectConference(session_, 9));
  EXPECT_EQ(session_.conference.number, 1);
  // The message lands on the sysop's screen, and the comparison stops after its 63 characters
  // because the rest of the row is of no interest.
  EXPECT_EQ(session_.io().screen().RowText(2).substr(0, 63),
            "ERROR: Connot find conference entry #9. Please report to sysop.");
  EXPECT_EQ(line_.output().find("ERROR"), std::string::npos);  // the console only
  EXPECT_TRUE(SelectConference(session_, 3));
  EXPECT_EQ(session_.area_number, 1);  // no areas: area 1
}

// After a refusal the command asks again, which is why those inputs end in Q. Conference 2 wants
// level 50 and the caller has 10, so only a member byte of 1 lets the caller in.
TEST_F(MenuTest, JoinConference) {
  struct Case {
    const char* name;
    const char* input;
    uint8_t member;  // conference 2's byte
    const char* want;
    int conference_after;
  };
  const Case kCases[] = {
      {"unknown", "9\rQ\r", 0, "Sorry, I cannot find that conference!", 1},
      {"level too low", "2\rQ\r", 0, "Sorry, You don't have access to that conference!", 1},
      {"member byte opens it", "2\r", 1, "Bulletins", 2},
      {"list then join", "L\r3\r", 0, "003 Open       None", 3},
  };
  // Joining a conference goes on to run command 5, so this line in the output shows that the join
  // went through.
  registry_.commands.Register(5, [](Session& s) { s.io().SendLine("Bulletins"); });
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts each case from conference 1, since an earlier one may have joined another and a
    // refused join has to leave the current one alone.
    SelectConference(session_, 1);
    session_.user.conference_member[2] = c.member;
    line_.AddInput(c.input);
    DispatchCommand(session_, 11);
    const std::string out = Out();
    EXPECT_NE(out.find(c.want), std::string::npos) << out;
    EXPECT_EQ(session_.conference.number, c.conference_after);
  }
}

// Command 36 edits the members of any valid conference, 37 those of the current one and only for
// its sigop. The names typed in capitals match the mixed-case records.
TEST_F(MenuTest, MembershipEditors) {
  UserRecord other;
  other.name = "Al Other";
  other.access_level = 20;
  const uint32_t al = *session_.users->Append(other);
  // Picks conference 2, adds Al Other and then Jo Caller, lists them, tries to delete an unknown
  // name, gives an answer that is not on offer and quits. The two adds are in the opposite order
  // to the records, which shows that the list follows the file.
  line_.AddInput("2\rA\rAL OTHER\rA\rJO CALLER\rL\rD\rNO SUCH\rX\rQ\r");
  DispatchCommand(session_, 36);
  std::string out = Plain(Out());
  EXPECT_NE(out.find("? X\r\nPlease answer A, D, L or Q.\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ConEdit #2: Add, Delete, List, Quit ? "), std::string::npos);
  EXPECT_NE(out.find("Jo Caller\r\nAl Other\r\n"), std::string::npos);  // the list, file order
  EXPECT_NE(out.find("That user cannot be found!"), std::string::npos);
  // Al is not logged on here, so his byte is read back from the users file.
  EXPECT_EQ(session_.users->Read(al)->conference_member[2], 1);
  EXPECT_EQ(session_.user.conference_member[2], 1);  // the session's copy follows

  line_.AddInput("189\r");
  DispatchCommand(session_, 36);
  EXPECT_NE(Out().find("Invalid conference number!"), std::string::npos);

  // 37: only the current conference's sigop (Jo_Caller is not "Jo Caller").
  SelectConference(session_, 2);
  DispatchCommand(session_, 37);
  EXPECT_NE(Out().find("Sorry, but you are not the sigop of this area!"), std::string::npos);
  // The table has Jo for conference 3 and the caller is now jo, so the sigop check ignores case.
  // Nobody was given a member byte for conference 3, hence the empty list.
  session_.user.name = "jo";
  SelectConference(session_, 3);
  line_.AddInput("L\rQ\r");
  DispatchCommand(session_, 37);
  EXPECT_NE(Out().find("None found"), std::string::npos);
}

TEST_F(MenuTest, SmallCoreCommands) {
  // The fixture leaves the caller log closed, so a test that checks log lines has to open one; the
  // 1 here gives CALLERS1.KT3.
  session_.caller_log = std::move(CallerLog::Open(fs_, 1, nullptr).value());
  fs_.WriteFile("Newuser.kt3", "new user text\r\n");
  DispatchCommand(session_, 14);
  EXPECT_EQ(Out(), "new user text\r\n");
  EXPECT_NE(fs_.ReadFile("CALLERS1.KT3")->find("   displayed newuser file\r\n"), std::string::npos);

  DispatchCommand(session_, 195);  // not in expert mode: nothing
  EXPECT_EQ(Out(), "");
  session_.user.flags |= msgbase::kUserExpert;
  DispatchCommand(session_, 195);
  EXPECT_NE(Out().find(" [A] Show access"), std::string::npos);

  DispatchCommand(session_, 18);
  const std::string report = Out();
  // All seven rows count, including C and U, which this caller cannot use. The control text has no
  // access table, so that count is 0.
  EXPECT_NE(report.find("Menu definition table            7 entries"), std::string::npos);
  EXPECT_NE(report.find("Access level table               0 entries"), std::string::npos);
}

// The node record carries the command's number while it runs and 500 plus the menu number
// afterwards, so menu 2 gives 502.
TEST_F(MenuTest, ActivityMarksAroundACommand) {
  session_.nodes = std::move(NodeFile::Open(fs_).value());
  session_.node = 4;
  int during = 0;
  // Read from inside the command, because the mark is replaced as soon as the command returns.
  registry_.commands.Register(19, [&](Session& s) { during = s.nodes->Read(4)->activity; });
  session_.menu = 2;
  DispatchCommand(session_, 19);
  EXPECT_EQ(during, 19);
  const NodeRecord after = *session_.nodes->Read(4);
  EXPECT_EQ(after.activity, 502);
  EXPECT_TRUE(after.at_menu);
  DispatchCommand(session_, 250);  // no command: only the marks
  EXPECT_EQ(session_.nodes->Read(4)->activity, 502);
  // Command 505 switches to menu 5 before the closing mark is written, so the mark comes from the
  // new menu: 505 rather than 502.
  DispatchCommand(session_, 505);
  EXPECT_EQ(session_.menu, 5);
  EXPECT_EQ(session_.nodes->Read(4)->activity, 505);
}

// A generated menu would push a command's output off the screen, so the loop asks for a key first.
// It does so only when output is still unread and a whole menu follows, not for an expert's bare
// prompt or after a question the caller has just answered.
TEST_F(MenuTest, OutputBeforeAWholeMenuWaitsForAKey) {
  session_.control = ParseControlFile(
      "MAINMENUTABLE\n"
      "1 W 0 A N N 901 Who is on\n"
      "1 Y 0 A N N 902 Asks a question\n"
      "1 N 0 A N N 903 Shows nothing\n"
      "1 P 0 AP N N 901 Who is on, with its own pause\n"
      "1 Q 0 A N N 904 Leave\n"
      "ENDMAINMENUTABLE\n"
      "ACCESSTABLE\n10 Caller 0 0 0 60\nENDACCESSTABLE\n"
      "CONFERENCETABLE\n1 Main 0 0 0 WEL 0 BUL 0\nENDCONFERENCETABLE\n");
  // Looked up again because the control data it comes from has just been replaced; the loop tests
  // each do this after parsing.
  session_.access = session_.control.ApplicableAccess(10);
  registry_.Command(901, [](Session& s) { s.io().SendLine("Node 2: Mary Jones is reading"); });
  // Reads a key after its output, so the caller has already had the chance to read it and no
  // further pause is due.
  registry_.Command(902, [](Session& s) {
    s.io().SendLine("A line, then a question answered at once:");
    s.io().SendText("Sure (Y/N) ? ");
    s.io().SendLine(std::string(1, static_cast<char>(s.io().WaitKey())));
  });
  registry_.Command(903, [](Session&) {});
  registry_.Command(904, [](Session& s) { s.logoff_requested = true; });
  constexpr std::string_view kPrompt = "Press any Key..";
  struct Case {
    const char* name;
    bool expert;
    const char* keys;
    // In the first case the blank between W and Q answers the pause; the other inputs have no key
    // to spare for one.
    bool pauses;
  } const kCases[] = {
      {"a list, then the whole menu", false, "W\r Q\r", true},
      {"expert: only the prompt follows", true, "W\rQ\r", false},
      {"nothing shown", false, "N\rQ\r", false},
      {"the command's own question was the last thing", false, "Y\ryQ\r", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Command 904 left the request set in the previous round, and the loop would end at once if it
    // stayed.
    session_.logoff_requested = false;
    session_.user.flags = msgbase::kUserValidated | (c.expert ? msgbase::kUserExpert : 0);
    line_.AddInput(c.keys);
    MenuLoop(session_);
    const std::string out = Out();
    const size_t shown = out.find("Mary Jones is reading");
    const size_t pause = out.find(kPrompt);
    EXPECT_EQ(pause != std::string::npos, c.pauses);
    if (c.pauses) {
      // Between the list and the next menu; the key it took ran nothing.
      EXPECT_LT(shown, pause);
      // The search starts at the pause because the menu was also shown once before W was typed.
      EXPECT_NE(out.find(" [W] Who is on", pause), std::string::npos);
      EXPECT_EQ(out.find("You do not have access"), std::string::npos);
    }
    // Nothing may be left over: an unread key would mean that an expected pause or prompt never
    // came.
    EXPECT_FALSE(line_.CharWaiting());
  }
  // What was shown before the loop (the logon's last steps) waits as well.
  session_.logoff_requested = false;
  session_.io().SendLine("News of the day");
  line_.AddInput(" Q\r");
  MenuLoop(session_);
  const std::string first = Out();
  // If the prompt were missing, find would return npos, the largest value, and the comparison
  // would fail as it should.
  EXPECT_LT(first.find(kPrompt), first.find(" [W] Who is on"));
  EXPECT_EQ(first.find("You do not have access"), std::string::npos);
  // An entry with its own pause waits once, not twice.
  session_.logoff_requested = false;
  session_.user.flags = msgbase::kUserValidated;
  line_.AddInput("P\r Q\r");
  MenuLoop(session_);
  const std::string out = Out();
  const size_t once = out.find(kPrompt);
  ASSERT_NE(once, std::string::npos);
  // The P among the entry's letters makes it pause by itself; the loop must then treat the output
  // as read. One blank is queued, enough for a single pause.
  EXPECT_EQ(out.find(kPrompt, once + 1), std::string::npos);
}

// Fifteen lines of output and a menu of twelve keys come to 27 lines, more than a page of 24. The
// <More> prompt would therefore cut into the menu, and take the Q, unless the key press restarts
// the line count.
TEST_F(MenuTest, TheMenuAfterThePauseStartsANewPage) {
  std::string table = "MAINMENUTABLE\n1 L 0 A N N 901 A long list\n1 Q 0 A N N 904 Leave\n";
  for (char key = 'A'; key <= 'J'; ++key) table += std::string("1 ") + key + " 0 A N N 903 Nothing\n";
  session_.control = ParseControlFile(
      table + "ENDMAINMENUTABLE\n" + "ACCESSTABLE\n10 Caller 0 0 0 60\nENDACCESSTABLE\n" +
      "CONFERENCETABLE\n1 Main 0 0 0 WEL 0 BUL 0\nENDCONFERENCETABLE\n");
  session_.access = session_.control.ApplicableAccess(10);
  registry_.Command(901, [](Session& s) {
    for (int i = 1; i <= 15; ++i) s.io().SendLine("Line " + std::to_string(i));
  });
  registry_.Command(903, [](Session&) {});
  registry_.Command(904, [](Session& s) { s.logoff_requested = true; });
  session_.user.flags = msgbase::kUserValidated;
  line_.AddInput("L\r Q\r");
  MenuLoop(session_);
  const std::string out = Out();
  const size_t pause = out.find("Press any Key..");
  ASSERT_NE(pause, std::string::npos) << out;
  // Only the part after the pause is searched, since the menu and the list before it may fill a
  // page by themselves.
  EXPECT_EQ(out.find("<More>", pause), std::string::npos) << out;
  EXPECT_TRUE(session_.logoff_requested);
}

// A main menu of the size of the sample board's on a 24-line terminal.
TEST_F(MenuTest, ALongGeneratedMenuFitsThePage) {
  // A to V without Q makes 21 entries, and W and Q follow, 23 in all. Q stands last in the table,
  // so it also comes last on the screen.
  std::string table = "MAINMENUTABLE\n";
  for (char key = 'A'; key <= 'V'; ++key) {
    if (key != 'Q') table += std::string("1 ") + key + " 0 A N N 903 Entry " + key + "\n";
  }
  table += "1 W 0 A N N 903 Descriptions longer than thirty-four characters are cut\n";
  table += "1 Q 0 A N N 904 Leave\nENDMAINMENUTABLE\n";
  session_.control = ParseControlFile(
      table + "ACCESSTABLE\n10 Caller 0 0 0 60\nENDACCESSTABLE\n" +
      "CONFERENCETABLE\n1 Main 0 0 0 WEL 0 BUL 0\nENDCONFERENCETABLE\n");
  session_.access = session_.control.ApplicableAccess(10);
  registry_.Command(903, [](Session&) {});
  registry_.Command(904, [](Session& s) { s.logoff_requested = true; });
  SetGraphics(1);
  line_.AddInput("Q\r");
  MenuLoop(session_);
  const std::string out = Out();
  EXPECT_EQ(out.find("<More>"), std::string::npos) << out;
  EXPECT_TRUE(session_.logoff_requested);
  // 23 keys: 12 rows, down the left column and then the right.
  const std::string gap(28, ' ');
  EXPECT_NE(out.find("\r\n [A] Entry A" + gap + " [M] Entry M\r\n"), std::string::npos);
  // The left column takes 40 characters, then come a blank, the key and another blank (5) and at
  // most 34 of the description: 79 in all.
  EXPECT_NE(out.find("\r\n [J] Entry J" + gap + " [W] Descriptions longer than thirty-fo\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("\r\n [K] Entry K" + gap + " [Q] Leave\r\n [L] Entry L\r\n\r\n"),
            std::string::npos);
  // With at most 79 characters a line does not reach the last column of an 80-column terminal,
  // where some terminals would wrap and use up an extra row.
  for (size_t pos = 0, end; (end = out.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
    EXPECT_LE(end - pos, 79u) << out.substr(pos, end - pos);
  }

  // On a taller page (the caller's terminal told its rows) it fits one key a line.
  line_.AddInput("Q\r");
  session_.logoff_requested = false;
  session_.io().SetPageLength(40);
  // Restarts the line count, so output from the first run does not count against the new page.
  session_.io().SetPageLine(1);
  MenuLoop(session_);
  const std::string tall = Out();
  EXPECT_NE(tall.find("\r\n [A] Entry A\r\n [B] Entry B\r\n"), std::string::npos) << tall;
  EXPECT_EQ(tall.find("<More>"), std::string::npos) << tall;

  // The frame moves its last commands to the right column rather than run 23
  // rows down the left: 17 rows between the rules, the prompt's lines under.
  session_.io().SetPageLength(23);
  session_.io().SetPageLine(1);
  SetGraphics(2);
  ShowGeneratedMenu(session_);
  const std::string framed = Plain(Out());
  EXPECT_EQ(framed.find("<More>"), std::string::npos) << framed;
  // Seventeen rows and the two rules give 19 lines, which leaves four of the 23 for the prompt.
  EXPECT_EQ(std::count(framed.begin(), framed.end(), '\n'), 2 + 17) << framed;
  // All 23 commands belong on the left by number. The first 17, A to P and R, stay there; S to W
  // and Q move over, so A is paired with S and the sixth row, F, with Q.
  EXPECT_NE(framed.find("[A] Entry A" + std::string(27, ' ') + "[S] Entry S"), std::string::npos)
      << framed;
  EXPECT_NE(framed.find("[F] Entry F" + std::string(27, ' ') + "[Q] Leave"), std::string::npos)
      << framed;
  // R is the seventeenth row and has no partner: 15 columns are used up to its end, and 62 blanks
  // reach the right edge in column 77.
  EXPECT_NE(framed.find("[R] Entry R" + std::string(62, ' ')), std::string::npos) << framed;
}

// Fast keys answer the menu prompt with one key; the prompt bell rings while
// the board waits there.
TEST_F(MenuTest, FastKeysAndThePromptBellAtTheMenuPrompt) {
  session_.control = ParseControlFile(
      "MAINMENUTABLE\n"
      "1 N 0 A N N 903 Shows nothing\n"
      "1 S 0 A N N 905 Says something\n"
      "1 Q 0 A N N 904 Leave\n"
      "ENDMAINMENUTABLE\n"
      "ACCESSTABLE\n10 Caller 0 0 0 60\nENDACCESSTABLE\n"
      "CONFERENCETABLE\n1 Main 0 0 0 WEL 0 BUL 0\nENDCONFERENCETABLE\n");
  session_.access = session_.control.ApplicableAccess(10);
  int ran = 0;
  registry_.Command(903, [&](Session&) { ++ran; });
  registry_.Command(905, [](Session& s) { s.io().SendLine("Something"); });
  registry_.Command(904, [](Session& s) { s.logoff_requested = true; });
  struct Case {
    const char* name;
    uint16_t flags;
    const char* keys;
    int ran;       // how often N ran
    int bells;     // BELs sent
  } const kCases[] = {
      // Line input: "NQ" is one answer, its first key N; Q then leaves.
      {"line input", 0, "NQ\rQ\r", 1, 0},
      {"fast keys: each key answers", msgbase::kUserFastKeys, "NNQ", 2, 0},
      // Enter alone and a cursor key (ESC [ A) choose nothing; a key of no
      // entry is answered as a typed one.
      {"fast keys: enter and cursor keys", msgbase::kUserFastKeys, "\r\x1b[ASxNQ", 1, 0},
      {"prompt bell", msgbase::kUserPromptBell, "N\rQ\r", 1, 2},
      {"both", msgbase::kUserFastKeys | msgbase::kUserPromptBell, "NQ", 1, 2},
      // Answers typed ahead are taken without waiting: no bell for them.
      {"typed ahead", msgbase::kUserPromptBell, "N;N;Q\r", 2, 1},
      // Blanks before the key are not the key.
      {"blanks before the key", 0, "  N\rQ\r", 1, 0},
      {"fast keys: a blank chooses nothing", msgbase::kUserFastKeys, " NQ", 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ran = 0;
    session_.logoff_requested = false;
    // Expert mode keeps the menus and their pauses out of the run, so the keys and bells counted
    // here belong to the prompt alone.
    session_.user.flags = msgbase::kUserValidated | msgbase::kUserExpert | c.flags;
    line_.AddInput(c.keys);
    MenuLoop(session_);
    const std::string out = Out();
    EXPECT_TRUE(session_.logoff_requested) << out;
    // A key lost, or taken twice, shows up in this count even when the loop still ends properly.
    EXPECT_EQ(ran, c.ran) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), c.bells) << out;
    EXPECT_FALSE(line_.CharWaiting()) << out;
    if ((c.flags & msgbase::kUserFastKeys) != 0) {
      // The key is echoed and the line ends, as a typed answer's would.
      const std::string echo = std::string(" -> ") + (c.bells > 0 ? "\a" : "") + "N\r\n";
      // When the bell is on, it rings after the prompt text and before the echoed key, so it sits
      // between the two.
      EXPECT_NE(out.find(echo), std::string::npos) << out;
    }
    if (std::string_view(c.keys).find('x') != std::string_view::npos) {
      EXPECT_NE(out.find(" -> x\r\nYou do not have access for that command!"),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(out.find("You do not have access"), std::string::npos) << out;
    }
  }
  // Logged on at the console, the sysop's own terminal rings.
  IoSettings local;
  // A local session reads its keys from the console, so the Q is queued there and not on the
  // scripted line.
  local.local = true;
  session_.set_io(std::make_unique<SessionIo>(platform_, local, &session_));
  console_.SetPresent(true);
  console_.AddKeys("Q\r");
  session_.logoff_requested = false;
  session_.user.flags = msgbase::kUserValidated | msgbase::kUserExpert | msgbase::kUserPromptBell;
  MenuLoop(session_);
  EXPECT_TRUE(session_.logoff_requested);
  // One wait at the prompt rings once, on the console's screen; the line must stay silent.
  EXPECT_EQ(session_.io().screen().bell_count(), 1u);
  EXPECT_EQ(Out(), "");
}

TEST_F(MenuTest, UnservedNumberAnswersAPlainLineAndIsLogged) {
  session_.caller_log = std::move(CallerLog::Open(fs_, 1, nullptr).value());
  DispatchCommand(session_, 250);
  EXPECT_EQ(Out(), std::string(kCommandNotAvailableText) + "\r\n");
  EXPECT_NE(fs_.ReadFile("CALLERS1.KT3")->find("   command 250 is not available\r\n"),
            std::string::npos);
  // Unlike DispatchCommand, this form reports an unserved number through its result and prints
  // nothing.
  EXPECT_FALSE(DispatchIfServed(session_, 250));
  EXPECT_EQ(Out(), "");  // the logon sequence passes unserved steps over quietly
}

// Fixes the order: the event, then the entry's own before step, then the command, with the number
// already in the session's activity when the event fires.
TEST_F(MenuTest, RangesPreconditionsAndTheBeforeSteps) {
  std::vector<std::string> trace;
  registry_.On(Event::kBeforeCommand,
               [&](Session& s) { trace.push_back("event " + std::to_string(s.activity)); });
  registry_.Commands({300, 309},
                     [&](Session&, int n) { trace.push_back("run " + std::to_string(n)); },
                     {.before = [&](Session&) { trace.push_back("before"); },
                      .allowed = [&](Session& s) { return s.user.access_level >= 10; }});
  // A later single number inside the range wins for that number only.
  registry_.Command(305, [&](Session&) { trace.push_back("own 305"); });
  // 303 falls to the range entry and runs its before step. 305 goes to the later entry, which has
  // no before step or precondition of its own and does not inherit the range's.
  DispatchCommand(session_, 303);
  DispatchCommand(session_, 305);
  session_.user.access_level = 5;
  // Level 5 fails the range's test for 10, and the trace shows not even the event for 304, so the
  // precondition is asked first.
  DispatchCommand(session_, 304);  // refused by the precondition: nothing runs
  EXPECT_EQ(trace,
            (std::vector<std::string>{"event 303", "before", "run 303", "event 305", "own 305"}));
  EXPECT_EQ(Out(), "");
}

// A service is found by the interface type it was provided under, and null means none. The session
// sees one that is provided after it was constructed.
TEST_F(MenuTest, ServicesAreFoundByInterface) {
  struct Greeter {
    // Provide is handed a Hello under its base type, and deleting an object through a base pointer
    // requires a virtual destructor.
    virtual ~Greeter() = default;
    virtual std::string Greet() = 0;
  };
  struct Hello : Greeter {
    std::string Greet() override { return "hello"; }
  };
  EXPECT_EQ(session_.Service<Greeter>(), nullptr);
  registry_.Provide<Greeter>(std::make_unique<Hello>());
  ASSERT_NE(session_.Service<Greeter>(), nullptr);
  EXPECT_EQ(session_.Service<Greeter>()->Greet(), "hello");
}

// The node number picks the file name, KITETIM3.DAT for node 3, while the user number comes from
// the argument. The time fields all differ, so two of them swapped in the file would be noticed.
TEST_F(MenuTest, ResumeFileForADoorExit) {
  session_.node = 3;
  session_.port = 2;
  session_.port_speed = 38400;
  session_.local = false;
  clock_.Set(
      {.year = 2026, .month = 1, .day = 1, .hour = 21, .minute = 5, .second = 7, .hundredths = 42});
  ASSERT_TRUE(WriteResumeFile(session_, 17).ok());
  const std::string raw = *fs_.ReadFile("KITETIM3.DAT");
  // Has to stop the test on a mismatch, since the copy below would run past the fixed-size buffer
  // if the file were longer.
  ASSERT_EQ(raw.size(), msgbase::kResumeFileSize);
  std::array<uint8_t, msgbase::kResumeFileSize> buf;
  std::copy(raw.begin(), raw.end(), buf.begin());
  EXPECT_EQ(msgbase::DecodeResumeFile(buf), (msgbase::ResumeFile{.user_number = 17,
                                                                 .hour = 21,
                                                                 .minute = 5,
                                                                 .second = 7,
                                                                 .hundredths = 42,
                                                                 .port = 2,
                                                                 .port_speed = 38400,
                                                                 .local = false}));
}

}  // namespace
}  // namespace kite::host
