/*
 * Takes a call from its first prompt to a logged-on session. Logon either accepts a resume file or
 * asks for a name, which leads to a stored record or to a new registration; whoever did not just
 * register must then give the password. The lock-out check, the on-line hold and FinishLogon
 * follow in that order, so the day's counters and the node record change only for a caller who is
 * let on. The steps work on s.user and s.user_number, which must be filled before the password
 * check. A refusal returns false, while a failing user or node file ends in ThrowFatal.
 */
#include "host/users/logon.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/users/call_report.h"
#include "host/users/terminal_settings.h"
#include "host/users/user_settings.h"
#include "msgbase/records/file_locks.h"
#include "msgbase/records/resume_file.h"
#include "msgbase/util/dates.h"
#include "host/io/fatal.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/password_hash.h"

namespace kite::host {

namespace {

// The prompt in CheckPassword spells out "3 tries", so the two must change together.
constexpr int kPasswordTries = 3;
// Names a caller may try in one call before it is ended.
constexpr int kMaxNamesPerCall = 5;
// Also the level whose access applies before the caller is known.
constexpr int kNewUserLevel = 50;
constexpr int kSysopLevel = 255;
// PeriodicCheck asks again for a computer type above this.
constexpr uint8_t kMaxComputerType = 20;

// Limits the value before it is narrowed: an age of 999 becomes 255, where a plain cast would give
// 231.
uint8_t ToByte(std::string_view text) {
  long v = TextToNumber(msgbase::Trim(text));
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<uint8_t>(v);
}

// Questions reset the page count: the caller has read everything up to the
// question, and a "<More>" stop there would eat the first key of the answer.
std::string Field(SessionIo& io, int max_length, bool show_field) {
  io.SetPageLine(1);
  return io.InputField(max_length, show_field);
}
std::string Password(SessionIo& io) {
  io.SetPageLine(1);
  return io.InputPassword();
}

// The resume file is taken once: read, then removed at once so a second
// start on port 255 cannot reuse it.
bool TakeResumeFile(Session& s, msgbase::ResumeFile* out) {
  const std::string path = msgbase::ResumeFileName(s.node);
  auto file = s.fs().Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!file.ok()) return false;
  std::array<uint8_t, msgbase::kResumeFileSize> bytes{};
  size_t got = 0;
  Status st = (*file)->ReadAt(0, bytes, &got);
  // Closes the file before it is removed, since some systems refuse to delete an open file.
  file.value().reset();
  // Removal comes before the contents are judged, so a damaged file is not met again at the next
  // start. A failed removal is only logged and the data is still used.
  Status removed = s.fs().Remove(path);
  if (!removed.ok()) s.Log("   could not remove " + path + ": " + removed.ToString());
  // A short read counts as unreadable: decoding it would mix real bytes with the zeros of the
  // buffer.
  if (!st.ok() || got != bytes.size()) {
    s.Log("   resume file " + path + " unreadable, ignored");
    return false;
  }
  *out = msgbase::DecodeResumeFile(bytes);
  return true;
}

// A resume file is trusted only when fresh and, for a door return, when the
// node record still shows the call in progress.
bool ResumeIsSound(Session& s, const msgbase::ResumeFile& r, bool fast_logon, const UserRecord& u) {
  const platform::DateTime now = s.platform().clock->Now();
  const int now_s = now.hour * 3600 + now.minute * 60 + now.second;
  const int then_s = r.hour * 3600 + r.minute * 60 + r.second;
  int age = now_s - then_s;
  // The clock may have passed midnight since the file was written. Saved at 23:58:00 (86280 s) and
  // read at 00:01:00 (60 s), the age is -86220 + 86400 = 180 s.
  if (age < 0) age += 24 * 3600;
  int max_age_minutes = kResumeMaxAgeMinutes;
  if (!fast_logon) {
    const int limit = s.control.ApplicableAccess(u.access_level).time_limit;
    // Minutes of an earlier day do not count against today's limit.
    const int used = u.last_call_date == msgbase::DateMMDDYY(now) ? u.minutes_today : 0;
    // A door may have run for all the time the user had left. With a limit of 60 and 20 minutes
    // used, 40 minutes are added to the basic age; a user over the limit adds 0 and does not
    // shorten it.
    max_age_minutes += std::max(0, limit - used);
  }
  // An hour or minute out of range is refused whatever age came out of it.
  if (r.hour > 23 || r.minute > 59 || age > max_age_minutes * 60) {
    s.Log("   stale resume file ignored");
    return false;
  }
  if (!fast_logon) {
    // A node record that cannot be read counts as not in use, so the caller falls back to a normal
    // logon.
    auto node = s.nodes->Read(s.node);
    if (!node.ok() || !node->in_use) {
      s.Log("   resume file for a node not in use ignored");
      return false;
    }
  }
  return true;
}

// The sysop's fast logon writes a resume file for record 1 in local mode
// just before logon, on a node that no call holds; a door return finds its
// node still marked in use. Both ask the password.
bool LooksLikeFastLogon(Session& s, const msgbase::ResumeFile& r) {
  if (!r.local || r.port != 0 || r.user_number != 1 || !s.local) return false;
  auto node = s.nodes->Read(s.node);
  // Needs the node free, whereas ResumeIsSound needs it in use for a door return, so one file
  // cannot pass as both. If the read fails the answer is false and the stricter door rules apply.
  return node.ok() && !node->in_use;
}

void SendBanner(Session& s) {
  s.io().SendLine("Kite-3 bbs Version 2.4 Node " + std::to_string(s.node) +
                  " - Written by the Kite-3 team");
}

// Asks for the password until it matches or three tries are used up. A
// password from the name line counts as given but not as one of the tries.
bool CheckPassword(Session& s, const std::string& from_name_line) {
  SessionIo& io = s.io();
  const UserRecord& u = s.user;
  if (msgbase::Trim(u.password).empty()) {
    // An empty password is never accepted: only the sysop can set one.
    io.SendLine("No password is set for this name. Please contact the sysop.");
    s.Log("   " + u.name + " refused: no password set");
    return false;
  }
  // Empty after a resume or when the name line held no password. A wrong one here still leaves the
  // three prompted tries, so one call can have four checks.
  if (!from_name_line.empty()) {
    if (PasswordMatches(s, from_name_line, u.name, u.password)) {
      io.SendLine("Password accepted.");
      return true;
    }
    s.Log("   wrong password for " + u.name + " (name line)");
    ReportCallEvent(s, "failed password for " + u.name);
  }
  for (int attempt = 1; attempt <= kPasswordTries; ++attempt) {
    if (attempt == 1) {
      io.SendText("Please enter your");
    } else {
      // The colour is put back after the try number, so the prompt and later text keep the
      // caller's colour.
      const int saved = io.color();
      io.SetColor(12);
      io.SendText("Try #" + std::to_string(attempt) + ":");
      io.SetColor(saved);
    }
    io.SendText(" Password (3 tries) > ");
    const std::string typed = Password(io);
    if (PasswordMatches(s, typed, u.name, u.password)) {
      io.SendLine("Password accepted.");
      return true;
    }
    io.SendLine("Incorrect password.");
    // The log gets the name and the try number, not the typed text, which may be close to the real
    // password.
    s.Log("   wrong password for " + u.name + " (try " + std::to_string(attempt) + ")");
    ReportCallEvent(s, "failed password for " + u.name);
  }
  s.Log("   " + u.name + " disconnected after " + std::to_string(kPasswordTries) +
        " wrong passwords");
  return false;
}

Result<bool> SysopRecordExists(Session& s) {
  auto count = s.users->Count();
  if (!count.ok()) return count.status();
  return *count > 1;
}

void IgnoreInternationalAreas(Session& s, UserRecord* u) {
  for (const AreaEntry& a : s.control.areas) {
    // Area numbers outside the last-read table are passed over; they would index beyond it.
    if (!a.international || a.number < 1 || a.number > msgbase::kMaxLastreadArea) continue;
    uint16_t& lr = u->last_read[a.number];
    // An area is ignored when its last-read value carries the offset, and the old position stays
    // readable beneath it: 5 becomes offset + 5. The test keeps the offset from being added twice.
    if (lr < msgbase::kIgnoredLastreadOffset) lr += msgbase::kIgnoredLastreadOffset;
  }
}

// Changes today's counters in memory; nothing is written here. A speed without a case, such as
// 14400, adds to logons but to none of the speed counters.
void CountNewLogon(Session& s) {
  DayStatsRecord& t = s.today;
  ++t.logons;
  switch (s.port_speed) {
    case 0:
      ++t.calls_local;
      break;
    case 300:
      ++t.calls_300;
      break;
    case 1200:
      ++t.calls_1200;
      break;
    case 2400:
      ++t.calls_2400;
      break;
    case 4800:
      ++t.calls_4800;
      break;
    case 9600:
      ++t.calls_9600;
      break;
    default:
      break;
  }
  // Zero is male and any other value counts as female, matching how RegisterNewUser stores the
  // answer.
  if (s.user.sex == 0) {
    ++t.male_calls;
  } else {
    ++t.female_calls;
  }
}

void WriteNodeAtLogon(Session& s, const std::string& stamp) {
  auto read = s.nodes->Read(s.node);
  // Starts from the stored record so that fields not set below keep their values. If it cannot be
  // read, a fresh record takes its place.
  NodeRecord n = read.ok() ? *read : NodeRecord{};
  n.paged_by = 0;
  n.user_name = s.user.name;
  // The resume checks depend on this mark: a door return is accepted only while it is set.
  n.in_use = true;
  n.in_chat = false;
  n.at_menu = true;
  n.activity = 0;
  n.logon_time = msgbase::Cut(stamp, 20);
  n.access_level = s.user.access_level;
  n.reserved_161 = 0;
  Status st = s.nodes->Write(n, s.node);
  // Fatal, because without the record the node would not show this call.
  if (!st.ok()) ThrowFatal(st);
}

// Steps after the caller is known: counters, session setup, logs, node.
void FinishLogon(Session& s, bool resumed, bool fast_logon) {
  SessionIo& io = s.io();
  // The record as taken from the file: the call's changes are measured from it.
  s.SetStoredUser(s.user);
  const platform::DateTime now = s.platform().clock->Now();
  UserRecord& u = s.user;
  // A return from a door belongs to the same call and is not counted again.
  if (!resumed) ++u.logons;
  // On the first logon of a new day the old minutes move to the total: 400 in total and 35 from
  // the last day give 435 and 0. This must come after SetStoredUser, so that it counts as a change
  // of this call.
  if (u.last_call_date != msgbase::DateMMDDYY(now)) {
    u.total_minutes += u.minutes_today;
    u.minutes_today = 0;
  }
  io.RequestFullStatusBar();
  // Modes 0 and 1 are shown without ANSI codes; from 2 up they are used.
  io.SetAnsi(u.graphics_mode >= 2);
  // Replaces the new-user access that Logon set for the unknown caller. The conference choice on
  // the next line reads it.
  s.access = s.control.ApplicableAccess(u.access_level);
  if (s.access.logon_conference != 0) SelectConference(s, s.access.logon_conference);
  // The sysop is known by the configured name, without regard to case or outer blanks, and not by
  // level or record number.
  s.is_sysop = msgbase::UpperCase(msgbase::Trim(u.name)) == msgbase::UpperCase(msgbase::Trim(s.config().sysop_name));
  s.logged_on = true;
  // Lifts the deadline that Logon set for a remote caller; it covers only the time until the
  // caller is known.
  io.SetLogonDeadline(0);
  io.SetTimeWatch(true);
  io.SendLine();
  const std::string stamp = TimeStamp(now);
  const char* how = fast_logon ? " sysop fast-logon on "
                    : resumed  ? " returned from door on "
                               : " logged on ";
  s.Log(u.name + how + stamp);
  const std::string address = CallerAddress();
  if (!address.empty() && !s.local) s.Log("   from " + address);
  ReportCallEvent(s, std::string(resumed ? "resumed " : "logon ") + u.name);
  // Skipped after a door, where the caller was already counted and PeriodicCheck had its chance to
  // ask.
  if (!resumed) {
    CountNewLogon(s);
    PeriodicCheck(s);
  }
  // Registration accepts a blank alias; it is filled here with the first 20 characters of the
  // name.
  if (u.alias.empty()) u.alias = msgbase::Cut(u.name, 20);
  WriteNodeAtLogon(s, stamp);
}

// The user's on-line mark, held for the rest of the call.
struct OnLineHold {
  std::unique_ptr<platform::File> file;
};

// Two sessions of one user would each write the record back over the other's.
// The sysop at the console is let on even so (a line in the log says it).
bool TakeOnLineHold(Session& s) {
  auto hold = HoldUserOnLine(s.fs(), s.users->path(), s.user_number);
  if (hold.ok()) {
    // The lock lasts as long as the file is open, so the file goes into the session's state. Held
    // in a local variable it would be released on return.
    s.State<OnLineHold>().file = std::move(*hold);
    return true;
  }
  // Only a busy lock means another session. With any other error it is unknown whether the user is
  // on line, so the call ends.
  if (!hold.status().IsBusy()) ThrowFatal(hold.status());
  if (s.local) {
    s.Log("   " + s.user.name + " is on line at another node too");
    return true;
  }
  s.io().SendLine();
  s.io().SendLine(kOnLineElsewhereText);
  s.Log("   " + s.user.name + " refused: on line at another node");
  return false;
}

// The name loop: returns with s.user loaded (found) or registered; false
// when the caller left. *password is the name line's password.
enum class Known { kFound, kRegistered, kLeft };

Known AskName(Session& s, std::string* password) {
  SessionIo& io = s.io();
  // Each pass counts, also one with a malformed name, because continue raises the count too. Five
  // lines are read; the sixth pass ends the call before it asks.
  for (int names = 0;; ++names) {
    if (names == kMaxNamesPerCall) {
      io.SendLine("Too many names tried. Goodbye!");
      s.Log("   disconnected after " + std::to_string(kMaxNamesPerCall) + " names");
      return Known::kLeft;
    }
    io.SendLine();
    io.SendLine("Please enter your FULL name below:");
    io.SendText("> ");
    NameLine line = ReadNameLine(io);
    switch (CheckNameLine(line)) {
      case NameProblem::kOneWord:
        io.SendLine("Your name MUST be two or more words.");
        continue;
      case NameProblem::kSemicolonLeft:
        io.SendLine("Possible entries are:");
        io.SendLine("  \"[FIRSTNAME] [LASTNAME]\"            to specify only your name.");
        io.SendLine(
            "  \"[FIRSTNAME] [LASTNAME];[PASSWORD]\" to specify both your name and password.");
        continue;
      case NameProblem::kNone:
        break;
    }
    io.SendText("Standby, Searching user list...");
    UserRecord found;
    auto number = s.users->FindUser(
        line.name, [&io] { io.SendText("."); }, &found);
    if (!number.ok()) ThrowFatal(number.status());
    io.SendLine();
    // User numbers start at 1; zero means that the name was not found.
    if (*number != 0) {
      s.user = found;
      s.user_number = *number;
      *password = line.password;
      return Known::kFound;
    }
    for (;;) {
      io.SendLine("Your name was not found in the records.");
      io.SendText("Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? ");
      const std::string answer = msgbase::UpperCase(io.InputText());
      // An empty answer gives 0, which matches no letter, so the question is asked again.
      const char c = answer.empty() ? 0 : answer[0];
      // Leaves only the inner loop: the outer one then asks for a new name and counts it.
      if (c == 'C') break;
      if (c == 'D') {
        io.SendLine("Goodbye, Call again soon!");
        return Known::kLeft;
      }
      if (c == 'R') {
        if (RegisterNewUser(s, line.name)) return Known::kRegistered;
        break;  // refused: ask for another name
      }
    }
  }
}

}  // namespace

namespace {
platform::PasswordHasher& Hasher(Session& session) {
  platform::PasswordHasher* hasher = session.platform().hasher;
  // Without the board's hasher no password could be checked or kept safely.
  if (hasher == nullptr) ThrowFatal(Status::NotSupported("no password hasher"));
  return *hasher;
}
}  // namespace

// Marks a user as on line by locking one byte of the user file, chosen by the user number, so
// different users do not block each other. The returned file owns the lock, and the caller must
// keep it open for as long as the mark is needed.
Result<std::unique_ptr<platform::File>> HoldUserOnLine(platform::FileSystem& fs,
                                                       std::string_view path, uint32_t user) {
  auto file = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenExisting);
  if (!file.ok()) return file.status();
  // Does not wait: a lock held elsewhere comes back at once as an error, which TakeOnLineHold
  // reads as the user being on line. The file is then closed on return.
  KITE_RETURN_IF_ERROR((*file)->Lock(msgbase::UserOnLineByte(user), 1,
                                     platform::LockMode::kExclusive, platform::Wait::kNoWait));
  return std::move(*file);
}

// Outer blanks and case do not matter: "Secret" and " SECRET " are hashed alike. PasswordMatches
// must prepare the typed text in the same way, and with the same name, or stored passwords would
// stop matching.
std::string HashPassword(Session& session, std::string_view password, std::string_view name) {
  return Hasher(session).Hash(msgbase::UpperCase(msgbase::Trim(password)), name, kPasswordWidth);
}

bool PasswordMatches(Session& session, std::string_view typed, std::string_view name,
                     std::string_view stored) {
  typed = msgbase::Trim(typed);
  // Blank input is refused before the hasher is asked, whatever the record holds.
  if (typed.empty()) return false;
  return Hasher(session).Verify(msgbase::UpperCase(typed), name, stored);
}

NameLine ReadNameLine(SessionIo& io) {
  NameLineEditor editor;
  for (;;) {
    const char c = static_cast<char>(io.ReadInputChar());
    // Only a carriage return ends the line, and it is not passed to the editor. Other characters
    // go through Take, which decides what is echoed; an empty echo sends nothing.
    if (c == '\r') break;
    const std::string echo = editor.Take(c);
    if (!echo.empty()) io.SendText(echo);
  }
  io.SendLine();
  return SplitNameLine(editor.text());
}

// A missing or empty setting, or one out of range, gives the default. A value that is too small or
// too large is not moved to the nearest bound.
int LogonTimeLimitSeconds(const char* setting) {
  if (setting == nullptr || *setting == '\0') return kDefaultLogonSeconds;
  const long v = TextToNumber(setting);
  if (v < kMinLogonSeconds || v > kMaxLogonSeconds) return kDefaultLogonSeconds;
  return static_cast<int>(v);
}

bool Logon(Session& s) {
  SessionIo& io = s.io();
  if (!s.local) {
    // A remote call gets a fixed time from the start to be known: typing a
    // key now and then must not hold a node without logging on.
    const char* setting = std::getenv("KITE_LOGON_SECONDS");
    const int limit = LogonTimeLimitSeconds(setting);
    // Compared as text, so a setting that is not written exactly like the number in use is logged;
    // "0120" gets the notice too.
    if (setting != nullptr && *setting != '\0' && std::to_string(limit) != setting) {
      s.Log("   KITE_LOGON_SECONDS must be " + std::to_string(kMinLogonSeconds) + " to " +
            std::to_string(kMaxLogonSeconds) + "; " + std::to_string(limit) + " used");
    }
    // Widened to 64 bits before multiplying, so the milliseconds cannot overflow an int. The
    // monotonic clock keeps the limit right when the wall clock is changed.
    io.SetLogonDeadline(s.platform().clock->MonotonicMs() + int64_t{limit} * 1000);
  }
  s.access = s.control.ApplicableAccess(kNewUserLevel);
  s.user.graphics_mode = 0;
  io.SetAnsi(false);
  io.StartTimer(kTimerLogon);
  // Before anything is shown: the caller's terminal decides how it is sent.
  DetectTerminal(s);

  bool resumed = false;
  bool fast_logon = false;
  std::string password;
  bool registered = false;
  if (s.resume) {
    msgbase::ResumeFile r;
    // TakeResumeFile runs first, so the file is used up even when its user number is 0 and it is
    // then ignored.
    if (TakeResumeFile(s, &r) && r.user_number != 0) {
      auto rec = s.users->Read(r.user_number);
      // Must be known before ResumeIsSound, which applies different rules to a fast logon and a
      // door return.
      fast_logon = LooksLikeFastLogon(s, r);
      if (rec.ok() && !rec->name.empty() && ResumeIsSound(s, r, fast_logon, *rec)) {
        // Only the time of day comes from the file; the date is today's. The logon timer then runs
        // from the stored start, so the time spent in the door still counts.
        platform::DateTime start = s.platform().clock->Now();
        start.hour = r.hour;
        start.minute = r.minute;
        start.second = r.second;
        start.hundredths = r.hundredths;
        io.SetTimer(kTimerLogon, start);
        s.user = *rec;
        s.user_number = r.user_number;
        resumed = true;
      }
    }
    if (!resumed) s.resume = false;  // the caller logs on normally
  }
  if (!resumed) {
    SendBanner(s);
    ShowTextFile(s, s.config().prelog_file);
    switch (AskName(s, &password)) {
      case Known::kLeft:
        return false;
      case Known::kRegistered:
        registered = true;
        break;
      case Known::kFound:
        break;
    }
  }
  // A new user has just chosen a password and is not asked for it. A resumed caller is asked,
  // since the resume file alone does not prove who is at the keyboard.
  if (!registered && !CheckPassword(s, password)) return false;
  // Level 0 means locked out. It is tested after the password, so that a caller who does not know
  // the password is not told about the lock.
  if (s.user.access_level == 0) {
    io.SendLine();
    io.SendLine("Your access to this system has been locked out. Please contact the sysop.");
    s.Log("   " + s.user.name + " refused: locked out");
    return false;
  }
  // Taken only after the password is right; otherwise wrong tries under a name could keep its
  // owner from logging on.
  if (!TakeOnLineHold(s)) return false;
  // The file may look like a fast logon and still be refused as stale. The caller has then logged
  // on by name, and the log must not call it a fast logon.
  FinishLogon(s, resumed, resumed && fast_logon);
  ApplyTerminalSetting(s);
  return true;
}

bool RegisterNewUser(Session& s, const std::string& name) {
  SessionIo& io = s.io();
  auto sysop_exists = SysopRecordExists(s);
  if (!sysop_exists.ok()) ThrowFatal(sysop_exists.status());
  switch (CheckNewUserName(name, s.config().sysop_name, *sysop_exists)) {
    case RegistrationRefusal::kNone:
      break;
    case RegistrationRefusal::kReserved:
      io.SendLine();
      io.SendLine("Sorry, that name cannot be registered. Please choose another.");
      s.Log("   refused to register the name " + name);
      return false;
    case RegistrationRefusal::kSysopFirst:
      io.SendLine();
      io.SendLine("Sorry, new users cannot be registered until the sysop has registered.");
      s.Log("   refused to register " + name + ": no sysop record yet");
      return false;
  }
  const bool is_sysop = msgbase::UpperCase(name) == msgbase::UpperCase(msgbase::Trim(s.config().sysop_name));
  if (is_sysop && !s.local) {
    // Whoever registers under the sysop's name while record 1 is missing gets
    // the sysop's rights, so that is only done at the board's own console.
    io.SendLine();
    io.SendLine("Sorry, the sysop's account can only be created at the console.");
    s.Log("   refused to register " + name + " from a remote line: sysop account");
    return false;
  }

  if (is_sysop) {
    // The new-user text tells callers they wait for validation; the sysop's
    // own record starts validated with full access instead.
    io.SendLine();
    io.SendLine("This is the sysop's account: it starts validated, with full access.");
  } else {
    ShowTextFile(s, s.config().new_user_file);
  }
  io.SendLine();

  UserRecord u;
  // From here on u.name is what counts: it is the cut form that is stored and searched for.
  u.name = msgbase::Cut(name, 30);
  for (;;) {
    io.SendLine();
    io.SendLine("In order to access this system regularly, you should have a password.");
    io.SendLine("A password is a word that you will be required to enter in order to");
    io.SendLine("gain access to the bbs. This will prevent other users from logging");
    io.SendLine("on under your name.");
    io.SendLine();
    io.SendText("Please enter a password to use (10 chars max) ? ");
    const std::string pw = std::string(msgbase::Trim(Password(io)));
    if (!pw.empty()) {
      // Hashed with the cut name, because CheckPassword later verifies with the name from the
      // record. With the full name, a longer one would never match.
      u.password = HashPassword(s, msgbase::Cut(pw, kPasswordWidth), u.name);
      break;
    }
  }

  // One blank answer among the four repeats the whole block, including those already given.
  do {
    io.SendLine("The next several questions will ask you for your phone number, ");
    io.SendLine("mailing address, and other personal information. This is for");
    io.SendLine("use of the sysop only and will not be shared with any other");
    io.SendLine("person.");
    io.SendLine();
    io.SendLine("Please enter your street address (excluding city and state) below.");
    io.SendLine("There is a maximum limit of 32 characters for the data.");
    io.SendText("Street address > ");
    u.street_address = std::string(msgbase::Trim(Field(io, 32, true)));
    io.SendText("What city are you calling from ? ");
    u.city = msgbase::UpperCase(msgbase::Trim(Field(io, 10, true)));
    io.SendLine("Please enter a 2-digit state-code for the state in which you");
    io.SendText("live: (i.e. California = CA)");
    u.state = msgbase::UpperCase(msgbase::Trim(Field(io, 2, true)));
    io.SendText("What is your zip-code ? ");
    u.zip = std::string(msgbase::Trim(Field(io, 5, true)));
  } while (u.street_address.empty() || u.city.empty() || u.state.empty() || u.zip.empty());

  do {
    io.SendLine();
    u.data_phone = EnterDataPhone(io, PhoneWording::kRegistration);
  } while (u.data_phone.empty());
  do {
    io.SendLine();
    u.voice_phone = EnterVoicePhone(io, PhoneWording::kRegistration);
  } while (u.voice_phone.empty());

  io.SendLine("Please enter your age. This is primarily just a question we ask ");
  io.SendLine("to provide statistical information on what age group uses bbs ");
  io.SendLine("systems. ");
  io.SendText("Your age > ");
  u.age = ToByte(Field(io, 3, true));

  io.SendLine("Please enter if you are [M]ale or [F]emale. Again, this is just");
  io.SendLine("used to provide useful information about who uses bbs systems.");
  io.SendText("Sex: (M/F) ");
  const std::string sex = Field(io, 1, true);
  // Any answer but M, also a blank one, is stored as 1.
  u.sex = (sex == "M" || sex == "m") ? 0 : 1;

  io.SendLine("Now, you are required to enter your computer type. This information");
  io.SendLine("is used to determine what special areas you should be allowed into");
  io.SendLine("and as statistical information. Please choose from the choices");
  io.SendLine("below: ");
  io.SendLine();
  u.computer_type = ChooseComputerType(s);

  // Read once before the loop and used for each alias that is tried.
  const UserNames known = ReadUserNames(s);
  for (;;) {
    io.SendLine("You may enter a twenty character \"alias\" that you may use in alias-");
    io.SendLine("allowed message bases and doors. If you do not wish to use an alias,");
    io.SendLine("then just enter a blank line.");
    io.SendText("Alias > ");
    const std::string alias = std::string(msgbase::Trim(Field(io, 20, false)));
    // The caller's own name is accepted as alias even when AliasRefused objects. The number 0 is
    // passed because this user has no record yet.
    if (AliasRefused(s, known, alias, 0) && msgbase::UpperCase(alias) != msgbase::UpperCase(u.name)) {
      const int saved = io.color();
      io.SetColor(4);
      io.SendLine("Somebody already has that alias!!");
      io.SetColor(saved);
      continue;
    }
    u.alias = alias;
    break;
  }

  io.SendLine("Thank you for completing this questionairre. If at any time, you");
  io.SendLine("should need to change any of the following information, it can be");
  io.SendLine("done easily from the \"user profile\" command in the utilities");
  io.SendLine("menu.");
  io.SendLine();

  const platform::DateTime now = s.platform().clock->Now();
  u.access_level = kNewUserLevel;
  // FinishLogon raises this to 1 for the first call. With today's date in the next line it also
  // sees no change of day.
  u.logons = 0;
  u.last_call_date = msgbase::DateMMDDYY(now);
  u.minutes_today = 0;
  u.posts = 1;
  u.post_minutes = 1;
  u.uploads = 1;
  u.upload_kbytes = 1;
  u.upload_minutes = 1;
  u.default_protocol = 'X';
  u.flags = 0;
  if (is_sysop) {
    // The board's first record is its sysop's: without full access nobody
    // could run the board's maintenance.
    u.access_level = kSysopLevel;
    u.flags = msgbase::kUserValidated;
    u.access_flags.fill(true);
  }
  io.ClearScreen();
  io.SendLine("Setting All NATIONAL/INERNATIONAL echos to ignore status.");
  io.SendLine();
  IgnoreInternationalAreas(s, &u);

  for (;;) {
    io.SendText("Graphics: [N]one, [A]scii, [C]olor, [M]usic, [H]elp ? ");
    const std::string answer = msgbase::UpperCase(io.InputText());
    const char c = answer.empty() ? 0 : answer[0];
    if (c == 'H') {
      ShowTextFile(s, s.config().graphics_help_file);
      continue;
    }
    const int mode = GraphicsModeFromLetter(c);
    // Plain modes send no codes and are taken at once; the higher ones must pass the colour test
    // below.
    if (mode == 0 || mode == 1) {
      u.graphics_mode = static_cast<uint8_t>(mode);
      break;
    }
    // A letter that is not known gives a negative mode. After an empty answer the question is just
    // repeated, without the hint.
    if (mode < 0) {
      if (c != 0) io.SendLine("Please answer N, A, C, M or H.");
      continue;
    }
    // The test needs ANSI on for SetColor to have an effect. It goes off again after the answer,
    // so that a terminal which failed gets plain text for the next question.
    io.SetAnsi(true);
    io.SendText("ANSI TEST: ");
    const int saved = io.color();
    for (int colour = 1; colour <= 15; ++colour) {
      io.SetColor(colour);
      io.SendText(std::to_string(colour) + " ");
    }
    io.SetColor(saved);
    io.SendLine();
    io.SendLine("If on the line above, you received a lot of garbage then your terminal");
    io.SendLine("program does not support ANSI COLOR/MUSIC and the ANSI COLOR/MUSIC");
    io.SendLine("must be deactivated.");
    io.SendLine();
    io.SendText("Did you receive garbage (Y/N) ? ");
    const std::string garbage = msgbase::UpperCase(io.InputText());
    io.SetAnsi(false);
    // Only an answer starting with N accepts the mode. Y, a blank or anything else leads back to
    // the graphics question.
    if (!garbage.empty() && garbage[0] == 'N') {
      u.graphics_mode = static_cast<uint8_t>(mode);
      break;
    }
  }
  // Stays off for the rest of the registration; FinishLogon turns it on from graphics_mode.
  io.SetAnsi(false);

  // The questionnaire takes minutes: another node may have registered the
  // same name meanwhile.
  auto again = s.users->FindUser(
      u.name, [] {}, nullptr);
  if (!again.ok()) ThrowFatal(again.status());
  // The search uses the cut name, so a name of more than 30 characters can also turn out to be
  // taken here.
  if (*again != 0) {
    io.SendLine("Sorry, that name cannot be registered. Please choose another.");
    s.Log("   refused to register the name " + name + ": registered meanwhile");
    return false;
  }
  auto number = s.users->Append(u);
  if (!number.ok()) ThrowFatal(number.status());
  // Between the search and the append another node can still add a record. The sysop's must be
  // number 1; any other number shows that this race was lost.
  if (is_sysop && *number != 1) {
    // Another node registered first: this record must not carry the sysop's
    // name with full access.
    u.access_level = 0;
    u.flags = 0;
    u.access_flags.fill(false);
    Status st = s.users->Write(u, *number);
    if (!st.ok()) ThrowFatal(st);
    io.SendLine("Sorry, that name cannot be registered. Please choose another.");
    s.Log("   refused to register the name " + name);
    return false;
  }
  // The session gets the new user only after the append has worked, so the refusals above do not
  // leave a half-made user in it.
  s.user = u;
  s.user_number = *number;
  s.Log("   registered as a new user");
  return true;
}

void PeriodicCheck(Session& s) {
  UserRecord& u = s.user;
  bool reset = false;
  for (int c = 1; c <= msgbase::kMaxMemberConference; ++c) {
    // Membership is 0 or 1, so a larger value shows that the table holds something else. One such
    // entry clears all conferences: 1, 0, 7 becomes 0, 0, 0, because the other entries cannot be
    // relied on either.
    if (u.conference_member[c] > 1) reset = true;
  }
  if (reset) {
    for (int c = 1; c <= msgbase::kMaxMemberConference; ++c) u.conference_member[c] = 0;
  }
  // The new type is set in the session's copy of the record; nothing is written to the user file
  // here.
  if (u.computer_type > kMaxComputerType) {
    SessionIo& io = s.io();
    io.SendLine();
    io.SendLine("Periodic maintenance is required. Please enter your computer");
    io.SendLine("type below: ");
    u.computer_type = ChooseComputerType(s);
  }
}

}  // namespace kite::host
