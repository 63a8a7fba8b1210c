/*
 * Stores the commands, event handlers, batch switches, hot keys and logon steps that subsystems
 * register, and finds them again by number, key or case-blind name, returning pointers or
 * references into its own containers.
 */
#include "host/core/registry.h"

#include <algorithm>

#include "msgbase/util/strings.h"

namespace kite::host {

void CommandTable::Register(int number, CommandFn fn, CommandOptions options) {
  Register(
      CommandRange{number, number}, [fn = std::move(fn)](Session& s, int) { fn(s); },
      std::move(options));
}

void CommandTable::Register(CommandRange range, RangeFn fn, CommandOptions options) {
  entries_.push_back(CommandEntry{range, std::move(fn), std::move(options), owner_});
}

// Searches newest first, so a later entry for 305 beats an earlier one for 300 to 309; entries
// without a function are passed over.
const CommandEntry* CommandTable::Find(int number) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (number >= it->range.first && number <= it->range.last && it->run) return &*it;
  }
  return nullptr;
}

HostRegistry::HostRegistry() = default;

const std::vector<EventFn>& HostRegistry::Handlers(Event event) const {
  static const std::vector<EventFn> kNone;
  auto it = events_.find(event);
  return it == events_.end() ? kNone : it->second;
}

void HostRegistry::BatchSwitch(std::string_view name, BatchFn fn) {
  batch_[msgbase::UpperCase(name)] = std::move(fn);
}

const BatchFn* HostRegistry::FindBatchSwitch(std::string_view name) const {
  auto it = batch_.find(msgbase::UpperCase(name));
  return it == batch_.end() ? nullptr : &it->second;
}

const EventFn* HostRegistry::FindHotKey(HotKey key) const {
  auto it = hot_keys_.find(key);
  // A key registered with an empty function counts as absent.
  return it == hot_keys_.end() || !it->second ? nullptr : &it->second;
}

void HostRegistry::AddLogonStep(LogonStep step) {
  // upper_bound puts a step behind those of equal order, so ties keep their order of registration.
  auto at = std::upper_bound(logon_steps_.begin(), logon_steps_.end(), step.order,
                             [](int order, const LogonStep& s) { return order < s.order; });
  logon_steps_.insert(at, std::move(step));
}

}  // namespace kite::host
