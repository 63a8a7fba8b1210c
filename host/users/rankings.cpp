/*
 * Shows user statistics and grants time bonuses. The display commands walk the user file with
 * `ForEachUser` and print top ten lists, the caller's own places, or age and sex shares. Bonuses
 * take two steps: `CalcTopUsers`, run by the `/CALCTOP` switch, ranks the users and stores the
 * result as flags in their records, and `TimeBonuses` later turns the caller's flags, together
 * with the caller's lines of TIMEBONUS.TXT, into extra minutes. The flags are therefore only as
 * fresh as the last `/CALCTOP` run, while the minutes they are worth come from the current config.
 */
#include "host/users/rankings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/users/listing.h"
#include "host/users/logon_rules.h"
#include "host/users/user_maintenance.h"
#include "msgbase/util/files.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::RightAligned;
using msgbase::UserRecord;

// Only digits make the number; anything else in the column gives 0.
long BonusMinutes(std::string_view text) {
  // Blanks around the number are allowed, and an empty column gives 0. A minus sign is not a
  // digit, so a line can never take time away.
  text = msgbase::Trim(text);
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // Checked after each digit, so `v` is at most 100000 before it is multiplied again and cannot
    // overflow, however long the column is. 100000 itself still counts; 100001 gives 0.
    if (v > 100000) return 0;
  }
  return v;
}

// The caller's lines of TIMEBONUS.TXT (none when the file is missing).
std::vector<TimeBonusLine> CallerBonusLines(Session& s) {
  auto text = msgbase::ReadWholeFile(s.fs(), kTimeBonusFile);
  if (!text.ok()) {
    // A missing file is normal and stays silent. Other read errors are logged, but the caller just
    // gets no lines, so a bad file does not stop the logon.
    if (!text.status().IsNotFound()) s.Log("   " + std::string(kTimeBonusFile) + ": " + text.status().ToString());
    return {};
  }
  // `ParseTimeBonusText` gives names in capitals without trailing blanks, so the caller's name
  // gets the same form. Leading blanks in the file are kept there, so a name must start in the
  // first column to match.
  const std::string me = msgbase::UpperCase(msgbase::Trim(s.user.name));
  std::vector<TimeBonusLine> mine;
  for (TimeBonusLine& l : ParseTimeBonusText(*text)) {
    if (l.name == me) mine.push_back(std::move(l));
  }
  return mine;
}

// What makes one top ten list differ from another. `value` picks the number users are ranked by,
// and `text` words it; `text` gets the record as well because the callers list also shows the
// number of calls.
struct TopList {
  const char* title;
  uint64_t (*value)(const UserRecord&);
  std::string (*text)(const UserRecord&, uint64_t value);
};

// Finds the ten highest in one pass over the user file, holding only ten records at a time instead
// of sorting all users.
void ShowTopTen(Session& s, const TopList& list) {
  SessionIo& io = s.io();
  struct Slot {
    uint64_t value = 0;
    std::optional<UserRecord> user;
  };
  // Slots start at value 0 without a user, so a user whose value is 0 never gets in and a short
  // list ends in empty places.
  std::array<Slot, 10> slots{};
  ForEachUser(s, [&](uint32_t, const UserRecord& u) {
    const uint64_t v = list.value(u);
    for (size_t i = 0; i < slots.size(); ++i) {
      // The slots stay sorted from high to low. With 50 and 30 held, a new 40 takes the second
      // slot and 30 moves down. The strict comparison puts an equal value behind those already
      // there, so among ties the earlier record ranks higher.
      if (slots[i].value < v) {
        // Moves the slots from `i` on one place down and drops the last. The ranges overlap, so
        // the copy has to run from the back.
        std::move_backward(slots.begin() + static_cast<long>(i), slots.end() - 1, slots.end());
        slots[i] = Slot{v, u};
        // Without this the loop would go on to the slots just moved down and could enter the same
        // user again.
        break;
      }
    }
    return true;
  });
  io.SendLine();
  ColoredLine(io, 12, list.title);
  io.SendLine();
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string place = RightAligned(std::to_string(i + 1), 2) + ". ";
    Colored(io, 14, place);
    // An empty slot still prints its number, so the list has ten rows even with few users.
    if (slots[i].user) {
      const std::string name = msgbase::ProperName(slots[i].user->name);
      Colored(io, 15, name);
      // The place takes four characters in every row, ` 1. ` as well as `10. `, so only the length
      // of the name changes the gap before the text.
      const size_t used = place.size() + name.size();
      io.SendText(msgbase::ColumnGap(used, 29));
      Colored(io, 2, list.text(*slots[i].user, slots[i].value));
    }
    io.SendLine();
  }
  io.SendLine();
}

const TopList kUploaders = {
    "Top ten uploaders (by kilobytes)", [](const UserRecord& u) -> uint64_t { return u.upload_kbytes; },
    [](const UserRecord&, uint64_t v) { return std::to_string(v) + " kilobytes uploaded."; }};
const TopList kDownloaders = {
    "Top ten downloaders (by kilobytes)",
    [](const UserRecord& u) -> uint64_t { return u.download_kbytes; },
    [](const UserRecord&, uint64_t v) { return std::to_string(v) + " kilobytes downloaded."; }};
const TopList kCallers = {"Top ten callers (by total time)",
                          [](const UserRecord& u) -> uint64_t { return u.total_minutes; },
                          [](const UserRecord& u, uint64_t v) {
                            return std::to_string(v) + " minutes used. (" +
                                   std::to_string(u.logons) + " calls)";
                          }};
const TopList kPosters = {
    "Top ten posters (by number of posts)", [](const UserRecord& u) -> uint64_t { return u.posts; },
    [](const UserRecord&, uint64_t v) { return std::to_string(v) + " messages posted."; }};
const TopList kDoorUsers = {
    "Top ten door users (by time spent in doors)",
    [](const UserRecord& u) -> uint64_t { return u.door_minutes; },
    [](const UserRecord&, uint64_t v) { return std::to_string(v) + " minutes."; }};

// A count and its rounded share of `total`.
std::string CountAndPercent(uint64_t count, uint64_t total) {
  // `total` is 0 when no user was counted, so `RoundedPercent` has to accept that.
  return std::to_string(count) + ",  " + std::to_string(RoundedPercent(count, total)) + "%";
}

// Ties a flag in the user record to its settings and texts. The settings are member pointers, read
// as `c.*m.minutes`, so one loop serves all marks.
struct Mark {
  uint16_t flag;
  int HostConfig::*places;
  int HostConfig::*minutes;
  const char* announce;
  const char* what;  // "Top N <what>."
};
// The order matters: `MarkValue` finds the number to rank by from the index in this array.
constexpr std::array<Mark, 3> kMarks = {{
    {msgbase::kUserTopUploader, &HostConfig::top_x_uploader, &HostConfig::top_upload_time,
     " is a top uploader", " uploader."},
    {msgbase::kUserTopCaller, &HostConfig::top_x_caller, &HostConfig::top_caller_time,
     " is a top caller", " caller."},
    {msgbase::kUserTopPoster, &HostConfig::top_x_poster, &HostConfig::top_post_time,
     " is a top poster", " message poster."},
}};

// Must follow the order of `kMarks`. The last entry falls under `default`, so a new mark needs a
// case of its own or it would be ranked by posts.
uint64_t MarkValue(size_t mark, const UserRecord& u) {
  switch (mark) {
    case 0: return u.upload_kbytes;
    case 1: return u.total_minutes;
    default: return u.posts;
  }
}

}  // namespace

// Reads fixed columns, counted from 0: the name in 0 to 24, the description in 29 to 69, and the
// minutes from 74 to the end of the line.
std::vector<TimeBonusLine> ParseTimeBonusText(std::string_view text) {
  std::vector<TimeBonusLine> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // For a last line without a newline `end` is `npos`; `substr` then takes all that is left, and
    // the next step empties `text`, which ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Removed before the length check, so a line ending of CR and LF does not count as a column.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // 75 characters leave at least one for the minutes and keep the `substr` calls below in range.
    // Shorter lines, blank ones included, are skipped without a message.
    if (line.size() < 75) continue;
    TimeBonusLine l;
    l.name = msgbase::UpperCase(msgbase::TrimRight(line.substr(0, 25), msgbase::kBlanks));
    l.description = std::string(msgbase::TrimRight(line.substr(29, 41), msgbase::kBlanks));
    l.minutes = BonusMinutes(line.substr(74));
    out.push_back(std::move(l));
  }
  return out;
}

// Gives each value its place, in the order of the input: 1 plus the number of values greater than
// it. For 50, 30, 50, 10 the places are 1, 3, 1, 4, so equal values share a place and the next one
// is skipped.
std::vector<uint64_t> Places(const std::vector<uint64_t>& values) {
  std::vector<uint64_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint64_t> places(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    // In the ascending copy everything from `upper_bound` to the end is greater than the value, so
    // the distance is the count needed without comparing every pair.
    const auto greater = sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), values[i]);
    places[i] = 1 + static_cast<uint64_t>(greater);
  }
  return places;
}

// `HostRegistry::Command` is given functions that take only the session, so each list gets a small
// wrapper of its own.
void TopUploaders(Session& s) { ShowTopTen(s, kUploaders); }
void TopDownloaders(Session& s) { ShowTopTen(s, kDownloaders); }
void TopCallers(Session& s) { ShowTopTen(s, kCallers); }
void TopPosters(Session& s) { ShowTopTen(s, kPosters); }
void TopDoorUsers(Session& s) { ShowTopTen(s, kDoorUsers); }

// Counts, for each of six numbers, the users who have more than the caller; the place is that
// count plus one.
void OwnRankings(Session& s) {
  SessionIo& io = s.io();
  struct Ranking {
    const char* label;
    uint64_t (*value)(const UserRecord&);
    const char* unit;
  };
  static constexpr std::array<Ranking, 6> kRankings = {{
      {"Kilobytes downloaded: ", [](const UserRecord& u) -> uint64_t { return u.download_kbytes; },
       " kbytes)"},
      {"  Kilobytes uploaded: ", [](const UserRecord& u) -> uint64_t { return u.upload_kbytes; },
       " kbytes)"},
      {"       Time in doors: ", [](const UserRecord& u) -> uint64_t { return u.door_minutes; },
       " minutes)"},
      {"     Messages posted: ", [](const UserRecord& u) -> uint64_t { return u.posts; },
       " messages)"},
      {"       Messages read: ", [](const UserRecord& u) -> uint64_t { return u.messages_read; },
       " messages)"},
      {"Total time on system: ", [](const UserRecord& u) -> uint64_t { return u.total_minutes; },
       " minutes)"},
  }};
  std::array<uint64_t, 6> places;
  // Place 1 and a total of one user stand for the caller, who is left out of the pass below.
  // Nobody ahead leaves the caller in first place.
  places.fill(1);
  uint64_t users = 1;
  const std::string me = msgbase::UpperCase(msgbase::Trim(s.user.name));
  ForEachUser(s, [&](uint32_t, const UserRecord& u) {
    // Locked out users count neither as rivals nor in the total. The caller's stored record is
    // skipped because the session's copy, `s.user`, is compared instead and may be newer.
    if (u.access_level == 0 || msgbase::UpperCase(msgbase::Trim(u.name)) == me) return true;
    ++users;
    for (size_t i = 0; i < kRankings.size(); ++i) {
      // Only a strictly higher value pushes the caller down, so a tie does not.
      if (kRankings[i].value(u) > kRankings[i].value(s.user)) ++places[i];
    }
    return true;
  });
  io.SendLine();
  ColoredLine(io, 12, "Your rankings compared to total user base");
  io.SendLine();
  for (size_t i = 0; i < kRankings.size(); ++i) {
    io.SendText(kRankings[i].label);
    Colored(io, 15, RightAligned(std::to_string(places[i]), 3));
    io.SendLine(" (" + std::to_string(kRankings[i].value(s.user)) + kRankings[i].unit);
  }
  io.SendLine();
  io.SendLine("  Statistics are based on a total of " + std::to_string(users) +
              " users. The rankings");
  io.SendLine("are based on a system where one (1) is the highest obtainable ranking");
  io.SendLine("(most of particular item of all users).");
  io.SendLine();
}

void AgeProfile(Session& s) {
  SessionIo& io = s.io();
  static constexpr std::array<const char*, 11> kLabels = {
      "Under 10: ", "   11-20: ", "   21-30: ", "   31-40: ", "   41-50: ", "   51-60: ",
      "   61-70: ", "   71-80: ", "   81-90: ", "  91-100: ", "over 101: "};
  std::array<uint64_t, 11> buckets{};
  uint64_t counted = 0;
  ForEachUser(s, [&](uint32_t, const UserRecord& u) {
    // Ages outside 6 to 119 are left out of the total too, so an unlikely entry does not distort
    // the shares.
    if (u.access_level == 0 || u.age < 6 || u.age > 119) return true;
    ++counted;
    // Subtracting 1 puts the round ages at the end of their decade: 20 gives 19 / 10 = 1, the
    // 11-20 row, and 21 gives 2. Ages up to 10 go in the first row and those above 100 in the
    // last, which keeps the index within the 11 buckets.
    const size_t bucket = u.age <= 10 ? 0 : u.age > 100 ? 10 : static_cast<size_t>((u.age - 1) / 10);
    ++buckets[bucket];
    return true;
  });
  io.SendLine();
  ColoredLine(io, 12, "Age profile of users");
  io.SendLine();
  for (size_t i = 0; i < buckets.size(); ++i) {
    io.SendText(kLabels[i]);
    ColoredLine(io, 15, CountAndPercent(buckets[i], counted));
  }
  const int saved = io.color();
  io.SetColor(2);
  io.SendLine();
  io.SendLine("Statisticas are based on a survey of " + std::to_string(counted) + " users.");
  io.SendLine();
  io.SetColor(saved);
}

void SexProfile(Session& s) {
  SessionIo& io = s.io();
  uint64_t male = 0, female = 0;
  ForEachUser(s, [&](uint32_t, const UserRecord& u) {
    if (u.access_level == 0) return true;
    // 0 is male and any other value counts as female, so every user not locked out is in one of
    // the two and the sum is the total for both shares.
    ++(u.sex == 0 ? male : female);
    return true;
  });
  io.SendLine();
  io.SendText("  Male users : ");
  ColoredLine(io, 15, CountAndPercent(male, male + female));
  io.SendText("Female users : ");
  ColoredLine(io, 15, CountAndPercent(female, male + female));
  io.SendLine();
}

// Adds up the caller's bonuses from flags and file, limits the sum and credits it to the session.
// Each run credits the time again, as nothing here remembers an earlier one.
void TimeBonuses(Session& s) {
  SessionIo& io = s.io();
  const HostConfig& c = s.config();
  long total = 0;
  bool any = false;
  // Prints the title before the first bonus only, so a caller without bonuses sees nothing at all.
  auto heading = [&] {
    if (!any) ColoredLine(io, 3, "Time Bonuses:");
    any = true;
  };
  for (const Mark& m : kMarks) {
    // The flag comes from the last `CalcTopUsers` run, but places and minutes are read from the
    // config now, so a changed bonus counts at the next logon without a new ranking.
    if ((s.user.flags & m.flag) == 0) continue;
    heading();
    const int minutes = c.*m.minutes;
    Colored(io, 15, RightAligned(std::to_string(minutes), 3) + " mins: ");
    ColoredLine(io, 11, "Top " + std::to_string(c.*m.places) + m.what);
    total += minutes;
  }
  for (const TimeBonusLine& l : CallerBonusLines(s)) {
    heading();
    Colored(io, 15, RightAligned(std::to_string(l.minutes), 3) + " mins: ");
    ColoredLine(io, 11, l.description + ".");
    total += l.minutes;
  }
  if (any) io.SendLine();
  // The limit applies to the sum, not to single bonuses: with a limit of 60, bonuses of 45 and 30
  // are listed in full and 60 is credited.
  if (total > c.max_top_time) {
    total = c.max_top_time;
    const std::string max = std::to_string(c.max_top_time);
    const int saved = io.color();
    io.SetColor(9);
    io.SendLine("Since the maximum extra time credits available for posting/uploading/calling");
    io.SendLine("is " + max + " minutes, your extra time has been lowered to");
    io.SendLine(max + " minutes. This bbs and it's sysop wishes to thank ");
    io.SendLine("you for your excessive support of this bbs.");
    io.SendLine();
    io.SetColor(saved);
  }
  if (total > 0) {
    // The cast cannot lose anything, because `total` is by now no more than `max_top_time`, which
    // is an int.
    io.AdjustTime(static_cast<int>(total));
    s.Log("   time bonus of " + std::to_string(total) + " minutes");
  }
}

// Only shows the caller's lines of the file; no time is credited, and bonuses for top users are
// not listed.
void ShowTimeBonusText(Session& s) {
  SessionIo& io = s.io();
  bool any = false;
  for (const TimeBonusLine& l : CallerBonusLines(s)) {
    if (!any) ColoredLine(io, 10, "Time Bonuses:");
    any = true;
    ColoredLine(io, 3, RightAligned(std::to_string(l.minutes), 3) + " Min: " + l.description);
  }
  // Without a line of the caller's the key would otherwise print an empty line only.
  if (!any) ColoredLine(io, 3, "You have no time bonuses.");
  io.SendLine();
}

// Reads all users before writing any, since a place depends on everyone's values. Returns 0 when
// all went well and 1 when any record could not be read or written; such a record does not stop
// the others.
int CalcTopUsers(Session& s) {
  SessionIo& io = s.io();
  const HostConfig& c = s.config();
  auto count = s.users->Count();
  if (!count.ok()) {
    io.SendLine("The user file cannot be read: " + count.status().ToString());
    return 1;
  }
  struct Entry {
    uint32_t number;
    UserRecord user;
  };
  std::vector<Entry> users;
  int exit_code = 0;
  // User numbers start at 1, and `Count()` is one past the last of them.
  for (uint32_t i = 1; i < *count; ++i) {
    auto r = s.users->Read(i);
    if (!r.ok()) {
      // Left out of the ranking; the pass goes on with the others.
      io.SendLine("\aUser record " + std::to_string(i) + " cannot be read: " +
                  r.status().ToString());
      exit_code = 1;
      continue;
    }
    // The number is kept with the record because unreadable ones are left out, so the index in
    // `users` may differ from the user number.
    users.push_back({i, std::move(*r)});
  }
  std::array<std::vector<uint64_t>, 3> places;
  for (size_t m = 0; m < kMarks.size(); ++m) {
    std::vector<uint64_t> values;
    values.reserve(users.size());
    for (const Entry& e : users) values.push_back(MarkValue(m, e.user));
    // Holds one place per entry of `users`, at the same index.
    places[m] = Places(values);
  }
  uint64_t written = 0;
  for (size_t i = 0; i < users.size(); ++i) {
    const UserRecord& u = users[i].user;
    // The flags change in a copy, so that `u` stays as it was read for the comparison and the
    // write below.
    UserRecord marked = u;
    for (size_t m = 0; m < kMarks.size(); ++m) {
      const Mark& mark = kMarks[m];
      // Cleared for everybody before the bonus check, so users who dropped out of the top lose the
      // mark, and so do all holders once a bonus is set to 0 minutes.
      marked.flags &= static_cast<uint16_t>(~mark.flag);
      // A ranking without a bonus marks nobody.
      if (c.*mark.minutes == 0) continue;
      // Places start at 1, so a setting of 0 marks nobody. `max` turns a negative setting into 0;
      // cast directly, it would become a huge number and mark everyone. Ties share a place, so
      // more users than the setting can be marked: with a setting of 2, places 1, 2, 2 mark three.
      if (places[m][i] <= static_cast<uint64_t>(std::max(0, c.*mark.places))) {
        io.SendLine(msgbase::ProperName(u.name) + mark.announce);
        marked.flags |= mark.flag;
      }
    }
    // Users whose flags come out the same are not written, which keeps the writes few and makes
    // the logged count one of real changes.
    if (marked.flags == u.flags) continue;
    // Gets both the record as read and the marked copy; the two differ only in the flags.
    Status st = s.users->WriteMerged(users[i].number, u, marked, nullptr);
    if (!st.ok()) {
      io.SendLine("User record " + std::to_string(users[i].number) +
                  " cannot be written: " + st.ToString());
      exit_code = 1;
      continue;
    }
    ++written;
  }
  s.Log("   top users calculated: " + std::to_string(written) + " record(s) changed");
  return exit_code;
}

// Ties the command numbers to the functions above. `CalcTopUsers` is no caller command: it is
// reached only through the batch switch, which ignores its arguments and passes on the exit code.
void RegisterRankings(HostRegistry& r) {
  r.Command(27, TopUploaders, {.help = "top ten uploaders"});
  r.Command(28, TopDownloaders, {.help = "top ten downloaders"});
  r.Command(29, TopCallers, {.help = "top ten callers"});
  r.Command(30, TopPosters, {.help = "top ten posters"});
  r.Command(31, TopDoorUsers, {.help = "top ten door users"});
  r.Command(32, OwnRankings, {.help = "the caller's own rankings"});
  r.Command(33, AgeProfile, {.help = "age profile of the users"});
  r.Command(34, SexProfile, {.help = "male and female users"});
  r.Command(35, TimeBonuses, {.help = "logon: the caller's time bonuses"});
  r.Command(164, ShowTimeBonusText, {.help = "the caller's lines of TIMEBONUS.TXT"});
  r.BatchSwitch("/CALCTOP", [](Session& s, const std::vector<std::string>&) {
    return CalcTopUsers(s);
  });
}

}  // namespace kite::host
