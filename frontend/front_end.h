// The policy of kite-telnetd, free of sockets and processes so that it can be driven event by event
// in tests: which node a call gets, who is refused, what runs when kite3 ends (door, resume,
// hang-up), and the shutdown with grace time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/admission.h"
#include "frontend/board_files.h"
#include "frontend/node_table.h"
#include "frontend/settings.h"
#include "platform/linux/daemon_process.h"
#include "platform/linux/net_socket.h"

namespace kite::frontend {

// What the front end does to the world.
class FrontEndHost {
 public:
  virtual ~FrontEndHost() = default;
  // Starts argv in the board folder with `line_fd` as fds 0 and 1 and the extra environment;
  // returns the pid.
  virtual Result<int> Start(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& env,
                            int line_fd) = 0;
  // Sends a short notice on a connection nobody serves, then lets it go.
  virtual void Refuse(int fd, std::string_view notice) = 0;
  virtual void HangUp(int fd) = 0;  // the caller's line drops; children see carrier loss
  virtual void Close(int fd) = 0;   // our own descriptor of the connection
  virtual void Signal(int pid, platform::ChildSignal signal) = 0;
  virtual void StopListening() = 0;
  virtual void Log(std::string_view line) = 0;  // one line, no line end
  virtual std::string TimeText() = 0;           // for the start of log lines
};

// The environment variable that tells kite3 the caller's IP address.
inline constexpr char kCallerAddressVariable[] = "KITE_CALLER_ADDRESS";

// Notices sent to callers that are not served.
inline constexpr char kBusyNotice[] = "\r\nAll nodes are busy. Please call again later.\r\n";
inline constexpr char kTooManyNotice[] =
    "\r\nToo many calls from your address at once. Please call again later.\r\n";
inline constexpr char kTooFrequentNotice[] =
    "\r\nToo many calls from your address. Please wait a minute before calling again.\r\n";
inline constexpr char kCannotStartNotice[] =
    "\r\nThe board cannot be started right now. Please call again later.\r\n";

// After the grace time, the lines are dropped; kite3 gets this long to run its exit procedures on
// the carrier loss before it is asked to terminate, and as long again before it is killed.
inline constexpr int64_t kHangupToTerminateMs = 5000;
inline constexpr int64_t kTerminateToKillMs = 5000;

class FrontEnd {
 public:
  FrontEnd(const TelnetdSettings& settings, FrontEndHost* host, BoardFiles* files);

  // A new connection; the front end owns `fd` from now on.
  void OnConnection(int fd, const platform::PeerAddress& peer, int64_t now_ms);
  // A child ended (kite3 or a door); pids not ours are ignored.
  void OnChildExit(const platform::ChildExit& exit, int64_t now_ms);
  // SIGTERM: stop taking calls, let running calls go on for the grace time. A second one ends the
  // calls at once.
  void OnStop(int64_t now_ms);
  // Runs whatever was due by now_ms.
  void OnTimer(int64_t now_ms);
  // The next time OnTimer has work, -1 for none.
  int64_t NextDeadlineMs() const;
  // True once stopping and every call is over.
  bool Finished() const { return stopping_ && sessions_.empty(); }

  int active_calls() const { return static_cast<int>(sessions_.size()); }
  const NodeTable& nodes() const { return nodes_; }

 private:
  enum class Phase { kBoard, kDoor };
  enum class Shutdown { kNone, kHungUp, kTerminated, kKilled };
  struct Session {
    int fd = -1;
    platform::PeerAddress peer;
    std::string key;
    int node = 0;
    Phase phase = Phase::kBoard;
    int64_t started_ms = 0;
    int doors = 0;
    Shutdown shutdown = Shutdown::kNone;
  };

  std::vector<std::string> Kite3Argv(int node, bool resume) const;
  bool StartBoard(Session session, bool resume);
  void AfterBoard(Session session, const platform::ChildExit& exit, int64_t now_ms);
  void EndCall(const Session& session, const std::string& how, int64_t now_ms, bool clear_node);
  bool TakenElsewhere(int node);
  // Gives the claim of `node` back; a failure is logged (the call is over either way).
  void ReleaseClaim(int node);
  void Refuse(int fd, const platform::PeerAddress& peer, std::string_view notice,
              const std::string& why);

  TelnetdSettings settings_;
  FrontEndHost* host_;
  BoardFiles* files_;
  NodeTable nodes_;
  Admission admission_;
  std::map<int, Session> sessions_;  // by the pid of the child serving the call
  bool stopping_ = false;
  int64_t next_stage_ms_ = -1;
  Shutdown stage_ = Shutdown::kNone;
};

}  // namespace kite::frontend
