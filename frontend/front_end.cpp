#include "frontend/front_end.h"

#include <utility>

namespace kite::frontend {
namespace {

const std::vector<std::pair<std::string, std::string>> kBoardEnv = {{"KITE_LINE", "telnet:0"}};

}  // namespace

FrontEnd::FrontEnd(const TelnetdSettings& settings, FrontEndHost* host, BoardFiles* files)
    : settings_(settings),
      host_(host),
      files_(files),
      nodes_(settings.first_node, settings.last_node),
      admission_(AdmissionLimits{settings.max_per_address, settings.rate_count,
                                 int64_t{settings.rate_seconds} * 1000}) {}

std::vector<std::string> FrontEnd::Kite3Argv(int node, bool resume) const {
  return {settings_.kite3_path, std::to_string(node), std::to_string(settings_.speed),
          resume ? "255" : std::to_string(settings_.port)};
}

void FrontEnd::ReleaseClaim(int node) {
  Status s = files_->ReleaseNode(node);
  if (!s.ok()) host_->Log(host_->TimeText() + " " + kNodeClaimFile + ": " + s.ToString());
}

bool FrontEnd::TakenElsewhere(int node) {
  Result<bool> claimed = files_->ClaimNode(node);
  if (claimed.ok() && !*claimed) return true;
  // Without the claim file the node file alone decides, as with a single front end.
  if (!claimed.ok()) {
    host_->Log(host_->TimeText() + " " + kNodeClaimFile + ": " + claimed.status().ToString());
  }
  Result<bool> in_use = files_->NodeInUse(node);
  bool taken = in_use.ok() && *in_use;
  if (!in_use.ok()) {
    // An unreadable node file must not lock every caller out; kite3 itself will report the damage
    // when it opens the file.
    host_->Log(host_->TimeText() + " node file: " + in_use.status().ToString());
  }
  if (taken && claimed.ok()) ReleaseClaim(node);
  return taken;
}

void FrontEnd::Refuse(int fd, const platform::PeerAddress& peer, std::string_view notice,
                      const std::string& why) {
  host_->Refuse(fd, notice);
  host_->Log(host_->TimeText() + " " + peer.Text() + " refused: " + why);
}

void FrontEnd::OnConnection(int fd, const platform::PeerAddress& peer, int64_t now_ms) {
  if (stopping_) {
    Refuse(fd, peer, kBusyNotice, "shutting down");
    return;
  }
  std::string key = LimitKey(peer);
  switch (admission_.Consider(key, now_ms)) {
    case Verdict::kAdmit:
      break;
    case Verdict::kTooFrequent:
      Refuse(fd, peer, kTooFrequentNotice,
             "more than " + std::to_string(settings_.rate_count) + " calls in " +
                 std::to_string(settings_.rate_seconds) + " s from " + key);
      return;
    case Verdict::kTooManyOpen:
      Refuse(fd, peer, kTooManyNotice,
             std::to_string(settings_.max_per_address) + " calls already open from " + key);
      return;
  }
  std::optional<int> node = nodes_.Claim([this](int n) { return TakenElsewhere(n); });
  if (!node) {
    admission_.Closed(key);
    Refuse(fd, peer, kBusyNotice, "all nodes busy");
    return;
  }
  // A door batch file still lying there belongs to a call that died; running it after this caller's
  // session would start somebody else's door.
  files_->DiscardDoorFile(*node);
  Session s;
  s.fd = fd;
  s.peer = peer;
  s.key = std::move(key);
  s.node = *node;
  s.started_ms = now_ms;
  host_->Log(host_->TimeText() + " " + peer.Text() + " node " + std::to_string(s.node) +
             ": connected");
  if (!StartBoard(s, /*resume=*/false)) {
    host_->Refuse(fd, kCannotStartNotice);
    nodes_.Release(s.node);
    ReleaseClaim(s.node);
    admission_.Closed(s.key);
  }
}

bool FrontEnd::StartBoard(Session session, bool resume) {
  // The board writes the caller's address to its caller log and its own log lines.
  std::vector<std::pair<std::string, std::string>> env = kBoardEnv;
  env.emplace_back(kCallerAddressVariable, session.peer.ip);
  Result<int> pid = host_->Start(Kite3Argv(session.node, resume), env, session.fd);
  if (!pid.ok()) {
    host_->Log(host_->TimeText() + " " + session.peer.Text() + " node " +
               std::to_string(session.node) + ": cannot start kite3: " + pid.status().ToString());
    return false;
  }
  session.phase = Phase::kBoard;
  sessions_[*pid] = std::move(session);
  return true;
}

void FrontEnd::OnChildExit(const platform::ChildExit& exit, int64_t now_ms) {
  auto it = sessions_.find(exit.pid);
  if (it == sessions_.end()) return;
  Session s = std::move(it->second);
  sessions_.erase(it);
  if (s.phase == Phase::kDoor) {
    // The node is still marked in use from the door exit; only a resumed kite3 or we ourselves may
    // free it.
    if (s.shutdown != Shutdown::kNone) {
      EndCall(s, "line dropped at shutdown during a door", now_ms,
              /*clear_node=*/true);
      return;
    }
    if (!StartBoard(s, /*resume=*/true)) {
      EndCall(s, "cannot resume kite3 after the door", now_ms,
              /*clear_node=*/true);
    }
    return;
  }
  AfterBoard(std::move(s), exit, now_ms);
}

void FrontEnd::AfterBoard(Session s, const platform::ChildExit& exit, int64_t now_ms) {
  // kite3 ends with 0 by every regular path, a door exit included; anything else is a run-time
  // error or a kill, after which its batch file is not to be trusted.
  if (exit.signaled || exit.code != 0) {
    files_->DiscardDoorFile(s.node);
    std::string how = exit.signaled ? "kite3 killed by signal " + std::to_string(exit.code)
                                    : "kite3 ended with exit code " + std::to_string(exit.code);
    if (s.shutdown != Shutdown::kNone) how += " at shutdown";
    EndCall(s, how, now_ms, /*clear_node=*/true);
    return;
  }
  Result<std::optional<std::string>> door = files_->TakeDoorFile(s.node);
  if (!door.ok()) {
    EndCall(s, "door not run: " + door.status().ToString(), now_ms,
            /*clear_node=*/true);
    return;
  }
  if (!door->has_value()) {
    EndCall(s, s.shutdown != Shutdown::kNone ? "call ended at shutdown" : "call ended", now_ms,
            /*clear_node=*/false);
    return;
  }
  if (s.shutdown != Shutdown::kNone) {
    EndCall(s, "door not run: shutting down", now_ms, /*clear_node=*/true);
    return;
  }
  Result<int> pid = host_->Start({"/bin/sh", "-c", **door, DoorFileName(s.node)}, {}, s.fd);
  if (!pid.ok()) {
    host_->Log(host_->TimeText() + " " + s.peer.Text() + " node " + std::to_string(s.node) +
               ": cannot run the door: " + pid.status().ToString());
    // The caller is still on the line: back to the board rather than cut off.
    if (!StartBoard(s, /*resume=*/true)) {
      EndCall(s, "cannot resume kite3 after the door", now_ms,
              /*clear_node=*/true);
    }
    return;
  }
  s.phase = Phase::kDoor;
  ++s.doors;
  sessions_[*pid] = std::move(s);
}

void FrontEnd::EndCall(const Session& s, const std::string& how, int64_t now_ms, bool clear_node) {
  std::string line = host_->TimeText() + " " + s.peer.Text() + " node " + std::to_string(s.node) +
                     ": " + how + " after " + std::to_string((now_ms - s.started_ms) / 1000) + " s";
  if (s.doors > 0) line += ", " + std::to_string(s.doors) + (s.doors == 1 ? " door" : " doors");
  if (clear_node) {
    Status st = files_->ClearNodeInUse(s.node);
    if (!st.ok()) line += "; node file not freed: " + st.ToString();
  }
  // Logged before the line drops, so whoever sees the hang-up finds the line written.
  host_->Log(line);
  // Something the call started may still hold the connection; the caller must be let go all the
  // same.
  host_->HangUp(s.fd);
  host_->Close(s.fd);
  nodes_.Release(s.node);
  ReleaseClaim(s.node);
  admission_.Closed(s.key);
}

void FrontEnd::OnStop(int64_t now_ms) {
  if (!stopping_) {
    stopping_ = true;
    host_->StopListening();
    host_->Log(host_->TimeText() + " stopping: no new calls; " + std::to_string(sessions_.size()) +
               " running calls may go on for " + std::to_string(settings_.grace_seconds) + " s");
    next_stage_ms_ = now_ms + int64_t{settings_.grace_seconds} * 1000;
  } else if (stage_ == Shutdown::kNone) {
    host_->Log(host_->TimeText() + " stopping at once");
    next_stage_ms_ = now_ms;
  }
  OnTimer(now_ms);
}

void FrontEnd::OnTimer(int64_t now_ms) {
  if (!stopping_ || next_stage_ms_ < 0 || now_ms < next_stage_ms_) return;
  switch (stage_) {
    case Shutdown::kNone:
      stage_ = Shutdown::kHungUp;
      for (auto& [pid, s] : sessions_) {
        s.shutdown = Shutdown::kHungUp;
        host_->HangUp(s.fd);
      }
      next_stage_ms_ = now_ms + kHangupToTerminateMs;
      break;
    case Shutdown::kHungUp:
      stage_ = Shutdown::kTerminated;
      for (auto& [pid, s] : sessions_) host_->Signal(pid, platform::ChildSignal::kTerminate);
      next_stage_ms_ = now_ms + kTerminateToKillMs;
      break;
    case Shutdown::kTerminated:
    case Shutdown::kKilled:
      stage_ = Shutdown::kKilled;
      for (auto& [pid, s] : sessions_) host_->Signal(pid, platform::ChildSignal::kKill);
      next_stage_ms_ = -1;
      break;
  }
}

int64_t FrontEnd::NextDeadlineMs() const {
  if (!stopping_ || sessions_.empty()) return -1;
  return next_stage_ms_;
}

}  // namespace kite::frontend
