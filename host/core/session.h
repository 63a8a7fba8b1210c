// The state of one kite3 run (one node, one call or one batch job), shared by
// every command through the Session, and the command table the dispatcher
// reaches the command subsystems through.
//
// Core links none of the command subsystems: each one registers its commands
// (and the hooks below) into a HostRegistry before RunKite3 starts the call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "host/core/board_files.h"
#include "msgbase/config/control_file.h"
#include "host/io/session_io.h"
#include "msgbase/records/user_record.h"
#include "platform/platform.h"

namespace kite::host {

class Session;
using CommandFn = std::function<void(Session&)>;

// Commands by number. An unregistered number does nothing when dispatched.
class CommandTable {
 public:
  // A later registration of a number replaces the earlier one.
  void Register(int number, CommandFn fn) { commands_[number] = std::move(fn); }
  const CommandFn* Find(int number) const {
    auto it = commands_.find(number);
    return it == commands_.end() ? nullptr : &it->second;
  }

 private:
  std::map<int, CommandFn> commands_;
};

// A batch job of the command line: `args` are all parameters (args[0] is the
// node, args[1] the switch).
using BatchFn = std::function<void(Session&, const std::vector<std::string>& args)>;

// What the other subsystems plug into the spine. Every hook may be empty.
struct HostRegistry {
  CommandTable commands;
  // Batch switches by upper-cased name ("/SCAN", "/CALCTOP", ...). The spine
  // prints each switch's announce line itself and then runs the job.
  std::map<std::string, BatchFn> batch_jobs;
  // Logs the caller on (or, for a resumed session, reloads the user by
  // session.resume_user and asks the password). Returns false when no user
  // got on (the call then ends).
  std::function<bool(Session&)> logon;
  std::function<void(Session&)> load_sysop_lastreads;
  std::function<void(Session&)> save_sysop_lastreads;
  // Before each prompt: another node's page (command 152 on acceptance).
  std::function<void(Session&)> check_page;
  // Commands 601..700: run SERV<number>.BAT as a door.
  std::function<void(Session&, int number)> run_service;
  // Start-up, at " Opening file catalog": opens the file catalog.
  std::function<void(Session&)> open_catalog;
  // Before a command of 101..149, once per call.
  std::function<void(Session&)> build_quick_index;
  // Console hot keys.
  std::function<void(Session&)> user_editor;
  std::function<void(Session&)> sysop_chat;
};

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
  bool leaving_through_door = false;
  bool quick_index_built = false;
  int activity = 0;  // the node record's activity code

  // ---- Helpers for commands ----------------------------------------------------
  // A caller-log line; a failed write is reported on the console only.
  void Log(std::string_view text);
  // Writes the session's user at its number (nothing when no one is on).
  Status SaveCurrentUser();
  // Reads this node's record, sets the activity (and at_menu), writes it back.
  void MarkActivity(int code, bool at_menu);
  // The caller's A..H flags.
  const std::array<bool, 8>& caller_flags() const { return user.access_flags; }
  // Minutes since logon (the io layer's logon timer).
  int MinutesOnline();
  // 0..n-1 (0 when n < 1).
  int Random(int n);
  void SeedRandom(uint32_t seed) { rng_.seed(seed); }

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
};

}  // namespace kite::host
