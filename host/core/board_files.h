// The user file, NODES.KT3, CALLERS<node>.KT3 and ANALIZE<node>.KT3: what the
// board knows about its callers and its own use.
//
// Every open is read/write and shared; every record write locks its record and
// every append takes the append lock (msgbase/records/record_file.h), so nodes
// running at the same time never overwrite each other's records or numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "msgbase/records/day_stats_record.h"
#include "msgbase/records/node_record.h"
#include "msgbase/records/record_file.h"
#include "msgbase/records/user_record.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::host {

using msgbase::DayStatsRecord;
using msgbase::NodeRecord;
using msgbase::UserRecord;

// The caller-log and node-record stamp: "05 Mar 91  14:03:09" and a NUL.
std::string TimeStamp(const platform::DateTime& t);

class UserFile {
 public:
  // Opens `path`, creating it with the placeholder record 0 when missing.
  static Result<std::unique_ptr<UserFile>> Open(platform::FileSystem& fs, std::string path);

  Result<UserRecord> Read(uint32_t number);
  Status Write(const UserRecord& record, uint32_t number);
  // Writes `mine` over record `number`, merged with what the file holds now
  // (msgbase::MergeUserRecord against `base`, the record as `mine`'s writer
  // read it), read and written under the record's lock. *written (may be
  // null) gets the record as stored.
  Status WriteMerged(uint32_t number, const UserRecord& base, const UserRecord& mine,
                     UserRecord* written);
  // The new record's number.
  Result<uint32_t> Append(const UserRecord& record);
  // Records in the file, the placeholder included.
  Result<uint32_t> Count();
  // The first record from 1 on whose name equals `name` exactly; 0 when none.
  // Reads through a second handle in blocks of 24 records and calls `dot` once
  // every (count / 10 + 1) records. When found, *found holds the record.
  Result<uint32_t> FindUser(std::string_view name, const std::function<void()>& dot,
                            UserRecord* found);

  const std::string& path() const { return path_; }

 private:
  UserFile(platform::FileSystem& fs, std::string path,
           std::unique_ptr<msgbase::RecordFile<msgbase::UserCodec>> file)
      : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}

  platform::FileSystem& fs_;
  std::string path_;
  std::unique_ptr<msgbase::RecordFile<msgbase::UserCodec>> file_;
};

class NodeFile {
 public:
  // Opens NODES.KT3 (or `path`), creating it with 51 empty records when missing
  // or short.
  static Result<std::unique_ptr<NodeFile>> Open(platform::FileSystem& fs,
                                                std::string path = msgbase::kNodeFileName);
  // Retried up to 10 times while it fails.
  Result<NodeRecord> Read(int node);
  Status Write(const NodeRecord& record, int node);
  // Read, `change`, write back, all under the record's lock, so that an update
  // another node makes at the same moment (a page, its own activity) is never
  // lost. A record past the end of the file starts empty.
  Status Update(int node, const std::function<void(NodeRecord&)>& change);
  // True when any node's record says a caller is on.
  Result<bool> AnyInUse();

 private:
  explicit NodeFile(std::unique_ptr<msgbase::RecordFile<msgbase::NodeCodec>> file)
      : file_(std::move(file)) {}
  std::unique_ptr<msgbase::RecordFile<msgbase::NodeCodec>> file_;
};

class CallerLog {
 public:
  // "CALLERS" + node + ".KT3".
  static std::string FileName(int node);
  // Opens for appending, or creates with the line "Callers file created"
  // (*created tells which).
  static Result<std::unique_ptr<CallerLog>> Open(platform::FileSystem& fs, int node, bool* created);
  // Appends text + CR LF.
  Status LogLine(std::string_view text);

 private:
  explicit CallerLog(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}
  std::unique_ptr<platform::File> file_;
};

class AnalyzerFile {
 public:
  // "ANALIZE" + node + ".KT3".
  static std::string FileName(int node);
  // Opens, or creates with the reserved record 0 (*created tells which).
  static Result<std::unique_ptr<AnalyzerFile>> Open(platform::FileSystem& fs, int node,
                                                    bool* created);
  // The last record dated `today`; a zero record so dated is appended when none.
  Result<DayStatsRecord> LoadToday(const std::string& today);
  // Over the last record with its date, or appended when there is none.
  Status SaveToday(const DayStatsRecord& record);
  struct Sum {
    DayStatsRecord total;
    int days = 0;
  };
  // From the record dated `from` (the first record when empty) through the one
  // dated `to` (the end when empty or not found); `skip_date` (today) left out
  // when not empty.
  Result<Sum> SumDays(const std::string& from, const std::string& to,
                      const std::string& skip_date = {});
  Result<Sum> AverageDays(const std::string& from, const std::string& to,
                          const std::string& skip_date = {});
  // Every day record, in file order (record 0 is not a day).
  Status ForEachDay(const std::function<void(const DayStatsRecord&)>& visit);

 private:
  explicit AnalyzerFile(std::unique_ptr<msgbase::RecordFile<msgbase::DayStatsCodec>> file)
      : file_(std::move(file)) {}
  // The number of the last record dated `date`, 0 when none.
  Result<uint32_t> FindLast(const std::string& date);

  std::unique_ptr<msgbase::RecordFile<msgbase::DayStatsCodec>> file_;
};

// Marks the minutes of a call from `logon` to `now` in the per-hour usage,
// counting minutes already marked by earlier calls only once. A call that
// passed midnight is taken to end at 23:59.
void MergeMinutesByHour(const platform::DateTime& logon, const platform::DateTime& now,
                        DayStatsRecord* record);

// Lock-out by date: every user from record 2 on whose last call lies more than
// `days_to_del` days before `today` gets access level 0. `say` gets the
// console lines. The sysop's record 1 is never touched.
Status DeleteUsersByDate(UserFile& users, const platform::DateTime& today, int days_to_del,
                         const std::function<void(const std::string&)>& say);

// Rewrites the user file without its level-0 users. Refused (Busy) while any
// node is in use. The new file is written and synced beside the old one, the
// old one is copied to USERS.BAK, and only then is the new one renamed over
// the user file, so a crash leaves the old or the new file in place.
Status PackUserFile(platform::FileSystem& fs, const std::string& user_path, NodeFile& nodes,
                    const std::function<void(const std::string&)>& say);

}  // namespace kite::host
