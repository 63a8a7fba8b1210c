/*
 * Runs the front end: settles the settings, then drives a FrontEnd from one loop until it reports
 * that it is finished. RunTelnetd serves the telnet mode and passes a command line holding --ssh
 * to RunSshd; both call PrepareSettings before RunFrontEnd. The loop feeds child exits, stop
 * signals, new connections and the time to FrontEnd, which acts on the system through
 * LinuxFrontEndHost. All of this shares one thread of control, so a step that blocks holds up
 * every node.
 */
#include "frontend/telnetd_app.h"

#include <cstdio>
#include <memory>
#include <set>

#include "frontend/board_files.h"
#include "frontend/front_end.h"
#include "frontend/settings.h"
#include "msgbase/text/body_text.h"
#include "platform/linux/daemon_loop.h"
#include "platform/linux/daemon_process.h"
#include "platform/linux/log_writer.h"
#include "platform/linux/net_socket.h"
#include "platform/linux/ssh_relay.h"

namespace kite::frontend {
namespace {

// How long the last log lines may wait for a slow reader when the front end ends.
constexpr int kLastLogMs = 2000;

// Carries out what FrontEnd decides. The loop, listener and log are borrowed: RunFrontEnd declares
// their owners before this object, so they are destroyed after it.
class LinuxFrontEndHost : public FrontEndHost {
 public:
  LinuxFrontEndHost(std::string board_dir, platform::DaemonLoop* loop,
                    platform::NetListener* listener, platform::LogWriter* log, int child_stderr_fd,
                    bool first_start_waits)
      : board_dir_(std::move(board_dir)),
        loop_(loop),
        listener_(listener),
        log_(log),
        child_stderr_fd_(child_stderr_fd),
        first_start_waits_(first_start_waits) {}

  Result<int> Start(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::string>>& env,
                    int line_fd) override {
    platform::SpawnRequest r;
    r.argv = argv;
    // The insert succeeds only for a descriptor not seen since its last Close, so later starts on
    // the same line, as after a door, run argv directly. In telnet mode the set stays empty.
    if (first_start_waits_ && started_.insert(line_fd).second) {
      // Exactly one byte is read (dd), so nothing after it is lost to the board; the program and
      // its arguments are passed as arguments, never as shell text.
      r.argv = {"/bin/sh", "-c",
                "c=$(dd bs=1 count=1 status=none 2>/dev/null); [ \"$c\" = " +
                    std::string(1, platform::kSshReadyByte) + " ] || exit 111; exec \"$@\"",
                "kite3-start"};
      // The shell takes "kite3-start" as $0, which leaves "$@" equal to argv: {kite3, 1} becomes
      // exec kite3 1. Because of exec the board keeps the pid that SpawnChild returns. End of file
      // or any other byte ends the shell with 111, and the board does not run.
      r.argv.insert(r.argv.end(), argv.begin(), argv.end());
    }
    r.cwd = board_dir_;
    r.env = env;
    r.line_fd = line_fd;
    r.stderr_fd = child_stderr_fd_;
    return platform::SpawnChild(r);
  }
  void Refuse(int fd, std::string_view notice) override {
    platform::SendNotice(fd, notice);
    // The descriptor is left to the loop: closing at once with unread input can reset the
    // connection and lose the notice.
    loop_->LingerClose(fd);
  }
  void HangUp(int fd) override { platform::HangUpSocket(fd); }
  void Close(int fd) override {
    // Descriptor numbers are reused. If the entry stayed, the next call with the same number would
    // start without waiting for its ready byte.
    started_.erase(fd);
    platform::CloseDescriptor(fd);
  }
  void Signal(int pid, platform::ChildSignal signal) override {
    platform::SignalChildGroup(pid, signal);
  }
  void StopListening() override {
    // Unwatched before it is closed, so the loop is not left polling a dead or reused descriptor.
    loop_->WatchListener(-1);
    listener_->Close();
  }
  void Log(std::string_view text) override {
    // Peer names and error texts come from outside: nothing may drive the terminal.
    // Never waits for the reader: one front end serves every node.
    log_->Line(msgbase::HarmlessText(text, true, msgbase::ShownOn::kAnyTerminal));
  }
  std::string TimeText() override { return platform::DaemonLoop::LocalTimeText(); }

 private:
  std::string board_dir_;
  platform::DaemonLoop* loop_;
  platform::NetListener* listener_;
  platform::LogWriter* log_;
  // Standard error of the boards: the node log file, or the log writer's child descriptor when no
  // file was given.
  int child_stderr_fd_;
  bool first_start_waits_;
  std::set<int> started_;  // lines whose board has been started once
};

}  // namespace

std::string VersionLine(const std::string& program) { return program + " " + KITE_VERSION; }

bool PrepareSettings(const std::string& self, const std::string& program, platform::FileSystem& fs,
                     TelnetdSettings* settings) {
  const char* name = program.c_str();
  platform::DirEntry board;
  if (!fs.Stat(settings->board_dir, &board).ok() || !board.is_dir) {
    std::fprintf(stderr, "%s: board folder %s does not exist\n", name, settings->board_dir.c_str());
    return false;
  }
  settings->board_dir = fs.RealPath(settings->board_dir);
  // Only an empty path is searched for; one given with --kite3 is kept and checked below.
  if (settings->kite3_path.empty()) settings->kite3_path = DefaultKite3Path(fs, self);
  if (settings->kite3_path.empty()) {
    std::fprintf(stderr, "%s: kite3 not found beside %s; give --kite3 PATH\n", name, self.c_str());
    return false;
  }
  // kite3 runs in the board folder: a relative path must not change meaning there.
  settings->kite3_path = fs.RealPath(settings->kite3_path);
  platform::DirEntry kite3;
  if (!fs.Stat(settings->kite3_path, &kite3).ok() || kite3.is_dir) {
    std::fprintf(stderr, "%s: %s is not a program\n", name, settings->kite3_path.c_str());
    return false;
  }
  return true;
}

int RunTelnetd(const std::string& self, const std::vector<std::string>& args,
               platform::FileSystem* fs) {
  // Counts only as the sole argument, because ParseTelnetdArgs does not know it.
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("%s\n", VersionLine("kite-telnetd").c_str());
    return 0;
  }
  // Looked for before parsing, since ParseTelnetdArgs would refuse --ssh as unknown.
  for (const std::string& a : args) {
    if (a == "--ssh") return RunSshd(self, args, fs);
  }
  Result<TelnetdSettings> parsed = ParseTelnetdArgs(args);
  if (!parsed.ok()) {
    std::fprintf(stderr, "kite-telnetd: %s\n%s", parsed.status().message().c_str(),
                 TelnetdUsage().c_str());
    return 2;
  }
  TelnetdSettings settings = *parsed;
  if (settings.help) {
    std::fputs(TelnetdUsage().c_str(), stdout);
    return 0;
  }
  if (!PrepareSettings(self, "kite-telnetd", *fs, &settings)) return 2;
  // The default source has no take, so the accepted socket itself becomes the board's line and no
  // start waits.
  return RunFrontEnd(settings, fs, CallSource{});
}

// Opens the node log, loop, listener and log writer, then serves round by round: wait, exits, stop
// signal, new calls, timer. Returns 0 after a regular stop, 2 when the node log cannot be opened,
// and 1 when the loop or listener cannot be set up or waiting fails ten times in a row.
int RunFrontEnd(const TelnetdSettings& settings, platform::FileSystem* fs,
                const CallSource& source) {
  const char* name = source.program.c_str();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> node_log(nullptr, &std::fclose);
  if (!settings.node_log.empty()) {
    node_log.reset(std::fopen(settings.node_log.c_str(), "a"));
    if (!node_log) {
      std::fprintf(stderr, "%s: cannot open %s\n", name, settings.node_log.c_str());
      return 2;
    }
  }

  auto loop = platform::DaemonLoop::Create();
  if (!loop.ok()) {
    std::fprintf(stderr, "%s: %s\n", name, loop.status().ToString().c_str());
    return 1;
  }
  auto listener = platform::NetListener::Open(settings.listen.host, settings.listen.port);
  if (!listener.ok()) {
    std::fprintf(stderr, "%s: %s\n", name, listener.status().ToString().c_str());
    return 1;
  }
  (*loop)->WatchListener((*listener)->fd());

  std::unique_ptr<platform::LogWriter> log = platform::LogWriter::Open(fileno(stderr));
  LinuxFrontEndHost host(settings.board_dir, loop->get(), listener->get(), log.get(),
                         node_log ? fileno(node_log.get()) : log->child_fd(),
                         source.first_start_waits);
  std::unique_ptr<BoardFiles> files = NewDiskBoardFiles(settings.board_dir, fs);
  FrontEnd front(settings, &host, files.get());
  // An IPv6 host gets its brackets back: "::1" with port 2323 is logged as [::1]:2323.
  std::string where = settings.listen.host.find(':') != std::string::npos
                          ? "[" + settings.listen.host + "]"
                          : settings.listen.host;
  // The port is asked of the listener, not taken from the settings: with port 0 this line is where
  // the chosen one can be learned.
  host.Log(host.TimeText() + " listening on " + where + ":" + std::to_string((*listener)->port()) +
           ", nodes " + std::to_string(settings.first_node) + "-" +
           std::to_string(settings.last_node) + ", board " + settings.board_dir);

  // Out of descriptors, accept() fails while the connection stays queued; the listener then rests
  // for a moment instead of waking poll() at once again.
  int64_t listen_again_ms = -1;
  int wait_failures = 0;
  while (!front.Finished()) {
    int64_t deadline = front.NextDeadlineMs();
    // A negative deadline means there is none. Otherwise the earlier time wins: with a deadline of
    // 5000 and the listener due at 4200, the wait ends at 4200.
    if (listen_again_ms >= 0 && (deadline < 0 || listen_again_ms < deadline)) {
      deadline = listen_again_ms;
    }
    (*loop)->WatchWritable(log->waiting_fd());
    auto ev = (*loop)->Wait(deadline);
    log->Flush();
    if (!ev.ok()) {
      // Without a working wait nothing can be served; stop rather than spin. Running
      // calls go on without us and end by themselves.
      host.Log(host.TimeText() + " " + ev.status().ToString());
      // Earlier failures only ask FrontEnd to stop and give it further rounds to finish; the tenth
      // in a row gives up.
      if (++wait_failures >= 10) {
        log->Drain(kLastLogMs);
        return 1;
      }
      // May run again on each failed round, so OnStop has to bear repeated calls.
      front.OnStop(platform::DaemonLoop::MonotonicMs());
      continue;
    }
    wait_failures = 0;
    int64_t now = platform::DaemonLoop::MonotonicMs();
    // An ended child may have freed descriptors, so listening resumes at once instead of after the
    // full second.
    if (listen_again_ms >= 0 && (now >= listen_again_ms || !ev->exits.empty())) {
      listen_again_ms = -1;
      // FrontEnd may have closed the listener while it rested.
      if ((*listener)->fd() >= 0) (*loop)->WatchListener((*listener)->fd());
    }
    // Exits go before new calls, so whatever an ended board gives up already counts for callers of
    // the same round.
    for (const auto& exit : ev->exits) front.OnChildExit(exit, now);
    if (ev->stop_signal != 0) front.OnStop(now);
    // The descriptor is tested again because OnStop may just have closed the listener.
    if (ev->listener_ready && (*listener)->fd() >= 0) {
      // Take what is queued now, not more: child exits and signals must not starve.
      for (int i = 0; i < 64; ++i) {
        auto conn = (*listener)->Accept();
        if (!conn.ok()) {
          // NotFound means the queue is empty, the normal end of a batch. Other errors are logged
          // and rest the listener for 1000 ms.
          if (!conn.status().IsNotFound()) {
            host.Log(host.TimeText() + " " + conn.status().ToString());
            (*loop)->WatchListener(-1);
            listen_again_ms = now + 1000;
          }
          break;
        }
        // A negative line means the source has logged the failure and closed the connection
        // itself, so FrontEnd does not hear of the call.
        const int line = source.take ? source.take(*conn, host) : conn->fd;
        if (line >= 0) front.OnConnection(line, conn->peer, now);
      }
    }
    // Called after every good wait, whether or not a deadline has passed, so OnTimer must compare
    // the times itself.
    front.OnTimer(now);
  }
  host.Log(host.TimeText() + " stopped");
  log->Drain(kLastLogMs);
  return 0;
}

}  // namespace kite::frontend
