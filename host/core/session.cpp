/*
 * Gives commands their shared services on the session: saving the caller's record, marking node
 * activity, logging, and calling the handlers held in the registry. A failed log line is only
 * shown on the console, while a failed activity update or validation save is raised as a fatal
 * error.
 */
#include "host/core/session.h"

#include "host/io/fatal.h"

namespace kite::host {

void Session::Log(std::string_view text) {
  if (caller_log == nullptr) return;
  Status s = caller_log->LogLine(text);
  if (!s.ok() && io_) io_->ConsoleLine("Caller log: " + s.ToString());
}

Status Session::SaveCurrentUser() {
  if (!logged_on || users == nullptr || user_number == 0) return Status::OK();
  // With no stored copy there is nothing to merge against, so the whole record is written and
  // becomes the base for later saves.
  if (!stored_user_) {
    Status s = users->Write(user, user_number);
    if (s.ok()) stored_user_ = user;
    return s;
  }
  UserRecord written;
  Status s = users->WriteMerged(user_number, *stored_user_, user, &written);
  if (!s.ok()) return s;
  // Both copies take the merged record; with an old base the next save would mistake another
  // node's changes for this session's own.
  user = written;
  stored_user_ = written;
  return s;
}

void Session::MarkActivity(int code, bool at_menu) {
  activity = code;
  if (nodes == nullptr || batch) return;
  // Under the record's lock: a page written by another node in between is kept.
  Status s = nodes->Update(node, [&](NodeRecord& r) {
    r.activity = static_cast<uint16_t>(code);
    if (at_menu) r.at_menu = true;
  });
  if (!s.ok()) ThrowFatal(s);
}

int Session::MinutesOnline() { return io_ ? io_->MinutesSince(kTimerLogon) : 0; }

int Session::Random(int n) {
  if (n < 1) return 0;
  return static_cast<int>(rng_() % static_cast<uint32_t>(n));
}

void Session::SetValidated(bool validated) {
  if (!logged_on) return;
  if (validated) {
    user.flags |= msgbase::kUserValidated;
  } else {
    user.flags &= static_cast<uint16_t>(~msgbase::kUserValidated);
  }
  Status s = SaveCurrentUser();
  if (!s.ok()) ThrowFatal(s);
}

void Session::UserEditor() {
  if (const EventFn* fn = registry_.FindHotKey(HotKey::kUserEditor)) (*fn)(*this);
}

void Session::SysopChat() {
  if (const EventFn* fn = registry_.FindHotKey(HotKey::kSysopChat)) (*fn)(*this);
}

void Session::RunEvent(Event event) {
  for (const EventFn& fn : registry_.Handlers(event)) fn(*this);
}

}  // namespace kite::host
