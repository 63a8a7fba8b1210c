/*
 * Carries one process from its parameters to its exit code. RunKite3 builds a Runner, whose Main
 * calls Run and then the exit procedures. Run registers the commands, loads the control file,
 * opens console, line and board files, and hands over to RunBatch or Interactive. All steps share
 * one Session, and its local and batch flags are set early because later steps branch on them.
 * Errors travel as exceptions: SessionEnded is a normal end of a call, FatalIo becomes a reported
 * exit code.
 */
#include "host/core/startup.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/core/menu.h"
#include "msgbase/records/resume_file.h"
#include "msgbase/util/dates.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"
#include "platform/console.h"
#include "platform/screen_buffer.h"

namespace kite::host {

namespace {

using platform::MakeAttr;

constexpr char kVersion[] = "2.4\xE1";
constexpr char kProduct[] = "Kite-3 bbs";

// A missing parameter reads as an empty string, so Run can ask for any position without checking
// the count.
std::string Arg(const std::vector<std::string>& args, size_t i) {
  return i < args.size() ? args[i] : std::string();
}

// Switches that make the run local; all but /L and /S are batch jobs.
constexpr std::array<const char*, 17> kSwitches = {
    "/L",          "/S",         "/M",         "/U",       "/LIST",     "/SCAN",
    "/DUMP",       "/SIZEGRAPH", "/UTILGRAPH", "/SEND",    "/GET",      "/REQLIST",
    "/ATTACHLIST", "/POLL",      "/HELP",      "/CALCTOP", "/FILECHECK"};

// What the spine says as a batch job starts, before the job itself runs.
const std::pair<std::string, std::string> kSwitchAnnouncements[] = {
    {"/LIST", "Creating echo list file: "}, {"/SCAN", "Scanning message area."},
    {"/DUMP", "Displaying messages."},      {"/CALCTOP", "Calculating top users"},
    {"/FILECHECK", "Checking files..."},
};

// Compares the whole word in upper case, so callers fold it first. A speed such as 2400 matches
// nothing, which leaves the run remote.
bool IsSwitch(const std::string& upper) {
  return std::any_of(kSwitches.begin(), kSwitches.end(), [&](const char* s) { return upper == s; });
}

}  // namespace

bool IsLocalSwitch(std::string_view parameter) { return IsSwitch(msgbase::UpperCase(parameter)); }

namespace {

class Runner {
 public:
  Runner(platform::Platform& platform, std::vector<std::string> args, const RunOptions& options)
      : platform_(platform),
        args_(std::move(args)),
        options_(options),
        session_(platform_, registry_) {}

  // Covers exceptions that Main does not catch. After a normal Main this does nothing, because
  // exit_ran_ is already set.
  ~Runner() { RunExitProcedures(); }

  // Run() with the ends of the process: the exit procedures always run, once,
  // before a fatal error is reported.
  int Main();
  // The run-time error report of a fatal end that only the console showed, for
  // showing again once the console is given back; empty otherwise.
  const std::string& fatal_line() const {
    static const std::string kNone;
    return fatal_shown_on_console_ ? fatal_line_ : kNone;
  }

 private:
  // Text for the sysop: the console, and the print sink when no console shows it.
  void Say(std::string_view text) {
    if (session_.has_io()) session_.io().ConsoleLine(text);
    if (!ConsolePresent() && options_.print) {
      options_.print(std::string(text) + "\n");
    }
    if (session_.has_io()) session_.io().ShowConsole();
  }
  int Run();
  int ReportFatal(const msgbase::FatalIo& fatal) {
    const int code = msgbase::ReportFatal(fatal, &fatal_line_);
    // Say prints to the sink itself when no console shows the line.
    fatal_shown_on_console_ = ConsolePresent();
    Say(fatal_line_);
    return code;
  }
  bool ConsolePresent() const { return console_ != nullptr && console_->present(); }
  void OpenConsole(const platform::SerialLine* line) {
    // Without a factory, console_ stays the one the platform supplied. With a factory its result
    // replaces that one, and an empty result means the run has no console.
    if (!options_.open_console) return;
    console_opened_ = true;
    owned_console_ = options_.open_console(line);
    console_ = owned_console_.get();
  }
  void MakeIo(bool local, platform::SerialLine* line);
  void ShowLogo();
  void DrawFrame();
  void Progress(std::string_view text);
  void OpenFiles();
  void ReadResumeFile();
  int RunBatch(const std::string& sw);
  void ShowHelp();
  void Interactive();
  void RunExitProcedures();
  void SessionExit();
  void LineExit();

  platform::Platform& platform_;
  std::vector<std::string> args_;
  // Only a reference: the caller's options have to outlive the runner, which RunKite3 ensures by
  // keeping the runner in an inner block.
  const RunOptions& options_;
  HostRegistry registry_;
  // The line, the console and the platform copy the session's I/O uses outlive
  // the session.
  std::unique_ptr<platform::SerialLine> owned_line_;
  std::unique_ptr<platform::Console> owned_console_;
  platform::Console* console_ = platform_.console;
  bool console_opened_ = false;
  platform::Platform io_platform_;
  Session session_;
  std::string fatal_line_;
  bool fatal_shown_on_console_ = false;
  bool exit_ran_ = false;
  bool fatal_in_exit_ = false;
  msgbase::FatalIo exit_fatal_{};
};

// Run calls this twice: first as local and with default settings, so that the logo and early
// messages have a screen, then again once the control file and the line are known. The second call
// replaces the first SessionIo, so nothing may keep a reference to the old one or its screen.
void Runner::MakeIo(bool local, platform::SerialLine* line) {
  IoSettings settings;
  settings.screen_size = session_.control.config.screen_size;
  settings.color = session_.control.config.color;
  settings.local = local;
  settings.port_speed = session_.port_speed;
  io_platform_ = platform_;
  io_platform_.line = local ? nullptr : line;
  io_platform_.console = console_;
  session_.set_io(std::make_unique<SessionIo>(io_platform_, settings, &session_));
  // Without a console nobody sees a batch job's screen: it goes to the sink.
  if (session_.batch && !ConsolePresent() && options_.print) {
    SessionIo& io = session_.io();
    io.SetConsoleInterpreter([this](uint8_t c) {
      options_.print(std::string_view(reinterpret_cast<const char*>(&c), 1));
      session_.io().screen().WriteChar(c);
    });
    io.SetConsoleInterpretation(true);
  }
}

void Runner::ShowLogo() {
  SessionIo& io = session_.io();
  io.screen().ClearWindow();
  io.ConsoleLine();
  io.ConsoleLine("                              Kite-3 Bulletin Board");
  io.ConsoleLine("                           multi-node, FidoNet-ready");
  io.ConsoleLine();
  io.ConsoleLine("                         - Standby, Loading Kite-3 -");
  io.ShowConsole();
}

void Runner::DrawFrame() {
  SessionIo& io = session_.io();
  platform::ScreenBuffer& screen = io.screen();
  const bool color = session_.config().color;
  const uint8_t shade = color ? MakeAttr(2) : MakeAttr(7);
  const uint8_t white = color ? MakeAttr(15) : MakeAttr(7);
  const std::string name = std::string(" ") + kProduct + " ";
  // The name with its two blanks is 12 characters long, so it starts at (80 - 12) / 2 + 1 = column
  // 35 and ends at column 46.
  const int name_at = (80 - static_cast<int>(name.size())) / 2 + 1;
  for (int x = 1; x <= 80; ++x) {
    // The shading deepens from both edges towards the name. With name_at 35, columns 1 to 12 give
    // 176, 13 to 24 give 177 and 25 to 34 give 178, mirrored on the right. The cap of 2 matters
    // only for columns under the name, where the quotient reaches 3; the name is drawn over them
    // next.
    const int from_edge = x < name_at ? x - 1 : 80 - x;
    const uint8_t block = static_cast<uint8_t>(176 + std::min(2, from_edge * 3 / name_at));
    screen.Put(x, 1, block, shade);
  }
  for (size_t i = 0; i < name.size(); ++i) {
    screen.Put(name_at + static_cast<int>(i), 1, static_cast<uint8_t>(name[i]), white);
  }
  // The window leaves out row 1 and the last row, so clearing and scrolling text does not touch
  // the title bar just drawn.
  screen.SetWindow(1, 2, 80, screen.rows() - 1);
  screen.ClearWindow();
  screen.SetAttr(MakeAttr(7));
  io.ConsoleLine(std::string("Startup of ") + kProduct + " Version " + kVersion + ".");
  io.ConsoleLine("by the Kite-3 developers");
  io.ConsoleWrite(std::string(80, '\xCD'));
  io.ShowConsole();
}

void Runner::Progress(std::string_view text) {
  SessionIo& io = session_.io();
  const bool color = session_.config().color;
  io.screen().SetAttr(MakeAttr(color ? 15 : 7));
  io.ConsoleWrite(" \xFE");
  io.screen().SetAttr(MakeAttr(color ? 10 : 7));
  io.ConsoleLine(text);
  io.screen().SetAttr(MakeAttr(7));
  io.ShowConsole();
}

// Needs the control file and the node number, since the user file's name comes from the
// configuration and the log and analyzer names from the node. A file that cannot be opened ends
// the run. The event comes last so that its handlers find all four files open.
void Runner::OpenFiles() {
  Session& s = session_;
  platform::FileSystem& fs = s.fs();
  Progress(" Reading configuration file");
  Progress(" Opening node file");
  s.nodes = ValueOrFatal(NodeFile::Open(fs));
  Progress(" Opening user file");
  s.users = ValueOrFatal(UserFile::Open(fs, s.config().user_file));
  Progress(" Opening file catalog");
  // Asked before the open, because the answer only chooses between the two progress texts.
  const bool callers_exist = fs.Exists(CallerLog::FileName(s.node));
  Progress(callers_exist ? " Opening callers file" : " Creating callers file");
  s.caller_log = ValueOrFatal(CallerLog::Open(fs, s.node, nullptr));
  const bool analyzer_exists = fs.Exists(AnalyzerFile::FileName(s.node));
  Progress(analyzer_exists ? " Opening call analizer file" : " Creating call analizer file");
  s.analyzer = ValueOrFatal(AnalyzerFile::Open(fs, s.node, nullptr));
  s.RunEvent(Event::kFilesOpened);
}

// Restores a session from what WriteResumeFile stored. The port, the speeds and the local flag
// from the command line are replaced, so Run has to call this before it decides on a console and a
// line. The file has no separate connect speed, so the port speed serves for both.
void Runner::ReadResumeFile() {
  Session& s = session_;
  const std::string name = msgbase::ResumeFileName(s.node);
  auto f = s.fs().Open(name, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!f.ok()) ThrowFatal(f.status());
  std::array<uint8_t, msgbase::kResumeFileSize> buf{};
  size_t got = 0;
  FatalIfError((*f)->ReadAt(0, buf, &got));
  // A short file is refused, since decoding the zero-filled rest of the buffer would yield a
  // made-up user or port.
  if (got < buf.size()) ThrowFatal(Status::Corruption(name, 0));
  const msgbase::ResumeFile r = msgbase::DecodeResumeFile(buf);
  s.resume_user = r.user_number;
  s.resume_time = s.platform().clock->Now();
  s.resume_time.hour = r.hour;
  s.resume_time.minute = r.minute;
  s.resume_time.second = r.second;
  s.resume_time.hundredths = r.hundredths;
  s.port = r.port;
  s.port_speed = r.port_speed;
  s.connect_speed = r.port_speed;
  s.local = r.local;
}

int Runner::Main() {
  int code = 0;
  try {
    code = Run();
  } catch (const SessionEnded&) {
    code = 0;
  } catch (const msgbase::FatalIo& fatal) {
    // The exit procedures clear the screen, so the report has to come after them to stay readable.
    RunExitProcedures();
    return ReportFatal(fatal);
  }
  RunExitProcedures();
  // Reached only when Run itself did not fail fatally; if both fail, the error from Run is the one
  // reported.
  if (fatal_in_exit_) return ReportFatal(exit_fatal_);
  return code;
}

int Runner::Run() {
  Session& s = session_;
  s.SeedRandom(static_cast<uint32_t>(s.platform().clock->MonotonicMs()) ^
               static_cast<uint32_t>(s.platform().clock->Now().second * 100 +
                                     s.platform().clock->Now().hundredths));
  // The core commands go in first: the command table lets a later registration win, so a subsystem
  // can take over a core number.
  RegisterCoreCommands(registry_);
  if (options_.register_subsystems) options_.register_subsystems(registry_);

  // A local console for the logo until the control file is read. A remote
  // run gets its console once the line is known (it may be on stdio).
  const std::string sw = msgbase::UpperCase(Arg(args_, 1));
  // With "1 /SCAN" the run is local and a batch job, with "1 /L" or "1 /S" it is local and
  // interactive. With "1 2400 1" it is neither, and the second parameter is read below as the
  // connect speed.
  s.local = IsSwitch(sw);
  s.batch = s.local && sw != "/L" && sw != "/S";
  if (s.local) OpenConsole(nullptr);
  MakeIo(true, nullptr);
  ShowLogo();

  const long node = TextToNumber(Arg(args_, 0));
  // Numbers outside the range move to the nearer end, so 300 becomes node 255.
  s.node = static_cast<int>(std::clamp<long>(node, 0, 255));
  const std::string ctl = ControlFileName(s.node);
  if (!s.fs().Exists(ctl)) {
    s.io().screen().ClearWindow();
    Say("\a\a\a\a");
    Say("Warning: Kite-3 control file (kite-" + std::to_string(s.node) + ".ctl) is missing.");
    Say("Terminating program.");
    return 1;  // an outer loop must not restart a board that cannot run
  }
  s.control = ValueOrFatal(LoadControlFile(s.fs(), ctl));
  s.RunEvent(Event::kStartup);

  if (sw == "/S") {
    // The sysop's fast logon is staged as a return from a door: user 1, logged on as of now, with
    // a resume file that StartUserSession removes again. Setting resume also skips the logon steps
    // meant for new calls.
    s.resume = true;
    s.resume_user = 1;
    s.resume_time = s.platform().clock->Now();
    FatalIfError(WriteResumeFile(s, 1));
  }
  if (!s.local) {
    s.port = static_cast<int>(std::clamp<long>(TextToNumber(Arg(args_, 2)), 0, 255));
    s.connect_speed = TextToNumber(Arg(args_, 1));
    // A lock_baud of 255 means no fixed speed, so the port runs at the connect speed. Any other
    // value sets the port speed alone, and connect_speed keeps the caller's rate for transfer
    // estimates.
    s.port_speed = s.config().lock_baud != 255 ? s.config().lock_baud : s.connect_speed;
    // Port 255 marks a return from a door. The resume file then supplies the real port and may
    // turn the run local, which is why the checks of s.local below come after this.
    if (s.port == 255) {
      s.resume = true;
      ReadResumeFile();
    }
  }

  // A local session resumed after a door gets its console now.
  if (s.local && !console_opened_) OpenConsole(nullptr);
  platform::SerialLine* line = platform_.line;
  if (!s.local) {
    if (options_.open_line) {
      auto opened = options_.open_line(s.port);
      if (opened.ok()) {
        owned_line_ = std::move(opened.value());
        line = owned_line_.get();
      } else {
        // A failed open also drops the line the platform supplied, so the check below ends the run
        // instead of falling back to it.
        line = nullptr;
      }
    }
    if (line == nullptr) {
      Say(kDriverMissingText);
      return 1;  // a line that cannot be opened must not look like a finished call
    }
    OpenConsole(line);
  }
  MakeIo(s.local, line);
  if (!s.local && !s.io().OpenPort().ok()) {
    Say(kDriverMissingText);
    return 1;
  }

  s.vxms = s.config().vxms || std::any_of(args_.begin(), args_.end(),
                                          [](const std::string& a) { return a == "/VXMS"; });
  DrawFrame();
  OpenFiles();
  // Reported only now because Session::Log drops its text silently until OpenFiles has opened the
  // caller log.
  for (const std::string& w : s.control.warnings) {
    Say("Kite-" + std::to_string(s.node) + ".CTL: " + w);
    s.Log("   control file: " + w);
  }
  s.logged_on = false;
  s.logoff_requested = false;
  SelectConference(s, 1);
  if (!s.control.areas.empty()) SelectArea(s, s.control.areas.front().number);

  // A console session without a console: nobody could ever type. The console
  // is the local session's line, so this ends as a line that cannot be opened.
  if (s.local && !s.batch && options_.open_console && !ConsolePresent()) {
    Say("No console to run a local session on. Terminating.");
    return 1;
  }

  // Nobody could answer a page pause of a batch job without a console.
  if (s.batch && !ConsolePresent()) s.io().SetPagePause(false);
  if (s.batch) return RunBatch(sw);
  Interactive();
  return 0;
}

// Returns the job's own result as the exit code of the process. /HELP is answered before the
// registry is asked, so a subsystem cannot replace it. A switch that nobody registered gives 1,
// with the reason sent to the error sink, or the normal one if there is none, and to the caller
// log.
int Runner::RunBatch(const std::string& sw) {
  Session& s = session_;
  if (sw == "/HELP") {
    ShowHelp();
    return 0;
  }
  const BatchFn* job = registry_.FindBatchSwitch(sw);
  if (job == nullptr) {
    const std::string text = SwitchNotAvailableText(sw) + "\n";
    if (options_.print_error) {
      options_.print_error(text);
    } else if (options_.print) {
      options_.print(text);
    }
    s.Log("   " + SwitchNotAvailableText(sw));
    return 1;
  }
  for (const auto& [name, announce] : kSwitchAnnouncements) {
    // Only /LIST adds a parameter: "1 /LIST ECHO.TXT" announces "Creating echo list file:
    // ECHO.TXT".
    if (sw == name) s.io().SendLine(announce + (sw == "/LIST" ? Arg(args_, 2) : std::string()));
  }
  return (*job)(s, args_);
}

void Runner::ShowHelp() {
  SessionIo& io = session_.io();
  io.SetPagePause(false);  // the help has its own pause
  const auto& lines = HelpLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    io.SendLine(lines[i]);
    if (i == kHelpPauseAfter) {
      io.SendText("--- Any key --- ");
      // Without a console nobody could press it.
      if (ConsolePresent()) io.WaitKey();
      io.SendLine();
    }
  }
}

void Runner::Interactive() {
  Session& s = session_;
  // Loaded before anyone logs on, so that SessionExit has a record to add the call's minutes to;
  // it skips the statistics while today_loaded is false.
  s.today =
      ValueOrFatal(s.analyzer->LoadToday(msgbase::DateMMDDYY(s.platform().clock->Now())));
  s.today_loaded = true;
  try {
    bool on = false;
    if (registry_.logon()) {
      on = registry_.logon()(s);
    } else if (s.local) {
      // Until logon is plugged in: the console user is the sysop's record 1,
      // when it exists. No password is built in anywhere.
      auto count = s.users->Count();
      // The count has to exceed 1 for record number 1 to exist, as record 0 is counted too.
      if (count.ok() && *count > 1) {
        s.user = ValueOrFatal(s.users->Read(1));
        s.user_number = 1;
        StartUserSession(s);
        on = true;
      } else {
        s.io().SendLine("No user record 1 yet: nobody to log on.");
      }
    }
    if (!on) return;
    // Compared without regard to case, and settled before the event so that its handlers and the
    // logon steps can rely on it.
    s.is_sysop = msgbase::UpperCase(s.user.name) == msgbase::UpperCase(s.config().sysop_name);
    s.RunEvent(Event::kAfterLogon);
    for (const LogonStep& step : registry_.logon_steps()) {
      if (step.new_call_only && s.resume) continue;
      if (step.when && !step.when(s)) continue;
      // A step whose command no subsystem serves is passed over: the caller
      // asked for nothing, so there is nothing to refuse.
      if (step.command != 0) {
        DispatchIfServed(s, step.command);
      } else if (step.run) {
        step.run(s);
      }
      // Any step may ask for a logoff, and the rest of the sequence and the menu must then not
      // appear.
      if (s.logoff_requested) return;
    }
    // Still needed after the loop: a kAfterLogon handler may have asked for a logoff while every
    // step was skipped, and skipped steps do not reach the check inside the loop.
    if (s.logoff_requested) return;
    MenuLoop(s);
  } catch (const SessionEnded& ended) {
    // Caught here rather than left to Main because the caller log is still open; the exit
    // procedures close it.
    s.Log(std::string("   call ended: ") + std::string(EndReasonName(ended.reason)));
  }
}

// Ends the session and then the line, each in its own try block, so a failure while saving does
// not leave the port open. The flag is set before the work starts, which keeps the destructor from
// repeating a failed exit. Nothing may escape, since this also runs from the destructor; a FatalIo
// from the session part is kept for Main to report.
void Runner::RunExitProcedures() {
  if (exit_ran_) return;
  exit_ran_ = true;
  try {
    SessionExit();
  } catch (const msgbase::FatalIo& f) {
    fatal_in_exit_ = true;
    exit_fatal_ = f;
  } catch (...) {
  }
  try {
    LineExit();
  } catch (...) {
  }
}

// The order matters: handlers run first, while the user is on and the files are open, then the
// user, the day's statistics and the node record are written, and only then are the files closed.
// The handlers are called one by one instead of through RunEvent, where the first SessionEnded
// would skip those after it.
void Runner::SessionExit() {
  Session& s = session_;
  if (!s.has_io()) return;
  // A caller gone meanwhile must not keep the rest of the exit from running.
  for (const EventFn& fn : registry_.Handlers(Event::kExit)) {
    try {
      fn(s);
    } catch (const SessionEnded&) {
    }
  }
  if (s.logged_on) {
    const platform::DateTime now = s.platform().clock->Now();
    const int minutes = std::max(0, s.MinutesOnline());
    s.user.last_call_date = msgbase::DateMMDDYY(now);
    // Capped because the field is one byte: 200 minutes plus 80 is stored as 255, where a plain
    // cast would wrap to 24.
    s.user.minutes_today = static_cast<uint8_t>(std::min(255, s.user.minutes_today + minutes));
    // The result is checked only after the statistics are saved, so a failing user file does not
    // cost the day's minutes as well.
    Status saved = s.SaveCurrentUser();
    if (s.today_loaded) {
      s.today.minutes_used += minutes;
      MergeMinutesByHour(s.io().Timer(kTimerLogon), now, &s.today);
      FatalIfError(s.analyzer->SaveToday(s.today));
    }
    FatalIfError(saved);
    if (s.nodes) {
      auto rec = s.nodes->Read(s.node);
      // A blank record frees the node. The stored one is written back only when the call goes on
      // in an outer program and the read succeeded.
      if (!rec.ok() || !s.call_continues_outside) rec = NodeRecord{};
      FatalIfError(s.nodes->Write(*rec, s.node));
    }
  }
  s.users.reset();
  s.nodes.reset();
  s.caller_log.reset();
  s.analyzer.reset();
  platform::ScreenBuffer& screen = s.io().screen();
  // DrawFrame had narrowed the window; widening it to the full screen lets the clear take the
  // title bar and the last row too.
  screen.SetWindow(1, 1, 80, screen.rows());
  screen.ClearWindow();
  s.io().ShowConsole();
}

void Runner::LineExit() {
  Session& s = session_;
  if (!s.has_io() || s.io().local()) return;
  // The hang-up is skipped when the carrier is already gone, but the port is closed in either
  // case.
  if (!s.call_continues_outside && s.io().CarrierPresent()) s.io().HangUp();
  s.io().ClosePort();
}

}  // namespace

const std::vector<std::string>& HelpLines() {
  static const std::vector<std::string> kLines = {
      "Kite-3 command line options:",
      "",
      "Kite-3 <node> /L (Local mode operation)",
      "",
      "Kite-3 <node> /SCAN AREA <areanum> [TO <username>] [FROM <username>]",
      "                     [SUBJECT <string>] [LASTREAD <username>]",
      "                     [START <msg-num>] [END <msg-num>]",
      "                     [INTO <filename>/PRINTER]",
      "",
      "Kite-3 <node> /DUMP AREA <areanum> [TO <username>] [FROM <username>]",
      "                     [SUBJECT <string>] [LASTREAD <username>]",
      "                     [START <msg-num>] [END <msg-num>]",
      "                     [INTO <filename>/PRINTER]",
      "",
      "Kite-3 <node> /HELP (this text)",
      "",
      "Kite-3 <node> /SEND <filename> TO <node-address> [C/D/H] (File-attach)",
      "",
      "Kite-3 <node> /GET <filename> FROM <node-address> [C/D/H] (file-request)",
      "",
      "Kite-3 <node> /S (Sysop fast logon)",
      "",
      "Kite-3 <node> /SIZEGRAPH [INTO <filename>/PRINTER] (graph of area sizes)",
      "",
      "Kite-3 <node> /UTILGRAPH [INTO <filename>/PRINTER] (graph of area util)",
      "",
      "Kite-3 <node> /REQLIST [INTO <filename>/PRINTER] (list file requests)",
      "",
      "Kite-3 <node> /ATTACHLIST [INTO <filename>/PRINTER] (list file attaches)",
      "",
      "Kite-3 <node> /POLL <node-address> (poll specified node)",
      "",
      "Kite-3 <node> /FILECHECK <path> (report files in <path> not in file cat)",
      "",
      "Kite-3 <node> <baud> <comport> <time until event> (Remote mode operation)",
      "",
  };
  return kLines;
}

// Turns a loaded record into a running session. The caller must have set s.user and s.user_number,
// and s.user must still be as read from the file, because it is kept here as the base for later
// merged saves.
void StartUserSession(Session& s) {
  SessionIo& io = s.io();
  s.SetStoredUser(s.user);
  // Chosen before logged_on turns true, since the TimeLimitBase hook reads the time limit from
  // this row from then on.
  s.access = s.control.ApplicableAccess(s.user.access_level);
  s.logged_on = true;
  if (s.resume) {
    // The timer goes back to the resumed logon time, so MinutesOnline counts from there and not
    // from this process's start.
    io.SetTimer(kTimerLogon, s.resume_time);
    // A ticket for one return: left lying, it would log the same user on again.
    Status used = s.fs().Remove(msgbase::ResumeFileName(s.node));
    // A file that is already gone is fine; any other failure is fatal because the ticket would
    // remain usable.
    if (!used.ok() && !used.IsNotFound()) ThrowFatal(used);
  } else {
    io.StartTimer(kTimerLogon);
  }
  io.SetAnsi(s.user.graphics_mode >= 2);
  io.SetTimeWatch(true);
  io.RequestFullStatusBar();
  if (s.nodes) {
    NodeRecord n;
    n.in_use = true;
    n.at_menu = true;
    n.user_name = s.user.name;
    // Read from the timer set above, so a resumed caller keeps the restored logon time in the node
    // record.
    n.logon_time = TimeStamp(io.Timer(kTimerLogon));
    n.access_level = s.user.access_level;
    // The activity code follows the menu number: menu 1 is recorded as 501.
    n.activity = static_cast<uint16_t>(500 + s.menu);
    FatalIfError(s.nodes->Write(n, s.node));
  }
}

void ReleasePort(Session& s) {
  if (s.has_io()) s.io().ReleasePort();
}

void ReacquirePort(Session& s) {
  if (s.has_io()) s.io().ReacquirePort();
}

// Stores who is on, since when and on which line, for ReadResumeFile to pick up. A local session
// is stored with port 0 and speed 0, and a session on port 0 is marked local even if its flag is
// not set.
Status WriteResumeFile(Session& s, uint16_t user_number) {
  const platform::DateTime now = s.platform().clock->Now();
  msgbase::ResumeFile r;
  r.user_number = user_number;
  r.hour = static_cast<uint16_t>(now.hour);
  r.minute = static_cast<uint16_t>(now.minute);
  r.second = static_cast<uint16_t>(now.second);
  r.hundredths = static_cast<uint16_t>(now.hundredths);
  r.port = static_cast<uint8_t>(s.local ? 0 : s.port);
  r.port_speed = static_cast<uint16_t>(s.local ? 0 : s.port_speed);
  r.local = s.local || s.port == 0;
  std::array<uint8_t, msgbase::kResumeFileSize> buf{};
  msgbase::EncodeResumeFile(r, buf);
  const std::string name = msgbase::ResumeFileName(s.node);
  auto f = s.fs().Open(name, platform::Access::kReadWrite, platform::Create::kTruncate);
  if (!f.ok()) return f.status();
  // It logs a user on without a name: only the board's own user may read it.
  Status owner = s.fs().SetOwnerOnly(name);
  // Checked while the file is still empty. A system that cannot restrict a file is accepted, but
  // any other failure returns before the user number is written.
  if (!owner.ok() && !owner.IsNotSupported()) return owner;
  return (*f)->WriteAt(0, buf);
}

std::string SwitchNotAvailableText(std::string_view upper_switch) {
  return std::string(upper_switch) + " is not available in this version.";
}

void RegisterBoardLogonSequence(HostRegistry& r) {
  // A new call sees the welcome, bulletins and new-mail steps; a resumed one
  // (door return, sysop fast logon) only the closing three.
  int order = 0;
  // Orders rise by ten: 13, 5 and 59 get 10 to 30, command 157 gets 40, the next four 50 to 80 and
  // the last three 90 to 110. A step added with order 45 therefore runs between 157 and 161.
  for (int command : {13, 5, 59})
    r.AddLogonStep({.order = order += 10, .command = command, .new_call_only = true});
  r.AddLogonStep(
      {.order = order += 10, .command = 157, .new_call_only = true, .when = [](const Session& s) {
         return PostRatioBelowPostGen(s);
       }});
  for (int command : {161, 51, 69, 129})
    r.AddLogonStep({.order = order += 10, .command = command, .new_call_only = true});
  for (int command : {35, 163, 67}) r.AddLogonStep({.order = order += 10, .command = command});
}

void RegisterUserMaintenanceSwitch(HostRegistry& r) {
  r.BatchSwitch("/U", [](Session& s, const std::vector<std::string>&) {
    SessionIo& io = s.io();
    FatalIfError(DeleteUsersByDate(*s.users, s.platform().clock->Now(),
                                            s.config().days_to_del,
                                            [&](const std::string& l) { io.SendLine(l); }));
    // The session's handle is closed before packing, which works on the file by name, and the file
    // is opened again afterwards because the exit handlers may still use it.
    s.users.reset();
    Status packed = PackUserFile(s.fs(), s.config().user_file, *s.nodes,
                                 [&](const std::string& l) { io.SendLine(l); });
    // A busy file is not an error: it is opened again and the job still returns 0.
    if (!packed.ok() && !packed.IsBusy()) ThrowFatal(packed);
    s.users = ValueOrFatal(UserFile::Open(s.fs(), s.config().user_file));
    return 0;
  });
}

// Compares posts per hundred logons with post_gen, where 0 switches the check off. With 50 logons
// and a post_gen of 10, 4 posts give 8 and the answer is true, while 5 posts give exactly 10 and
// it is false. Zero logons count as one to avoid dividing by zero.
bool PostRatioBelowPostGen(const Session& s) {
  const int post_gen = s.config().post_gen;
  if (post_gen == 0) return false;
  const double logons = std::max<double>(1, s.user.logons);
  return s.user.posts * 100.0 / logons < post_gen;
}

int RunKite3(platform::Platform& platform, std::vector<std::string> args) {
  return RunKite3(platform, std::move(args), RunOptions{});
}

int RunKite3(platform::Platform& platform, std::vector<std::string> args,
             const RunOptions& options) {
  int code = 0;
  std::string fatal_line;
  {
    Runner runner(platform, std::move(args), options);
    code = runner.Main();
    // Copied while the runner still exists, since the function returns a reference. It is empty
    // when no console was present, because Say has then already sent the report to the sink and it
    // would appear twice.
    fatal_line = runner.fatal_line();
  }
  // The console (and its alternate screen) is gone now: the report stays visible.
  if (!fatal_line.empty() && options.print) {
    options.print(fatal_line + "\n");
  }
  return code;
}

// Defined here because the product and version texts are private to this file. The title is 23
// characters long, so it starts at column 40 - 11 = 29 in the middle of the three cleared rows.
void Session::DrawConsoleLogo(platform::ScreenBuffer& screen) {
  const std::string title = std::string(kProduct) + " Version " + kVersion;
  screen.SetAttr(MakeAttr(15, 1));
  for (int y = 1; y <= 3; ++y) screen.ClearRow(y);
  for (size_t i = 0; i < title.size(); ++i) {
    screen.Put(static_cast<int>(40 - title.size() / 2 + i), 2, static_cast<uint8_t>(title[i]),
               MakeAttr(15, 1));
  }
}

}  // namespace kite::host
