// The state of one kite3 run (one node, one call or one batch job), shared by
// every command through the Session.
//
// Core links none of the command subsystems: each one registers what it
// serves into the HostRegistry (host/core/registry.h) before RunKite3 starts
// the call, and keeps its own state in State<T>().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "host/core/board_files.h"
#include "host/core/registry.h"
#include "msgbase/config/control_file.h"
#include "host/io/session_io.h"
#include "msgbase/records/user_record.h"
#include "platform/platform.h"

namespace kite::host {

class Session : public SessionIo::Hooks {
 public:
  Session(platform::Platform& platform, HostRegistry& registry)
      : platform_(platform), registry_(registry) {}
  ~Session() override = default;

  platform::Platform& platform() { return platform_; }
  platform::FileSystem& fs() { return *platform_.fs; }
  HostRegistry& registry() { return registry_; }
  SessionIo& io() { return *io_; }
  bool has_io() const { return io_ != nullptr; }

  // ---- Configuration --------------------------------------------------------
  ControlFile control;
  const HostConfig& config() const { return control.config; }

  // ---- Start state ----------------------------------------------------------
  int node = 0;
  bool local = false;
  bool resume = false;             // door return or sysop fast logon
  uint16_t resume_user = 0;        // user number from the resume file
  platform::DateTime resume_time;  // the resumed session's logon time
  int port = 0;                    // 1-based; 0 local
  long port_speed = 0;
  long connect_speed = 0;  // transfer estimates
  bool vxms = false;       // VX message base is the default kind
  bool batch = false;      // a batch job: no caller, the node record is left alone

  // ---- Files ---------------------------------------------------------------
  std::unique_ptr<UserFile> users;
  std::unique_ptr<NodeFile> nodes;
  std::unique_ptr<CallerLog> caller_log;
  std::unique_ptr<AnalyzerFile> analyzer;
  DayStatsRecord today;
  bool today_loaded = false;

  // ---- The caller -----------------------------------------------------------
  bool logged_on = false;
  UserRecord user;
  uint32_t user_number = 0;
  AccessEntry access;  // the applicable row, chosen at logon
  bool is_sysop = false;

  // ---- Where the caller is ----------------------------------------------------
  int menu = 1;
  ConferenceEntry conference;
  AreaEntry area;  // the current message area
  int area_number = 0;
  std::string area_path;
  std::string area_name;

  // ---- Flags ----------------------------------------------------------------
  bool logoff_requested = false;
  // The call goes on in an outer program after this process (an exit door):
  // the line is not hung up and the node record keeps the caller.
  bool call_continues_outside = false;
  int activity = 0;  // the node record's activity code

  // ---- Helpers for commands ----------------------------------------------------
  // A caller-log line; a failed write is reported on the console only.
  void Log(std::string_view text);
  // Writes the session's user at its number (nothing when no one is on).
  // Only what the session changed since the record was taken (SetStoredUser)
  // or last saved is written; fields another node changed meanwhile (the
  // sysop's editor, a second session of the same user) keep the stored value
  // and are taken into `user`.
  Status SaveCurrentUser();
  // The caller's record as the user file held it when the session took it.
  void SetStoredUser(const UserRecord& stored) { stored_user_ = stored; }
  // Reads this node's record, sets the activity (and at_menu), writes it back.
  void MarkActivity(int code, bool at_menu);
  // The caller's A..H flags.
  const std::array<bool, 8>& caller_flags() const { return user.access_flags; }
  // Minutes since logon (the io layer's logon timer).
  int MinutesOnline();
  // 0..n-1 (0 when n < 1).
  int Random(int n);
  void SeedRandom(uint32_t seed) { rng_.seed(seed); }

  // Runs every handler of the event, in registration order.
  void RunEvent(Event event);
  // The provider of a service interface; nullptr when no subsystem offers it.
  template <typename I>
  I* Service() const {
    return registry_.Service<I>();
  }

  // Per-subsystem state hung on the session by type (e.g. the message
  // subsystem's lastread table): created on first use.
  template <typename T>
  T& State() {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }

  // ---- SessionIo::Hooks --------------------------------------------------------
  std::string UserName() override { return logged_on ? user.name : std::string(); }
  bool Validated() override { return logged_on && user.validated(); }
  void SetValidated(bool validated) override;
  int AccessLevel() override { return logged_on ? user.access_level : 0; }
  uint16_t FlagsWord() override { return logged_on ? user.flags : 0; }
  int TimeLimitBase() override { return logged_on ? access.time_limit : 0; }
  int MinutesUsedToday() override { return logged_on ? user.minutes_today : 0; }
  void UserEditor() override;
  void SysopChat() override;
  void DrawConsoleLogo(platform::ScreenBuffer& screen) override;

  // Set up by start-up.
  void set_io(std::unique_ptr<SessionIo> io) { io_ = std::move(io); }

 private:
  platform::Platform& platform_;
  HostRegistry& registry_;
  std::unique_ptr<SessionIo> io_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  std::minstd_rand rng_;
  std::optional<UserRecord> stored_user_;
};

}  // namespace kite::host
