// What the board's subsystems plug into the spine, and the only way they reach
// it: command numbers (single or ranges) with their preconditions, the moments
// of a run they want to hear about, batch switches, console hot keys, the
// logon sequence, and services published by interface so that one subsystem
// can use another without linking it.
//
// The spine only looks things up here; it names no command of a subsystem.
// A subsystem folder has one registration function that kite3_main calls:
//
//   void RegisterFiles(HostRegistry& r) {
//     r.Commands({101, 149}, &RunFileCommand, {.before = &EnsureQuickIndex});
//     r.On(Event::kFilesOpened, &OpenCatalog);
//     r.Provide<FileSender>(std::make_unique<ProtocolFileSender>());
//   }
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace kite::host {

class Session;

// Moments of a run a subsystem can subscribe to. Handlers of one event run in
// the order they were registered.
enum class Event {
  kStartup,        // the control file is read; no board file is open yet
  kFilesOpened,    // user, node, caller and analyzer files are open
  kAfterLogon,     // a user is on (also after a resume), before the logon sequence
  kBeforePrompt,   // before each prompt of the menu and of the message reader
  kBeforeCommand,  // a dispatched command is about to run (Session::activity is its number)
  kExit,           // the call or job is ending; the user is still on, files open
};

using CommandFn = std::function<void(Session&)>;
// A command of a range: it is told which number it runs as.
using RangeFn = std::function<void(Session&, int number)>;
using EventFn = std::function<void(Session&)>;
// A batch job of the command line: `args` are all parameters (args[0] is the
// node, args[1] the switch). Returns the process's exit code.
using BatchFn = std::function<int(Session&, const std::vector<std::string>& args)>;

struct CommandRange {
  int first = 0;
  int last = 0;
};

struct CommandOptions {
  // Runs before the command (e.g. building an index the commands share).
  EventFn before;
  // The command runs only when this says yes; it tells the caller why not
  // itself.
  std::function<bool(Session&)> allowed;
  // One line for the sysop's command list ("list files by directory").
  std::string help;
};

struct CommandEntry {
  CommandRange range;
  RangeFn run;
  CommandOptions options;
  std::string owner;  // the subsystem that registered it
};

// Commands by number. A later registration of a number (or of a range that
// covers it) wins over an earlier one.
class CommandTable {
 public:
  void Register(int number, CommandFn fn, CommandOptions options = {});
  void Register(CommandRange range, RangeFn fn, CommandOptions options = {});
  // nullptr when no subsystem serves the number.
  const CommandEntry* Find(int number) const;
  bool Serves(int number) const { return Find(number) != nullptr; }
  // Every registration, oldest first (for the sysop's command list).
  const std::vector<CommandEntry>& entries() const { return entries_; }
  // Registrations from now on are credited to this subsystem.
  void SetOwner(std::string owner) { owner_ = std::move(owner); }

 private:
  std::vector<CommandEntry> entries_;  // newest last; looked up from the end
  std::string owner_;
};

// One step of the logon sequence: dispatched as a command when `command` is
// served, else `run` is called. `when` (optional) decides at the moment.
struct LogonStep {
  int order = 0;
  int command = 0;
  EventFn run;
  bool new_call_only = false;  // skipped when a session is resumed
  std::function<bool(const Session&)> when;
};

// The console's own keys that reach a subsystem.
enum class HotKey {
  kUserEditor,  // Alt-E: the quick editor on the caller's record
  kSysopChat,   // Alt-C / F-keys: the sysop breaks in for a chat
};

class HostRegistry {
 public:
  HostRegistry();

  CommandTable commands;

  // Names the subsystem whose registrations follow (registration functions
  // start with it: `r.Subsystem("files");`).
  void Subsystem(std::string name) { commands.SetOwner(std::move(name)); }

  void Command(int number, CommandFn fn, CommandOptions options = {}) {
    commands.Register(number, std::move(fn), std::move(options));
  }
  void Commands(CommandRange range, RangeFn fn, CommandOptions options = {}) {
    commands.Register(range, std::move(fn), std::move(options));
  }

  void On(Event event, EventFn fn) { events_[event].push_back(std::move(fn)); }
  const std::vector<EventFn>& Handlers(Event event) const;

  // Batch switches by name, either case ("/SCAN", "/CALCTOP", ...).
  void BatchSwitch(std::string_view name, BatchFn fn);
  const BatchFn* FindBatchSwitch(std::string_view name) const;

  void OnHotKey(HotKey key, EventFn fn) { hot_keys_[key] = std::move(fn); }
  const EventFn* FindHotKey(HotKey key) const;

  // Logs the caller on (or, for a resumed session, reloads the user by
  // session.resume_user and asks the password). Returns false when no user
  // got on (the call then ends).
  void Logon(std::function<bool(Session&)> fn) { logon_ = std::move(fn); }
  const std::function<bool(Session&)>& logon() const { return logon_; }

  // The logon sequence, in `order`; steps of equal order keep their
  // registration order. The spine fills the board's standard sequence.
  void AddLogonStep(LogonStep step);
  const std::vector<LogonStep>& logon_steps() const { return logon_steps_; }

  // Services by interface type. Provide replaces an earlier provider.
  template <typename I>
  void Provide(std::unique_ptr<I> service) {
    services_[std::type_index(typeid(I))] = std::shared_ptr<void>(std::move(service));
  }
  template <typename I>
  I* Service() const {
    auto it = services_.find(std::type_index(typeid(I)));
    return it == services_.end() ? nullptr : static_cast<I*>(it->second.get());
  }

 private:
  std::map<Event, std::vector<EventFn>> events_;
  std::map<std::string, BatchFn> batch_;
  std::map<HotKey, EventFn> hot_keys_;
  std::function<bool(Session&)> logon_;
  std::vector<LogonStep> logon_steps_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
};

// The answer to a menu key whose number no subsystem serves.
inline constexpr char kCommandNotAvailableText[] = "That command is not available on this board.";

}  // namespace kite::host
