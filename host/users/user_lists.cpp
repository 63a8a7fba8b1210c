// The caller's profile (6), the user list (7), and the sysop's lists and
// validation commands (21 to 25).

#include <algorithm>
#include <functional>
#include <string>

#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/users/listing.h"
#include "host/users/logon_rules.h"
#include "host/users/user_maintenance.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::RightAligned;
using msgbase::UserRecord;

enum class PauseAnswer { kContinue, kStop, kNonstop };

// Only the first letter counts, and anything but S or N, an empty answer included, continues the
// list.
PauseAnswer AskContinue(SessionIo& io, int color) {
  const int saved = io.color();
  io.SetColor(color);
  io.SendText("Continue, Stop, Nonstop ? ");
  io.SetColor(saved);
  const std::string answer = msgbase::UpperCase(msgbase::Trim(io.InputText()));
  // Wipes the prompt so that the next row starts on a clean line: the prompt takes 26 columns, and
  // 40 leave room for a short answer.
  io.SendText("\r" + std::string(40, ' ') + "\r");
  if (answer.starts_with("S")) return PauseAnswer::kStop;
  if (answer.starts_with("N")) return PauseAnswer::kNonstop;
  return PauseAnswer::kContinue;
}

// Pauses after `first` rows, then after every `then` rows, until Nonstop.
class ListPager {
 public:
  // `next_` holds the row count at which the next pause falls. With 21 and 23 the pauses come
  // after rows 21, 44 and 67.
  ListPager(SessionIo& io, int color, int first, int then)
      : io_(io), color_(color), next_(first), then_(then) {}
  // After a row: false when the caller stopped the list.
  bool Row() {
    // Once Nonstop is chosen the test ends before the count, so no later row can pause.
    if (nonstop_ || ++rows_ < next_) return true;
    next_ += then_;
    switch (AskContinue(io_, color_)) {
      case PauseAnswer::kStop: return false;
      case PauseAnswer::kNonstop: nonstop_ = true; return true;
      case PauseAnswer::kContinue: return true;
    }
    return true;
  }

 private:
  SessionIo& io_;
  int color_;
  int rows_ = 0;
  int next_;
  int then_;
  bool nonstop_ = false;
};

// Keeps the caller's page pause off while a list pauses itself.
class PagePauseOff {
 public:
  explicit PagePauseOff(SessionIo& io) : io_(io), saved_(io.page_pause()) { io.SetPagePause(false); }
  // The destructor restores the setting on every way out, including an exception from a failed
  // read.
  ~PagePauseOff() { io_.SetPagePause(saved_); }

 private:
  SessionIo& io_;
  bool saved_;
};

// Serves both sysop lists: level 0 is locked out, and any other level without the validated mark
// is unvalidated. A locked-out user thus never appears among the unvalidated ones.
void UserTable(Session& s, bool locked_out) {
  SessionIo& io = s.io();
  PagePauseOff no_pause(io);
  io.ClearScreen();
  ColoredLine(io, 2, "Name                 Logons Time Voice      Data");
  ColoredLine(io, 2, "-------------------- ------ ---- ---------- ----------");
  // Phone numbers are for the sysop's eyes only.
  const bool phones = s.is_sysop;
  // The two heading lines and 21 rows fill 23 lines; later pages have no heading and take 23 rows.
  ListPager pager(io, 12, 21, 23);
  bool any = false;
  ForEachUser(s, [&](uint32_t, const UserRecord& u) {
    const bool listed = locked_out ? u.access_level == 0 : u.access_level != 0 && !u.validated();
    // Users who are not listed return before the pager, so only printed rows count towards a
    // pause.
    if (!listed) return true;
    any = true;
    ColoredLine(io, 15,
                msgbase::Fit(u.name, 20) + RightAligned(std::to_string(u.logons), 7) +
                    RightAligned(std::to_string(u.total_minutes), 5) +
                    RightAligned(phones ? u.voice_phone : "", 11) +
                    RightAligned(phones ? u.data_phone : "", 11));
    return pager.Row();
  });
  if (!any) ColoredLine(io, 15, "None found");
}

// Sets or clears the validated mark of record `number` (read as `u`), and
// raises the level to VALIDATEDLEVEL when validating. Merged with the stored
// record, so a user on line elsewhere keeps what that node changed.
void StoreValidation(Session& s, uint32_t number, const UserRecord& u, bool validated) {
  // The change is made on a copy, because WriteMerged needs the record both before and after.
  UserRecord changed = u;
  if (validated) {
    changed.flags |= msgbase::kUserValidated;
    const int level = s.config().validated_level;
    // The level is only ever raised: with a validated level of 20, a user at 10 goes to 20 and one
    // at 50 stays at 50. Taking the mark away leaves the level alone.
    if (level > changed.access_level) changed.access_level = static_cast<uint8_t>(level);
  } else {
    // The ~ operator works on int, so the mask is cast back to the 16 bits of the flags.
    changed.flags &= static_cast<uint16_t>(~msgbase::kUserValidated);
  }
  // A user who already has the wanted state causes no write and no log line.
  if (changed == u) return;
  UserRecord written;
  FatalIfError(s.users->WriteMerged(number, u, changed, &written));
  // When the record is the caller's own, the session's copy gets the same change; otherwise s.user
  // would still hold the old mark and level.
  if (number == s.user_number && s.logged_on) s.user = MergeUserRecord(u, changed, s.user);
  s.Log(std::string(validated ? "   validated " : "   unvalidated ") + written.name);
}

void ValidationByName(Session& s, bool validated) {
  SessionIo& io = s.io();
  io.SendText("Name ? ");
  const std::string name = msgbase::UpperCase(msgbase::Trim(io.InputField(30, true)));
  bool found = false;
  ForEachUser(s, [&](uint32_t n, const UserRecord& u) {
    // The walk goes on after a match, so every record with that name is changed. An empty answer
    // matches nobody and ends in "Not found!".
    if (name.empty() || msgbase::UpperCase(msgbase::Trim(u.name)) != name) return true;
    found = true;
    StoreValidation(s, n, u, validated);
    return true;
  });
  if (!found) {
    io.SendLine("Not found!");
  } else {
    io.SendLine(validated ? "User found and validated" : "User found and unvalidated");
  }
}

}  // namespace

// Calls `visit` for records 1 to the last, in order; stops when it says so.
void ForEachUser(Session& s, const std::function<bool(uint32_t, const UserRecord&)>& visit) {
  // The count is taken once, so users added during the walk are not visited. Each record is read
  // only when its turn comes, and a failed read is fatal instead of being skipped.
  auto count = s.users->Count();
  if (!count.ok()) ThrowFatal(count.status());
  for (uint32_t i = 1; i < *count; ++i) {
    auto r = s.users->Read(i);
    if (!r.ok()) ThrowFatal(r.status());
    if (!visit(i, *r)) return;
  }
}

// Rounds to the nearest whole number, halves upwards, without floating point: 7 over 2 gives (14 +
// 2) / 4 = 4, and 4 over 3 gives (8 + 3) / 6 = 1. A zero divisor gives 0, so users with no
// activity need no special case.
long RoundedRatio(uint64_t dividend, uint64_t divisor) {
  if (divisor == 0) return 0;
  return static_cast<long>((dividend * 2 + divisor) / (divisor * 2));
}

// Multiplies before dividing to keep the precision: 1 of 3 gives 100 over 3, which is 33.
long RoundedPercent(uint64_t part, uint64_t whole) { return RoundedRatio(part * 100, whole); }

void ShowProfile(Session& s) {
  SessionIo& io = s.io();
  const UserRecord& u = s.user;
  s.Log("   displayed user profile");
  io.ClearScreen();
  const int normal = io.default_color();
  // Returns the width it printed, label and value together, which `row` needs to work out the gap
  // before the right half.
  auto half = [&](std::string_view label, const std::string& value) {
    io.SetColor(normal);
    io.SendText(label);
    Colored(io, 15, value);
    return label.size() + value.size();
  };
  auto row = [&](std::string_view left, const std::string& lvalue, std::string_view right,
                 const std::string& rvalue) {
    const size_t used = half(left, lvalue);
    // An empty right label leaves out the gap and the right half, for rows with a single value.
    if (!right.empty()) {
      io.SendText(msgbase::ColumnGap(used, 39));
      half(right, rvalue);
    }
    io.SendLine();
  };
  // The share is of the user's total time; a new user with 0 total minutes gets 0%.
  auto pct = [&](uint16_t minutes) {
    return std::to_string(RoundedPercent(minutes, u.total_minutes)) + "%";
  };
  auto avg = [](uint64_t a, uint64_t b) { return std::to_string(RoundedRatio(a, b)); };
  row("     Name: ", msgbase::ProperName(u.name), " Percent Post: ", pct(u.post_minutes));
  row("    Alias: ", msgbase::ProperName(u.alias), " Percent Read: ", pct(u.read_minutes));
  row("   Access: ", std::to_string(u.access_level), " Percent Dnld: ", pct(u.download_minutes));
  row("   Logons: ", std::to_string(u.logons), " Percent Upld: ", pct(u.upload_minutes));
  row("     Time: ", std::to_string(u.total_minutes), " Percent Door: ", pct(u.door_minutes));
  io.SendLine();
  row("    Posts: ", std::to_string(u.posts), "Avg time/post: ", avg(u.post_minutes, u.posts));
  row("Post-time: ", std::to_string(u.post_minutes), "", "");
  io.SendLine();
  // This average runs the other way from the rest: messages per minute, not minutes per message.
  // 30 messages in 12 minutes show as 3, rounded up from 2.5.
  row("     Read: ", std::to_string(u.messages_read), "Avg read/time: ",
      avg(u.messages_read, u.read_minutes));
  row("Read-time: ", std::to_string(u.read_minutes), "", "");
  io.SendLine();
  row("Downloads: ", std::to_string(u.downloads), "Avg time/dnld: ",
      avg(u.download_minutes, u.downloads));
  row("Dnld-kbyt: ", std::to_string(u.download_kbytes), "Avg kbyt/dnld: ",
      avg(u.download_kbytes, u.downloads));
  row("Dnld-time: ", std::to_string(u.download_minutes), "", "");
  io.SendLine();
  row("  Uploads: ", std::to_string(u.uploads), "Avg time/upld: ",
      avg(u.upload_minutes, u.uploads));
  row("Upld-kbyt: ", std::to_string(u.upload_kbytes), "Avg kbyt/upld: ",
      avg(u.upload_kbytes, u.uploads));
  row("Upld-time: ", std::to_string(u.upload_minutes), "", "");
  io.SendLine();
  row("    Doors: ", std::to_string(u.door_uses), "Avg time/door: ",
      avg(u.door_minutes, u.door_uses));
  row("Door-time: ", std::to_string(u.door_minutes), "", "");
  io.SendLine();
  io.SetColor(normal);
}

void ListUsers(Session& s) {
  SessionIo& io = s.io();
  s.Log("   listed users");
  PagePauseOff no_pause(io);
  io.ClearScreen();
  // Where callers live is shown only to the sysop and to the levels the
  // sysop allows.
  const bool from = s.is_sysop || s.user.access_level >= s.config().user_list_level;
  ColoredLine(io, 14, from ? "Name                      From                " : "Name");
  ColoredLine(io, 14, from ? "------------------------- --------------------"
                           : "-------------------------");
  ListPager pager(io, 11, 25, 25);
  ForEachUser(s, [&](uint32_t, const UserRecord& u) {
    // The name is fitted to 26 columns, the 25 dashes of the heading and a space, so the places
    // line up under "From".
    ColoredLine(io, 15, from ? msgbase::Fit(u.name, 26) + u.city + "," + u.state : u.name);
    return pager.Row();
  });
}

void ListUnvalidatedUsers(Session& s) { UserTable(s, false); }
void ListLockedOutUsers(Session& s) { UserTable(s, true); }

// Each answer is stored before the next user is read, so Quit keeps the decisions already made. An
// empty or unknown answer skips the user.
void ValidationWalk(Session& s) {
  SessionIo& io = s.io();
  bool asked = false;
  ForEachUser(s, [&](uint32_t n, const UserRecord& u) {
    if (u.access_level == 0 || u.validated()) return true;
    asked = true;
    io.SendText(u.name + " Validate, Delete (lock-out), Skip, Quit ? ");
    const std::string answer = msgbase::UpperCase(msgbase::Trim(io.InputText()));
    const char c = answer.empty() ? 0 : answer[0];
    if (c == 'Q') return false;
    if (c == 'V') StoreValidation(s, n, u, true);
    if (c == 'D') {
      UserRecord locked = u;
      // Delete keeps the record and sets its level to 0. The user moves to the locked-out list and
      // is passed over by the next walk.
      locked.access_level = 0;
      FatalIfError(s.users->WriteMerged(n, u, locked, nullptr));
      s.Log("   locked out " + u.name);
    }
    return true;
  });
  // Appears only when no user qualified; quitting at the first question has already set `asked`.
  if (!asked) io.SendLine("Nobody is waiting for validation.");
}

void ValidateByName(Session& s) { ValidationByName(s, true); }
void UnvalidateByName(Session& s) { ValidationByName(s, false); }

}  // namespace kite::host
