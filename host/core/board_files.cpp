/*
 * Keeps the board's shared record files in order while several nodes use them. UserFile, NodeFile
 * and AnalyzerFile each wrap a RecordFile that is completed to a minimum length on opening, while
 * CallerLog adds plain text lines to its file. In the user and analyzer files record 0 is
 * reserved, which frees the number 0 to mean "not found" in their searches. The upkeep functions
 * at the end build on these classes: DeleteUsersByDate sets users to level 0, and PackUserFile
 * drops such records once NodeFile shows no caller on.
 */
#include "host/core/board_files.h"

#include <array>
#include <optional>
#include <vector>

#include "msgbase/util/bytes.h"
#include "msgbase/util/dates.h"

namespace kite::host {

using msgbase::RecordFile;
using platform::Access;
using platform::Create;
using platform::FileSystem;

namespace {

// Runs `fn` while holding the append lock of `file`: the one place where a
// file's length may change.
template <typename Fn>
Status UnderAppendLock(platform::File* file, Fn fn) {
  msgbase::RangeLock lock(*file, msgbase::kAppendLockByte, 1);
  KITE_RETURN_IF_ERROR(lock.status());
  // fn runs as the argument, before the release, so a length it reads still holds when it writes.
  return lock.ReleaseWith(fn());
}

// Opens a record file and, under the append lock, completes it to at least
// `records` records made by `make` (a new or cut-short file). *created tells
// whether the file held no record before.
template <typename Codec, typename Make>
Result<std::unique_ptr<RecordFile<Codec>>> OpenCompleted(FileSystem& fs, const std::string& path,
                                                         uint64_t records, Make make,
                                                         bool* created = nullptr) {
  auto rf = RecordFile<Codec>::Open(fs, path, Create::kOpenOrCreate);
  if (!rf.ok()) return rf.status();
  auto* file = rf->get();
  Status s = UnderAppendLock(file->raw().file(), [&]() -> Status {
    // Counted under the lock, not before it: if two nodes open a new file together, the second
    // finds the first one's records and adds none.
    auto n = file->Count();
    if (!n.ok()) return n.status();
    if (created) *created = *n == 0;
    // Only the missing tail is written. A node file cut to 20 records gets numbers 20 to 50 and
    // keeps 0 to 19.
    for (uint64_t i = *n; i < records; ++i) KITE_RETURN_IF_ERROR(file->Write(i, make()));
    return Status::OK();
  });
  if (!s.ok()) return s;
  return std::move(rf.value());
}

// Keeps the separator, so a file name can be added directly: "C:\BBS\USERS" gives "C:\BBS\" and
// "C:USERS" gives "C:". A bare name gives an empty string, which leaves the new name relative too.
std::string DirectoryOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

Status WriteAll(platform::File* f, uint64_t off, std::string_view text) {
  return f->WriteAt(
      off, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

// A text file that grep must read carries no NUL.
std::string TimeStamp(const platform::DateTime& t) { return msgbase::FidoDateText(t); }

// ---- User file ---------------------------------------------------------------

Result<std::unique_ptr<UserFile>> UserFile::Open(FileSystem& fs, std::string path) {
  auto rf = OpenCompleted<msgbase::UserCodec>(fs, path, 1, msgbase::PlaceholderUser);
  if (!rf.ok()) return rf.status();
  return std::unique_ptr<UserFile>(new UserFile(fs, std::move(path), std::move(rf.value())));
}

Result<UserRecord> UserFile::Read(uint32_t number) { return file_->Read(number); }

Status UserFile::Write(const UserRecord& record, uint32_t number) {
  return file_->Write(number, record);
}

Status UserFile::WriteMerged(uint32_t number, const UserRecord& base, const UserRecord& mine,
                             UserRecord* written) {
  // The merge runs inside Update so that *stored is what the file holds at that moment. If the
  // record is not there, nothing can be merged and mine is stored as it is.
  return file_->Update(number, [&](UserRecord* stored, bool present) {
    *stored = present ? msgbase::MergeUserRecord(base, mine, *stored) : mine;
    // Filled before Update returns its status, so it counts as the stored record only when that
    // status is OK.
    if (written != nullptr) *written = *stored;
    return true;
  });
}

Result<uint32_t> UserFile::Append(const UserRecord& record) {
  auto n = file_->Append(record);
  if (!n.ok()) return n.status();
  return static_cast<uint32_t>(*n);
}

Result<uint32_t> UserFile::Count() {
  auto n = file_->Count();
  if (!n.ok()) return n.status();
  return static_cast<uint32_t>(*n);
}

Result<uint32_t> UserFile::FindUser(std::string_view name, const std::function<void()>& dot,
                                    UserRecord* found) {
  constexpr size_t kBlock = 24;
  // The scan has its own read-only handle and reads raw blocks, which spares a separate read and a
  // full decode for each user.
  auto scan = fs_.Open(path_, Access::kRead, Create::kOpenExisting);
  if (!scan.ok()) return scan.status();
  auto count = Count();
  if (!count.ok()) return count.status();
  // Gives at most nine dots over the counted records: 95 records make every 10, with dots at 9, 19
  // and so on to 89. The + 1 keeps the divisor of the remainder below from being 0 in a file of
  // fewer than ten records.
  const uint32_t every = *count / 10 + 1;
  std::vector<uint8_t> block(kBlock * msgbase::kUserRecordSize);
  for (uint32_t first = 0; first < *count; first += kBlock) {
    size_t got = 0;
    KITE_RETURN_IF_ERROR((*scan)->ReadAt(uint64_t{first} * msgbase::kUserRecordSize, block, &got));
    const size_t records = got / msgbase::kUserRecordSize;
    for (size_t i = 0; i < records; ++i) {
      const uint32_t n = first + static_cast<uint32_t>(i);
      if (dot && n % every == every - 1) dot();
      if (n == 0) continue;  // the placeholder is nobody
      std::span<const uint8_t, msgbase::kUserRecordSize> rec(
          block.data() + i * msgbase::kUserRecordSize, msgbase::kUserRecordSize);
      // Only the name is taken out of the raw bytes here. The comparison is exact, so case and
      // spaces count.
      if (msgbase::GetPascal(rec, msgbase::user_layout::kName, 30) != name) continue;
      // The match is read again through file_, so *found does not depend on the block read
      // earlier.
      auto r = Read(n);
      if (!r.ok()) return r.status();
      if (found) *found = std::move(r.value());
      return n;
    }
    // A block that is not full means the end of the file, even if the count promised more.
    if (records < kBlock) break;
  }
  return uint32_t{0};
}

// ---- Node file ---------------------------------------------------------------

Result<std::unique_ptr<NodeFile>> NodeFile::Open(FileSystem& fs, std::string path) {
  auto rf = OpenCompleted<msgbase::NodeCodec>(fs, path, msgbase::kNodeFileRecords,
                                              [] { return NodeRecord{}; });
  if (!rf.ok()) return rf.status();
  return std::unique_ptr<NodeFile>(new NodeFile(std::move(rf.value())));
}

Result<NodeRecord> NodeFile::Read(int node) {
  if (node < 0) return Status::InvalidArgument("node " + std::to_string(node));
  Result<NodeRecord> r = file_->Read(static_cast<uint64_t>(node));
  // Record not found is a plain answer and returns at once; other failures are tried again, up to
  // ten reads with the first one included.
  for (int tries = 1; !r.ok() && !r.status().IsNotFound() && tries < 10; ++tries) {
    r = file_->Read(static_cast<uint64_t>(node));
  }
  return r;
}

Status NodeFile::Write(const NodeRecord& record, int node) {
  // A negative node would turn into a huge record number in the cast below.
  if (node < 0) return Status::InvalidArgument("node " + std::to_string(node));
  return file_->Write(static_cast<uint64_t>(node), record);
}

// The lock covers exactly this node's record, so updates of other nodes' records need not wait for
// it. change runs while the lock is held and should be short.
Status NodeFile::Update(int node, const std::function<void(NodeRecord&)>& change) {
  if (node < 0) return Status::InvalidArgument("node " + std::to_string(node));
  platform::File* f = file_->raw().file();
  const uint64_t off = static_cast<uint64_t>(node) * msgbase::kNodeRecordSize;
  msgbase::RangeLock lock(*f, off, msgbase::kNodeRecordSize);
  KITE_RETURN_IF_ERROR(lock.status());
  Result<NodeRecord> r = Read(node);
  if (!r.ok() && r.status().IsNotFound()) r = NodeRecord{};
  Status s = r.status();
  // After a failed read change is not called and nothing is written; the read's status goes back
  // to the caller.
  if (r.ok()) {
    change(*r);
    std::array<uint8_t, msgbase::kNodeRecordSize> buf{};
    msgbase::EncodeNodeRecord(*r, buf);
    // Written through the raw file because this method already holds the record's lock, which
    // RecordFile's own write would take for itself.
    s = f->WriteAt(off, buf);
  }
  return lock.ReleaseWith(s);
}

Result<bool> NodeFile::AnyInUse() {
  auto n = file_->Count();
  if (!n.ok()) return n.status();
  for (uint64_t i = 0; i < *n; ++i) {
    auto r = file_->Read(i);
    // A record that can't be read is an error, not an idle node, so PackUserFile stops instead of
    // packing on a guess.
    if (!r.ok()) return r.status();
    if (r->in_use) return true;
  }
  return false;
}

// ---- Caller log --------------------------------------------------------------

std::string CallerLog::FileName(int node) { return "CALLERS" + std::to_string(node) + ".KT3"; }

Result<std::unique_ptr<CallerLog>> CallerLog::Open(FileSystem& fs, int node, bool* created) {
  const std::string name = FileName(node);
  // Has to be asked before the open, which creates the file.
  const bool existed = fs.Exists(name);
  auto f = fs.Open(name, Access::kReadWrite, Create::kOpenOrCreate);
  if (!f.ok()) return f.status();
  std::unique_ptr<CallerLog> log(new CallerLog(std::move(f.value())));
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(log->file_->Size(&size));
  // An empty file left from before counts as created too, and gets the opening line below.
  if (created) *created = !existed || size == 0;
  if (size == 0) KITE_RETURN_IF_ERROR(log->LogLine("Callers file created"));
  return log;
}

Status CallerLog::LogLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  // The size is read under the append lock and the text goes out with its CR LF in one write, so
  // two writers can't pick the same offset.
  return UnderAppendLock(file_.get(), [&]() -> Status {
    uint64_t size = 0;
    KITE_RETURN_IF_ERROR(file_->Size(&size));
    return WriteAll(file_.get(), size, line);
  });
}

// ---- Call analyzer -----------------------------------------------------------

std::string AnalyzerFile::FileName(int node) { return "ANALIZE" + std::to_string(node) + ".KT3"; }

Result<std::unique_ptr<AnalyzerFile>> AnalyzerFile::Open(FileSystem& fs, int node, bool* created) {
  auto rf = OpenCompleted<msgbase::DayStatsCodec>(
      fs, FileName(node), 1, [] { return DayStatsRecord{}; }, created);
  if (!rf.ok()) return rf.status();
  return std::unique_ptr<AnalyzerFile>(new AnalyzerFile(std::move(rf.value())));
}

Result<uint32_t> AnalyzerFile::FindLast(const std::string& date) {
  auto n = file_->Count();
  if (!n.ok()) return n.status();
  // Runs backwards and stops before the reserved record: a count of 4 visits 3, 2 and 1, while a
  // count of 0 or 1 visits nothing.
  for (uint64_t i = *n; i-- > 1;) {
    auto r = file_->Read(i);
    if (!r.ok()) return r.status();
    if (r->date == date) return static_cast<uint32_t>(i);
  }
  return uint32_t{0};
}

Result<DayStatsRecord> AnalyzerFile::LoadToday(const std::string& today) {
  auto at = FindLast(today);
  if (!at.ok()) return at.status();
  if (*at != 0) return file_->Read(*at);
  DayStatsRecord fresh;
  fresh.date = today;
  // Appended at once, so that a later SaveToday finds the day's record and writes over it.
  auto n = file_->Append(fresh);
  if (!n.ok()) return n.status();
  return fresh;
}

Status AnalyzerFile::SaveToday(const DayStatsRecord& record) {
  // The place is chosen by the record's own date, not by the clock, so a record loaded before
  // midnight still goes to its day. The whole record is replaced, without a merge.
  auto at = FindLast(record.date);
  if (!at.ok()) return at.status();
  if (*at != 0) return file_->Write(*at, record);
  auto n = file_->Append(record);
  return n.ok() ? Status::OK() : n.status();
}

Status AnalyzerFile::ForEachDay(const std::function<void(const DayStatsRecord&)>& visit) {
  auto n = file_->Count();
  if (!n.ok()) return n.status();
  for (uint64_t i = 1; i < *n; ++i) {
    auto r = file_->Read(i);
    if (!r.ok()) return r.status();
    visit(*r);
  }
  return Status::OK();
}

// Works by position in the file: dates are only compared for equality, never for order. With days
// 1 to 6 on file, from day 3 to day 5 adds up three records.
Result<AnalyzerFile::Sum> AnalyzerFile::SumDays(const std::string& from, const std::string& to,
                                                const std::string& skip_date) {
  auto n = file_->Count();
  if (!n.ok()) return n.status();
  Sum sum;
  // If from is given but no record has that date, this stays false and the sum comes back with
  // zero days.
  bool started = from.empty();
  for (uint64_t i = 1; i < *n; ++i) {
    auto r = file_->Read(i);
    if (!r.ok()) return r.status();
    if (!started && r->date == from) started = true;
    if (!started) continue;
    if (skip_date.empty() || r->date != skip_date) {
      msgbase::AddDayStats(*r, &sum.total);
      ++sum.days;
    }
    // Tested after the adding, so the last day is included, and outside the skip test, so a
    // skipped day can still end the range.
    if (!to.empty() && r->date == to) break;
  }
  return sum;
}

Result<AnalyzerFile::Sum> AnalyzerFile::AverageDays(const std::string& from, const std::string& to,
                                                    const std::string& skip_date) {
  auto sum = SumDays(from, to, skip_date);
  if (!sum.ok()) return sum;
  // Turns the total into the average in place; days keeps the number of records that went into it.
  msgbase::DivideDayStats(sum->days, &sum->total);
  return sum;
}

// The record holds only a count for each hour, not which minutes were used, so earlier use is
// taken to fill the hour from its start. With 10 minutes stored for hour 14, a call from 14:05 to
// 14:20 marks minutes 0 to 9 and 5 to 19, and the hour becomes 20, not 25.
void MergeMinutesByHour(const platform::DateTime& logon, const platform::DateTime& now,
                        DayStatsRecord* record) {
  std::array<bool, 24 * 60> used{};
  for (int h = 0; h < 24; ++h) {
    // The clamp keeps a bad stored count from marking minutes of the next hour or lying outside
    // the array.
    const int minutes = std::min(60, std::max(0, record->minutes_by_hour[h]));
    for (int m = 0; m < minutes; ++m) used[h * 60 + m] = true;
  }
  const int start = logon.hour * 60 + logon.minute;
  int end = now.hour * 60 + now.minute;
  // A smaller hour is the sign of a passed midnight. The end minute itself is not marked, so a
  // call from 22:50 to 00:10 adds minutes up to 23:58.
  if (now.hour < logon.hour) end = 23 * 60 + 59;
  for (int m = start; m < end && m < 24 * 60; ++m) used[m] = true;
  for (int h = 0; h < 24; ++h) {
    int count = 0;
    for (int m = 0; m < 60; ++m) count += used[h * 60 + m] ? 1 : 0;
    record->minutes_by_hour[h] = count;
  }
}

// ---- User maintenance -------------------------------------------------------

Status DeleteUsersByDate(UserFile& users, const platform::DateTime& today, int days_to_del,
                         const std::function<void(const std::string&)>& say) {
  say("Deleting users by DATE.");
  auto count = users.Count();
  if (!count.ok()) return count.status();
  const int today_days = msgbase::DayNumber(today);
  // Starts past the placeholder 0 and the sysop's record 1.
  for (uint32_t n = 2; n < *count; ++n) {
    auto u = users.Read(n);
    if (!u.ok()) return u.status();
    // A date that is no date is left alone rather than read as "long ago".
    const std::optional<int> last = msgbase::DayNumberFromMMDDYY(u->last_call_date);
    // With days_to_del at 30, a last call 30 days ago stays and one 31 days ago is locked out.
    // Users already at level 0 are not announced again.
    if (u->access_level == 0 || !last || today_days - *last <= days_to_del) continue;
    say("  " + u->name + " " + u->last_call_date);
    // Only the level changes here; the record keeps its place and number until PackUserFile
    // removes it.
    u->access_level = 0;
    KITE_RETURN_IF_ERROR(users.Write(*u, n));
  }
  return Status::OK();
}

Status PackUserFile(FileSystem& fs, const std::string& user_path, NodeFile& nodes,
                    const std::function<void(const std::string&)>& say) {
  auto busy = nodes.AnyInUse();
  if (!busy.ok()) return busy.status();
  if (*busy) {
    say("A node is in use: the user file is not packed.");
    return Status::Busy("node in use");
  }
  say("Packing User File.");
  const std::string dir = DirectoryOf(user_path);
  // Placed in the user file's own folder, so the final rename does not have to cross file systems.
  const std::string fresh_path = dir + "USERS.$$$";
  const std::string backup_path = dir + "USERS.BAK";

  auto old_file = fs.Open(user_path, Access::kRead, Create::kOpenExisting);
  if (!old_file.ok()) return old_file.status();
  // Truncating clears away what an interrupted earlier run may have left behind.
  auto fresh = RecordFile<msgbase::UserCodec>::Open(fs, fresh_path, Create::kTruncate);
  if (!fresh.ok()) return fresh.status();
  auto backup = fs.Open(backup_path, Access::kReadWrite, Create::kTruncate);
  if (!backup.ok()) return backup.status();

  uint64_t size = 0;
  KITE_RETURN_IF_ERROR((*old_file)->Size(&size));
  const uint64_t count = size / msgbase::kUserRecordSize;
  KITE_RETURN_IF_ERROR((*fresh)->Write(0, msgbase::PlaceholderUser()));
  // The next free number in the packed file. Later users move down: when record 3 is dropped,
  // record 4 becomes 3, so numbers noted before packing no longer hold.
  uint64_t out = 1;
  std::array<uint8_t, msgbase::kUserRecordSize> buf;
  for (uint64_t n = 0; n < count; ++n) {
    size_t got = 0;
    KITE_RETURN_IF_ERROR((*old_file)->ReadAt(n * msgbase::kUserRecordSize, buf, &got));
    if (got < buf.size()) return Status::Corruption(user_path, static_cast<long>(n));
    // The backup comes before the level test, so it also holds the placeholder and the users about
    // to be dropped.
    KITE_RETURN_IF_ERROR((*backup)->WriteAt(n * msgbase::kUserRecordSize, buf));
    if (n == 0) continue;
    UserRecord u = msgbase::DecodeUserRecord(buf);
    if (u.access_level == 0) {
      say("  " + u.name + " removed from file.");
      continue;
    }
    // The bytes go over as they were read, not encoded anew, so the stored form of a kept user
    // does not change.
    KITE_RETURN_IF_ERROR((*fresh)->raw().Write(out++, buf));
  }
  // Both files must be on disk before the rename. Any error up to here returns with the user file
  // untouched.
  KITE_RETURN_IF_ERROR((*backup)->Sync());
  KITE_RETURN_IF_ERROR((*fresh)->Sync());
  return fs.Rename(fresh_path, user_path);
}

}  // namespace kite::host
