/*
 * Runs whole calls and batch jobs through RunKite3 in memory: a test writes a control file, adds a
 * user where it needs one, scripts the keys of the caller or the console, and then checks the exit
 * code, the output and the files left behind. The fixture owns the fakes and installs a minimal
 * logon handler, so a test changes only the part it is about. Files, keys and handlers must be in
 * place before the run, which plays the script to its end and then returns. The fakes keep their
 * state between runs within one test, and some tests use that to check a second start.
 */
#include "host/core/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/menu.h"
#include "msgbase/records/resume_file.h"
#include "msgbase/util/strings.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/mem_file_system.h"
#include "platform/fake/scripted_line.h"

namespace kite::host {
namespace {

using platform::MemFileSystem;

// A menu row starts with its menu, its key and the level needed; the number before the title is
// the command, so 502 leads to menu 2 and 501 back to menu 1. Only R has both ratio columns set to
// Y. The row for level 10 asks for 50% in both ratios and grants 60 minutes a day. Tests match
// prompts such as "Main menu [55] A,F,R,P,G" literally, so a changed key, level or time limit
// breaks them.
constexpr char kControl[] =
    "BBSNAME 'Test Board'\r\n"
    "SYSOPNAME 'Sys Op'\r\n"
    "MENUS Main Files\r\n"
    "MAINMENUTABLE\r\n"
    "1 A 0 A N N 16 Show access\r\n"
    "1 F 0 A N N 502 File menu\r\n"
    "1 X 200 A N N 18 Memory\r\n"
    "1 R 0 A Y Y 19 Both ratios\r\n"
    "1 P 0 AP N N 19 Version with a pause\r\n"
    "1 G 0 A N N 1 Goodbye\r\n"
    "2 Q 0 A N N 501 Back\r\n"
    "2 G 0 A N N 1 Goodbye\r\n"
    "ENDMAINMENUTABLE\r\n"
    "AREATABLE\r\n"
    "1 GENERAL General c:\\msg\\gen E N N 0 0\r\n"
    "2 TECH Tech_Talk c:\\msg\\tech E N N 0 0\r\n"
    "ENDAREATABLE\r\n"
    "CONFERENCETABLE\r\n"
    "1 Main 2 0 0 WELCOME 1 BULL 0\r\n"
    "ENDCONFERENCETABLE\r\n"
    "ACCESSTABLE\r\n"
    "10 Caller 50 50 1 60\r\n"
    "ENDACCESSTABLE\r\n";

// Each test gets a fresh instance, so files, keys and counters never pass from one test to
// another, only between the runs inside one test.
class Kite3Test : public ::testing::Test {
 protected:
  // The console starts as not present, so text of batch runs goes to options_.print and ends up in
  // printed_. A test that types on this console must call SetPresent(true) before the run.
  Kite3Test() : waiter_(&clock_), console_(false) {
    platform_.fs = &fs_;
    platform_.clock = &clock_;
    platform_.waiter = &waiter_;
    platform_.console = &console_;
    platform_.line = &line_;
    // print_error stays empty here, so refusals of the command line land in printed_ too unless a
    // test sets its own sink.
    options_.print = [this](std::string_view t) { printed_ += t; };
    options_.register_subsystems = [this](HostRegistry& r) {
      // Command 1 only raises a flag, and the call ends after the handler has returned. A test
      // that registers 1 again replaces this handler and has to set the flag itself, or the G key
      // no longer logs off.
      r.commands.Register(1, [](Session& s) { s.logoff_requested = true; });
      // Logs on user record 1 without asking anything. The read is dereferenced unchecked, so a
      // test that gets as far as the logon must call AddUser first. The user has to be set before
      // StartUserSession, which picks the access row for that user.
      r.Logon([this](Session& s) {
        s.user = *s.users->Read(1);
        s.user_number = 1;
        StartUserSession(s);
        logons_++;
        return true;
      });
      // One handler takes the whole range 601 to 700 and records the number it was called with,
      // which shows what the dispatcher passed through.
      r.Commands({601, 700}, [this](Session&, int n) { services_.push_back(n); });
    };
  }

  // A failed ASSERT leaves only this helper; the test that called it goes on.
  void WriteBoard(const std::string& ctl_name, const std::string& text) {
    ASSERT_TRUE(fs_.WriteFile(ctl_name, text).ok());
    ASSERT_TRUE(fs_.WriteFile("WELCOME1", "Hello there\r\n").ok());
  }
  // The record must become number 1, because the fixture's logon handler reads that one; the check
  // at the end therefore allows one call per test, on an empty user file.
  void AddUser(uint16_t posts, uint16_t logons, uint16_t uploads, uint16_t downloads) {
    auto users = UserFile::Open(fs_, "Users.kt3");
    UserRecord u;
    u.name = "Jo Caller";
    u.access_level = 10;
    u.flags = msgbase::kUserValidated;
    u.posts = posts;
    u.logons = logons;
    u.uploads = uploads;
    u.downloads = downloads;
    // With the 60 minutes of level 10 this leaves 60 - 5 = 55, the number in the menu prompts.
    u.minutes_today = 5;
    ASSERT_EQ(*(*users)->Append(u), 1u);
  }
  // The key for the welcome screen's "Press any key", typed once the screen
  // is out (a key typed during a screen is read by the screen's stop check).
  void WelcomeKey() {
    line_.AddIdle(1000);
    line_.AddInput("x");
  }
  int Run(std::vector<std::string> args) { return RunKite3(platform_, std::move(args), options_); }
  // Opens the node file again, so it shows what the run stored and not what a session held in
  // memory. Both results are dereferenced unchecked, so the file and the record must exist.
  NodeRecord Node(int n) { return *(*NodeFile::Open(fs_))->Read(n); }

  MemFileSystem fs_;
  // Must stay above waiter_: members are built in the order of declaration, and the waiter is
  // given the clock's address.
  platform::FakeClock clock_;
  platform::FakeInputWaiter waiter_;
  platform::FakeConsole console_;
  platform::ScriptedLine line_;
  platform::Platform platform_;
  RunOptions options_;
  std::string printed_;
  int logons_ = 0;
  std::vector<int> services_;
};

TEST_F(Kite3Test, HelpTextIsExact) {
  WriteBoard("Kite-1.CTL", kControl);
  bool catalog_opened = false;
  // This replaces the fixture's handlers, logon included. The help run needs no logon, yet it
  // still gets as far as the event for opened files.
  options_.register_subsystems = [&](HostRegistry& r) {
    r.On(Event::kFilesOpened, [&](Session&) { catalog_opened = true; });
  };
  EXPECT_EQ(Run({"1", "/help"}), 0);
  EXPECT_TRUE(catalog_opened);
  std::string want;
  const auto& lines = HelpLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    want += lines[i] + "\r\n";
    // The index counts from 0, so with a value of 19 the pause follows lines[19], the twentieth
    // line. The /GET line checked below is lines[18], two lines of text before the pause ends the
    // page.
    if (i == kHelpPauseAfter) want += "--- Any key --- \r\n";
  }
  EXPECT_EQ(printed_, want);
  EXPECT_EQ(lines[kHelpPauseAfter - 1],
            "Kite-3 <node> /GET <filename> FROM <node-address> [C/D/H] (file-request)");
  EXPECT_EQ(line_.init_count(), 0);  // switches never touch the line
}

TEST_F(Kite3Test, MissingControlFileEndsWithAnError) {
  WriteBoard("Kite-1.CTL", kControl);
  // Only node 1 has a control file, so node 2 fails even though a board exists.
  EXPECT_EQ(Run({"2", "/l"}), 1);
  EXPECT_EQ(printed_,
            "\a\a\a\a\nWarning: Kite-3 control file (kite-2.ctl) is missing.\nTerminating "
            "program.\n");
  // The control file is checked before the node file is created, so a mistyped node number leaves
  // no new file behind.
  EXPECT_FALSE(fs_.Exists("NODES.KT3"));
}

TEST_F(Kite3Test, LocalRunReadsItsNodesControlFileAndReportsItsFaults) {
  // 256 is one above the allowed range. The fault is not fatal: the value becomes 255, a line goes
  // to the callers file and the run carries on.
  WriteBoard("Kite-2.CTL", std::string(kControl) + "KILLMSGACCESS 256\r\n");
  AddUser(1, 1, 1, 1);
  console_.SetPresent(true);
  // Console keys are all waiting at once: the first is read by the welcome
  // screen's stop check, the second by its "Press any key".
  console_.AddKeys("xx");
  console_.AddKeys("G\r");  // logoff
  EXPECT_EQ(Run({"2", "/l"}), 0);
  EXPECT_EQ(logons_, 1);
  EXPECT_EQ(line_.init_count(), 0);
  // The file name carries the node number, here 2, as does ANALIZE2.KT3 below.
  const std::string log = *fs_.ReadFile("CALLERS2.KT3");
  EXPECT_NE(log.find("Callers file created\r\n"), std::string::npos);
  EXPECT_NE(log.find("KILLMSGACCESS 256 is not 0..255; taken as 255"), std::string::npos);
  EXPECT_NE(log.find("   displayed welcome file\r\n"), std::string::npos);
  EXPECT_EQ(log.find("   call ended"), std::string::npos);  // logged off, not timed out
  // Nothing left over means that the welcome screen took exactly the two x keys and the menu took
  // G and Enter.
  EXPECT_EQ(console_.keys_left(), 0u);
  EXPECT_TRUE(fs_.Exists("ANALIZE2.KT3"));
}

TEST_F(Kite3Test, RemoteCallThroughTheMenuLoop) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  WelcomeKey();
  line_.AddInput("A\r");  // access report
  line_.AddInput("k");    // it stays until a key, before the menu comes again
  line_.AddInput("X\r");  // level 200 needed: refused
  line_.AddInput("\r");   // empty: ignored without a message
  line_.AddInput("F\r");  // menu 2
  line_.AddInput("Q\r");  // back to 1
  line_.AddInput("P\r");  // pause entry: version screen, then a key
  line_.AddInput("k");
  line_.AddInput("G\r");
  clock_.AdvanceMinutes(0);
  // The parameters are node, connect speed and port; a second parameter that is no local switch
  // makes this a remote call.
  EXPECT_EQ(Run({"1", "2400", "1"}), 0);
  const std::string out = line_.output();
  EXPECT_EQ(line_.speed_code(), platform::SpeedCode(2400));
  EXPECT_NE(out.find("Hello there"), std::string::npos);
  EXPECT_NE(out.find("Sub-Board [Main] - Message area [General]"), std::string::npos);
  // X is missing from the keys because it needs level 200 and the caller has 10. The 55 is the
  // daily 60 minutes less the 5 already used.
  EXPECT_NE(out.find("Main menu [55] A,F,R,P,G -> "), std::string::npos);
  EXPECT_NE(out.find("             Access level: 10"), std::string::npos);
  const size_t report = out.find("       Access Description: Caller");
  EXPECT_NE(report, std::string::npos);
  // The search for the pause starts at the report, so an earlier pause cannot satisfy it. It has
  // to come before the refusal of X, which proves that the report stayed on screen until the key
  // k.
  EXPECT_LT(out.find("Press any Key..", report), out.find("You do not have access"));
  EXPECT_NE(out.find("You do not have access for that command!"), std::string::npos);
  EXPECT_NE(out.find("Files menu [55] Q,G -> "), std::string::npos);
  EXPECT_NE(out.find("Kite-3 bbs Version 2.4"), std::string::npos);
  EXPECT_NE(out.find("Press any Key.."), std::string::npos);
  // The generated plain menu lists the keys the level admits.
  EXPECT_NE(out.find("Show access"), std::string::npos);
  EXPECT_EQ(out.find("Memory"), std::string::npos);

  // Exit: user and statistics written back, the node freed, the line hung up.
  auto users = UserFile::Open(fs_, "Users.kt3");
  const UserRecord u = *(*users)->Read(1);
  // Dates are stored as month, day and two-digit year; the fake clock starts on 1 January 2026.
  EXPECT_EQ(u.last_call_date, "010126");
  EXPECT_FALSE(Node(1).in_use);
  // DTR goes down and then up again, once: that pair is one hang-up.
  EXPECT_EQ(line_.dtr_changes(), (std::vector<bool>{false, true}));
  bool created = false;
  auto an = AnalyzerFile::Open(fs_, 1, &created);
  // The flag stays false because the run has already created the file; true would mean that this
  // very call had made a new, empty one.
  EXPECT_FALSE(created);
  EXPECT_TRUE((*an)->LoadToday("010126").ok());
}

TEST_F(Kite3Test, BothRatioRefusalsThenTheAccessMessage) {
  WriteBoard("Kite-1.CTL", kControl);
  // Posts are measured against logons: 1 / 4 = 25%. The upload figure fits uploads as a share of
  // all transfers, 1 / (1 + 3) = 25%; 1 / 3 would give 33%.
  AddUser(1, 4, 1, 3);  // post ratio 25, upload ratio 25; both need 50
  WelcomeKey();
  // G follows directly, with no key in between, since a refusal does not wait for one.
  line_.AddInput("R\rG\r");
  EXPECT_EQ(Run({"1", "9600", "1"}), 0);
  const std::string out = line_.output();
  const size_t post = out.find(
      "You must have an post ratio of 50%. Your current \r\n"
      "post ratio is 25%. Please post more messages. The");
  const size_t upload = out.find(
      "You must have an upload ratio of 50%. Your current \r\n"
      "upload ratio is 25%. Please upload more files. The");
  const size_t refused = out.find("You do not have access for that command!");
  ASSERT_NE(post, std::string::npos);
  ASSERT_NE(upload, std::string::npos);
  ASSERT_NE(refused, std::string::npos);
  // Both refusals appear, so a failed post ratio does not cut the upload test short; the general
  // access message comes last.
  EXPECT_LT(post, upload);
  EXPECT_LT(upload, refused);
  EXPECT_EQ(out.find("Kite-3 bbs Version"), std::string::npos);
}

TEST_F(Kite3Test, CarrierLossStillRunsTheExitProceduresOnce) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  WelcomeKey();
  line_.AddInput("A\r");
  // The script ends while the access report still waits for its key, so the carrier goes away in
  // the middle of a command.
  line_.DropCarrierAtEnd();
  EXPECT_EQ(Run({"1", "2400", "1"}), 0);
  EXPECT_FALSE(Node(1).in_use);
  EXPECT_TRUE(line_.dtr_changes().empty());  // no hang-up without carrier
  const std::string log = *fs_.ReadFile("CALLERS1.KT3");
  const size_t ended = log.find("   call ended: ");
  EXPECT_NE(ended, std::string::npos);
  // The first and the last match are the same place, so the line was written once and the exit
  // procedures did not run twice.
  EXPECT_EQ(ended, log.rfind("   call ended: "));
}

TEST_F(Kite3Test, FatalErrorInsideTheExitProceduresDoesNotRunThemAgain) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  // The init-capture copies the fixture's function before the assignment replaces it, so inner
  // keeps the default handlers. They must run first, because a later registration of the same
  // command takes over. The other captures are references to locals, which is fine only while the
  // run happens inside this test.
  options_.register_subsystems = [&, inner = options_.register_subsystems](HostRegistry& r) {
    inner(r);
    r.commands.Register(1, [&](Session& s) {
      s.logoff_requested = true;
      // The fault starts while the logoff command runs, so the first file access to hit it belongs
      // to the exit procedures and not to the call itself.
      fs_.FailAfter(1, MemFileSystem::Fault::kIo, MemFileSystem::Mode::kAlways);
    });
  };
  WelcomeKey();
  line_.AddInput("G\r");
  // The exit code is the number of the error, and the same 5 appears in the printed report.
  EXPECT_EQ(Run({"1", "2400", "1"}), 5);  // EIO
  fs_.ClearFault();
  EXPECT_EQ(line_.dtr_changes(), (std::vector<bool>{false, true}));  // hung up once
  const size_t report = printed_.find("Run-time error 5: ");
  EXPECT_NE(report, std::string::npos) << printed_;
  EXPECT_EQ(report, printed_.rfind("Run-time error"));  // reported once
}

TEST_F(Kite3Test, LockBaudProgramsThePortButNotTheConnectSpeed) {
  WriteBoard("Kite-1.CTL", std::string(kControl) + "LOCKBAUD 9600\r\n");
  AddUser(10, 4, 3, 1);
  long connect = 0;
  options_.register_subsystems = [&, inner = options_.register_subsystems](HostRegistry& r) {
    inner(r);
    r.commands.Register(1, [&](Session& s) {
      // The session keeps the caller's 2400 from the command line, while LOCKBAUD changes only the
      // speed that the port is set to.
      connect = s.connect_speed;
      s.logoff_requested = true;
    });
  };
  WelcomeKey();
  line_.AddInput("G\r");
  EXPECT_EQ(Run({"1", "2400", "1"}), 0);
  EXPECT_EQ(line_.speed_code(), platform::SpeedCode(9600));
  EXPECT_EQ(connect, 2400);
}

TEST_F(Kite3Test, ResumedSessionTakesPortAndUserFromTheResumeFile) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  // Port and speed differ from the command line on purpose: 3 and 9600 against 255 and 2400, so
  // the checks can tell which source was used.
  msgbase::ResumeFile r{
      .user_number = 1, .hour = 11, .minute = 30, .port = 3, .port_speed = 9600, .local = false};
  std::array<uint8_t, msgbase::kResumeFileSize> buf{};
  msgbase::EncodeResumeFile(r, buf);
  ASSERT_TRUE(fs_.WriteFile("KITETIM1.DAT", std::string(buf.begin(), buf.end())).ok());
  int opened_port = 0;
  int minutes_online = -1;
  // The hook notes the port and then refuses, which gives the port number without a working line.
  options_.open_line = [&](int port) -> Result<std::unique_ptr<platform::SerialLine>> {
    opened_port = port;
    return Status::NotSupported("use the platform's");
  };
  options_.register_subsystems = [&, inner = options_.register_subsystems](HostRegistry& r) {
    inner(r);
    r.commands.Register(1, [&](Session& s) {
      minutes_online = s.MinutesOnline();
      s.logoff_requested = true;
    });
  };
  // The line cannot be opened: the process ends with an error.
  EXPECT_EQ(Run({"1", "2400", "255"}), 1);
  EXPECT_EQ(opened_port, 3);

  // With no hook set, the run falls back to the platform's line, which is line_.
  options_.open_line = nullptr;
  line_.AddInput("G\r");  // resumed: no welcome screen
  EXPECT_EQ(Run({"1", "2400", "255"}), 0);
  EXPECT_EQ(line_.speed_code(), platform::SpeedCode(9600));
  EXPECT_EQ(minutes_online, 30);  // the clock says 12:00, the door left at 11:30
  // Used once: a second start with port 255 has no ticket to log anyone on.
  EXPECT_FALSE(fs_.Exists("KITETIM1.DAT"));
  EXPECT_NE(Run({"1", "2400", "255"}), 0);
}

TEST_F(Kite3Test, DispatchRangesAndActivityMarks) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  std::vector<int> seen_activity;
  int menu_after_600 = 0;
  options_.register_subsystems = [&, inner = options_.register_subsystems](HostRegistry& r) {
    inner(r);
    r.commands.Register(26,
                        [&](Session& s) { seen_activity.push_back((*s.nodes->Read(1)).activity); });
    r.commands.Register(1, [&](Session& s) {
      // Menu switches subtract 500, so 600 selects menu 100, the upper end of the range, and 601
      // already belongs to the next one. 0 and 250 have no handler here and must pass without
      // effect.
      DispatchCommand(s, 600);
      menu_after_600 = s.menu;
      DispatchCommand(s, 601);
      DispatchCommand(s, 0);
      DispatchCommand(s, 250);
      // The handler for 26 reads the node record while it runs, so the activity number has to be
      // stored before the command is called.
      DispatchCommand(s, 26);
      // The control file defines menus 1 and 2 only, so the session is put back from menu 100
      // before the handler returns.
      s.menu = 1;
      s.logoff_requested = true;
    });
  };
  WelcomeKey();
  line_.AddInput("G\r");
  EXPECT_EQ(Run({"1", "2400", "1"}), 0);
  EXPECT_EQ(menu_after_600, 100);
  EXPECT_EQ(services_, (std::vector<int>{601}));
  EXPECT_EQ(seen_activity, (std::vector<int>{26}));
}

TEST_F(Kite3Test, TimeWarningsAndTheEndOfTime) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  // 60 minutes a day, 5 used: 55 left at logon; two minutes left after 53.
  options_.register_subsystems = [&, inner = options_.register_subsystems](HostRegistry& r) {
    inner(r);
    // Commands 19 and 16 are replaced by jumps of the clock: 55 - 53 leaves 2 minutes and brings
    // the warning, and the next 2 bring it to 0.
    r.commands.Register(19, [&](Session&) { clock_.AdvanceMinutes(53); });
    r.commands.Register(16, [&](Session&) { clock_.AdvanceMinutes(2); });
  };
  WelcomeKey();
  line_.AddInput("R\r");  // ratios pass (posts 10 / logons 4), runs 19
  line_.AddInput("A\r");  // runs 16: time is up
  // The script holds no G, so it is the time limit that ends this call, with the normal exit code
  // and a freed node.
  EXPECT_EQ(Run({"1", "2400", "1"}), 0);
  const std::string out = line_.output();
  EXPECT_NE(out.find("\a\aWarning! Automatic logoff in 2 minutes!"), std::string::npos);
  EXPECT_NE(out.find("Your time limit is exceeded!"), std::string::npos);
  EXPECT_FALSE(Node(1).in_use);
}

TEST_F(Kite3Test, BatchSwitchesAnnounceRunTheirJobAndEnd) {
  WriteBoard("Kite-1.CTL", kControl);
  // A job without an announcement has an empty string; for /m the text comes from the handler
  // itself, which shows that session output reaches print in a batch run.
  struct Case {
    std::vector<std::string> args;
    const char* announce;
  };
  const Case kCases[] = {
      {{"1", "/scan", "AREA", "3"}, "Scanning message area.\r\n"},
      {{"1", "/DUMP", "AREA", "3"}, "Displaying messages.\r\n"},
      {{"1", "/LIST", "ECHO.LST"}, "Creating echo list file: ECHO.LST\r\n"},
      {{"1", "/CALCTOP"}, "Calculating top users\r\n"},
      {{"1", "/FILECHECK", "C:\\UP"}, "Checking files...\r\n"},
      {{"1", "/POLL", "2:250/1"}, ""},
      {{"1", "/m"}, "adjusted\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    printed_.clear();
    std::vector<std::string> ran;
    // Set again on each pass because the handlers refer to ran, which lives for one pass only.
    options_.register_subsystems = [&](HostRegistry& r) {
      // Registered in capitals but called as "/m", so the match ignores case.
      r.BatchSwitch("/M", [](Session& s, const std::vector<std::string>&) {
        s.io().SendLine("adjusted");
        return 0;
      });
      for (const char* sw : {"/SCAN", "/DUMP", "/LIST", "/CALCTOP", "/FILECHECK", "/POLL"}) {
        r.BatchSwitch(sw, [&](Session& s, const std::vector<std::string>& a) {
          EXPECT_TRUE(s.batch && s.local);
          ran = a;
          return 0;
        });
      }
    };
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_EQ(printed_, c.announce);
    if (c.args[1] != "/m") {
      // The job gets the full parameter list, node and switch included, and as typed: "/scan"
      // stays in lower case.
      EXPECT_EQ(ran, c.args);
    }
    EXPECT_EQ(line_.init_count(), 0);
    EXPECT_FALSE(Node(1).in_use);
  }
}

TEST_F(Kite3Test, ASwitchNothingServesExitsOneWithALine) {
  WriteBoard("Kite-1.CTL", kControl);
  std::string errors;
  options_.print_error = [&](std::string_view t) { errors += t; };
  for (const char* sw : {"/LIST", "/m", "/CalcTop"}) {
    SCOPED_TRACE(sw);
    errors.clear();
    printed_.clear();
    // None of these switches is registered by the fixture, so the run refuses them with exit code
    // 1.
    EXPECT_EQ(Run({"1", sw, "ECHO.LST"}), 1);
    EXPECT_EQ(errors, msgbase::UpperCase(sw) + " is not available in this version.\n");
    // The refusal has to come before the announcement, or /LIST would first claim to create a
    // file.
    EXPECT_EQ(printed_.find("Creating echo list file"), std::string::npos);
  }
}

TEST_F(Kite3Test, TheLogonSequenceIsDataSubsystemsExtend) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  std::vector<std::string> trace;
  options_.register_subsystems = [&, inner = options_.register_subsystems](HostRegistry& r) {
    inner(r);
    r.On(Event::kAfterLogon, [&](Session&) { trace.push_back("after logon"); });
    for (int n : {13, 5, 163}) {
      // n is captured by value because the loop variable is gone by the time the handler runs.
      // Taking over 13 also removes the welcome screen, so no key for it is scripted.
      r.Command(n, [&trace, n](Session&) { trace.push_back(std::to_string(n)); });
    }
    // Order 25 places this step after 5 and before 163, as the trace below shows.
    r.AddLogonStep({.order = 25, .run = [&](Session&) { trace.push_back("own step"); }});
    r.On(Event::kBeforePrompt, [&](Session& s) {
      // The logoff is requested before the first prompt, so the trace ends there. The exit event
      // still sees logged_on as true.
      trace.push_back("prompt");
      s.logoff_requested = true;
    });
    r.On(Event::kExit, [&](Session& s) { trace.push_back(s.logged_on ? "exit on" : "exit"); });
  };
  line_.AddInput("G\r");
  EXPECT_EQ(Run({"1", "2400", "1"}), 0);
  // 13 and 5 are the first two steps; unserved ones in between are passed over.
  EXPECT_EQ(trace, (std::vector<std::string>{"after logon", "13", "5", "own step", "163", "prompt",
                                             "exit on"}));
}

TEST_F(Kite3Test, UserMaintenanceSwitch) {
  // The limit is 30 days, and the two dates near it lie on either side: 32 days is deleted and 27
  // days, 5 December, is kept.
  WriteBoard("Kite-1.CTL", std::string(kControl) + "DAYSTODEL 30\r\n");
  {
    auto users = UserFile::Open(fs_, "Users.kt3");
    UserRecord u;
    u.access_level = 255;
    u.name = "Sys Op";
    // Far older than the limit, yet this record at level 255 is kept.
    u.last_call_date = "010190";
    (*users)->Append(u);
    u.access_level = 50;
    u.name = "Gone Away";
    u.last_call_date = "113025";  // 32 days before 1 January 2026
    (*users)->Append(u);
    u.name = "Still Here";
    u.last_call_date = "120525";
    (*users)->Append(u);
  }
  EXPECT_EQ(Run({"1", "/u"}), 0);
  EXPECT_EQ(printed_,
            "Deleting users by DATE.\r\n  Gone Away 113025\r\nPacking User File.\r\n"
            "  Gone Away removed from file.\r\n");
  auto users = UserFile::Open(fs_, "Users.kt3");
  EXPECT_EQ(*(*users)->Count(), 3u);
  // Packing closes the gap: the third record moves up to number 2, so user numbers can change in
  // this run.
  EXPECT_EQ((*users)->Read(2)->name, "Still Here");
}

TEST_F(Kite3Test, SysopFastLogonWritesTheResumeFileAndVxmsAnywhere) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  bool vxms = false, resume = false;
  uint16_t resume_user = 0;
  options_.register_subsystems = [&](HostRegistry& r) {
    // The handler only copies what the start-up has set and returns false, so nobody is logged on;
    // the run still ends with 0.
    r.Logon([&](Session& s) {
      vxms = s.vxms;
      resume = s.resume;
      resume_user = s.resume_user;
      return false;
    });
  };
  clock_.Set({.year = 2026, .month = 3, .day = 4, .hour = 13, .minute = 14, .second = 15});
  EXPECT_EQ(Run({"1", "/S", "/VXMS"}), 0);
  EXPECT_TRUE(vxms);
  EXPECT_TRUE(resume);
  EXPECT_EQ(resume_user, 1);
  const std::string raw = *fs_.ReadFile("KITETIM1.DAT");
  ASSERT_EQ(raw.size(), msgbase::kResumeFileSize);
  std::array<uint8_t, msgbase::kResumeFileSize> buf;
  std::copy(raw.begin(), raw.end(), buf.begin());
  const msgbase::ResumeFile r = msgbase::DecodeResumeFile(buf);
  // The file holds user 1 and the time on the clock. Port and speed are 0 and local is set, since
  // this start uses no line.
  EXPECT_EQ(r, (msgbase::ResumeFile{.user_number = 1,
                                    .hour = 13,
                                    .minute = 14,
                                    .second = 15,
                                    .hundredths = 0,
                                    .port = 0,
                                    .port_speed = 0,
                                    .local = true}));
  // The resume file of the first run is still there, but /L does not ask for a resume, so both
  // flags must be false again.
  EXPECT_EQ(Run({"1", "/L"}), 0);
  EXPECT_FALSE(vxms);
  EXPECT_FALSE(resume);
}

TEST_F(Kite3Test, NodeAboveTheFiftyOneRecordsGetsItsRecord) {
  WriteBoard("Kite-60.CTL", kControl);
  AddUser(10, 4, 3, 1);
  bool in_use = false;
  options_.register_subsystems = [&, inner = options_.register_subsystems](HostRegistry& r) {
    inner(r);
    r.commands.Register(1, [&](Session& s) {
      in_use = s.nodes->Read(60)->in_use;
      s.logoff_requested = true;
    });
    r.commands.Register(13, [](Session&) {});  // console keys come with no pause
  };
  console_.SetPresent(true);
  console_.AddKeys("G\r");
  EXPECT_EQ(Run({"60", "/L"}), 0);
  EXPECT_TRUE(in_use);
  EXPECT_FALSE(Node(60).in_use);
  // Records count from 0, so node 60 needs 61 of them at 417 bytes each.
  EXPECT_EQ(fs_.ReadFile("NODES.KT3")->size(), 61u * 417u);
}

TEST_F(Kite3Test, LocalSessionResumedAfterADoorGetsTheConsole) {
  WriteBoard("Kite-1.CTL", kControl);
  AddUser(10, 4, 3, 1);
  // The local flag in the file decides, not the command line: the parameters are those of a remote
  // resume, yet no line is opened.
  msgbase::ResumeFile r{.user_number = 1, .hour = 11, .minute = 55, .local = true};
  std::array<uint8_t, msgbase::kResumeFileSize> buf{};
  msgbase::EncodeResumeFile(r, buf);
  ASSERT_TRUE(fs_.WriteFile("KITETIM1.DAT", std::string(buf.begin(), buf.end())).ok());
  std::vector<const platform::SerialLine*> asked;
  options_.open_console = [&](const platform::SerialLine* line) {
    asked.push_back(line);
    auto console = std::make_unique<platform::FakeConsole>(true);
    console->AddKeys("G\r");
    return std::unique_ptr<platform::Console>(std::move(console));
  };
  EXPECT_EQ(Run({"1", "2400", "255"}), 0);
  // The console is requested once, and with null, the mark of a local run.
  EXPECT_EQ(asked, (std::vector<const platform::SerialLine*>{nullptr}));
  EXPECT_EQ(line_.init_count(), 0);
  EXPECT_EQ(logons_, 1);

  // Without a console a local session cannot run at all.
  options_.open_console = [](const platform::SerialLine*) {
    return std::unique_ptr<platform::Console>(std::make_unique<platform::FakeConsole>(false));
  };
  // Cleared so that the comparison below sees the text of this second run alone.
  printed_.clear();
  EXPECT_EQ(Run({"1", "/L"}), 1);
  EXPECT_EQ(printed_, "No console to run a local session on. Terminating.\n");
}

}  // namespace
}  // namespace kite::host
