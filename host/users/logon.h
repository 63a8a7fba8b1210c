// Logon: turns a connected line into a known caller, or registers a new one.
//
// Passwords are kept only as one-way hashes (platform::PasswordHasher) of the
// upper-cased password, salted with the user's name; nothing ever shows,
// logs or stores one in clear.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/users/logon_rules.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::host {

class Session;
class SessionIo;

// Width of the user record's password field.
inline constexpr size_t kPasswordWidth = 10;

// How old a resume file may be and still be trusted (older ones are refused
// and the caller logs on normally): a fast logon's is written moments before;
// a door return's at the door exit, so the caller's minutes left then bound
// how long the door can have run, plus this slack.
inline constexpr int kResumeMaxAgeMinutes = 5;

// A remote caller's time from the start of the call to being logged on
// (the name and password, or the whole new-user questionnaire), in seconds:
// the KITE_LOGON_SECONDS setting when it is a number in range, else the default.
inline constexpr int kDefaultLogonSeconds = 300;
inline constexpr int kMinLogonSeconds = 30;
inline constexpr int kMaxLogonSeconds = 3600;
int LogonTimeLimitSeconds(const char* setting);

// The whole logon. True with a user on line (session.logged_on); false when
// the call should end: the caller chose to disconnect, three wrong passwords,
// five names tried, a locked-out user, or a user on line at another node (the
// console session is let on all the same). Throws SessionEnded from the input layer.
bool Logon(Session& session);

// Marks user record `user` of the user file at `path` as on line for as long as
// the returned handle stays open: an exclusive lock on UserOnLineByte(user),
// taken on a handle of its own. The operating system gives the lock back when
// the process ends however it ends, so a node that died never keeps its caller
// out. Busy when another process (or another handle) holds it.
Result<std::unique_ptr<platform::File>> HoldUserOnLine(platform::FileSystem& fs,
                                                       std::string_view path, uint32_t user);

inline constexpr std::string_view kOnLineElsewhereText =
    "You are already on line at another node. Please call again later.";

// The name prompt's input: echo rules of NameLineEditor, split at ';'.
NameLine ReadNameLine(SessionIo& io);

// The questionnaire for a not-found `name`; appends the record and makes it
// the session's user. False (nothing appended) when the name may not be
// registered; the caller has been told why.
bool RegisterNewUser(Session& session, const std::string& name);

// Conference bytes above 1 are reset; an out-of-range computer type is asked
// again.
void PeriodicCheck(Session& session);

// The stored form of a password for `name`.
std::string HashPassword(Session& session, std::string_view password, std::string_view name);
// True when `typed` (any case) is the password stored in `stored` for `name`.
bool PasswordMatches(Session& session, std::string_view typed, std::string_view name,
                     std::string_view stored);

}  // namespace kite::host
