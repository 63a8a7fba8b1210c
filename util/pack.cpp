#include "util/pack.h"

#include <cstring>
#include <vector>

#include "msgbase/util/strings.h"
#include "msgbase/vx/renumber_map.h"
#include "platform/clock.h"
#include "util/himark.h"
#include "util/message_age.h"

namespace kite::util {
namespace {

using msgbase::PackFile;
using platform::Access;
using platform::Create;

constexpr size_t kWriteBlock = 64 * 1024;

// Appends to a new file in large blocks.
class BlockWriter {
 public:
  explicit BlockWriter(platform::File& f) : f_(f) { buf_.reserve(kWriteBlock); }
  Status Append(std::string_view bytes) {
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    return buf_.size() >= kWriteBlock ? Flush() : Status::OK();
  }
  Status Flush() {
    if (buf_.empty()) return Status::OK();
    KITE_RETURN_IF_ERROR(f_.WriteAt(written_, buf_));
    written_ += buf_.size();
    buf_.clear();
    return Status::OK();
  }
  uint64_t size() const { return written_ + buf_.size(); }

 private:
  platform::File& f_;
  std::vector<uint8_t> buf_;
  uint64_t written_ = 0;
};

Result<std::unique_ptr<platform::File>> CreateWork(platform::FileSystem& fs,
                                                   const std::string& path) {
  return fs.Open(path, Access::kReadWrite, Create::kTruncate);
}

int16_t Relink(int16_t link, const std::vector<int32_t>& new_number) {
  if (link <= 0 || static_cast<size_t>(link) >= new_number.size()) return 0;
  return static_cast<int16_t>(new_number[link]);
}

}  // namespace

Status PackArea(VerbContext& c, std::string_view tag, int limit_days, PackReport* report) {
  *report = PackReport();
  platform::FileSystem& fs = *c.p.fs;
  msgbase::VxBase& vx = c.vx;
  const std::string stem = msgbase::VxFileName(tag);
  const std::string& dir = c.cfg.message_path;
  c.out << "Packing area: " << stem << '\n';
  if (limit_days != kNoAgeLimit) {
    c.out << "Deleting messages more than " << limit_days << " days old.\n";
  }
  KITE_RETURN_IF_ERROR(vx.OpenVxArea(tag));
  // Writers on the board wait from here until the new files are in place.
  KITE_RETURN_IF_ERROR(vx.HoldArea());
  struct Held {
    msgbase::VxBase& vx;
    ~Held() {
      (void)vx.ReleaseArea();
      vx.ResetVxArea();
    }
  } held{vx};

  Result<int32_t> top = vx.HighestInCurrentArea();
  if (!top.ok()) return top.status();
  const int32_t n = *top;
  report->old_highest = n;
  const platform::DateTime today = c.p.clock->Now();
  vx.SetIndexCache(true);

  // Pass 1: which messages stay, and their new numbers.
  std::vector<int32_t> new_number(static_cast<size_t>(n) + 1, 0);
  int32_t kept = 0;
  msgbase::VxIndexRecord r;
  for (int32_t old = 1; old <= n; ++old) {
    KITE_RETURN_IF_ERROR(vx.ReadVxIndex(old, &r));
    if (r.IsDeleted() || r.body_length == 0) continue;
    // The unannounced limit of 255 days applies as well.
    if (IsOlderThan(r.date, limit_days, today)) {
      c.out << "Message: " << old << " [DELETED - OLD] (date=" << r.date << ")\n";
      ++report->removed_old;
      continue;
    }
    new_number[old] = ++kept;
  }
  report->kept = kept;

  // Pass 2: the new files, texts back to back in the old order.
  auto idx = CreateWork(fs, dir + msgbase::PackWorkName(stem, PackFile::kIndex));
  if (!idx.ok()) return idx.status();
  auto bdy = CreateWork(fs, dir + msgbase::PackWorkName(stem, PackFile::kBody));
  if (!bdy.ok()) return bdy.status();
  BlockWriter index(**idx), body(**bdy);
  std::array<uint8_t, msgbase::kVxIndexRecordSize> rec{};
  const std::string_view rec_bytes(reinterpret_cast<const char*>(rec.data()), rec.size());
  KITE_RETURN_IF_ERROR(index.Append(rec_bytes));  // record 0
  std::string text;
  for (int32_t old = 1; old <= n; ++old) {
    if (new_number[old] == 0) continue;
    KITE_RETURN_IF_ERROR(vx.ReadVxIndex(old, &r));
    KITE_RETURN_IF_ERROR(vx.ReadVxBody(r.body_offset, r.body_length, &text));
    r.body_offset = static_cast<int32_t>(body.size());
    r.body_length = static_cast<uint16_t>(text.size());
    r.reply_to = Relink(r.reply_to, new_number);
    r.next_reply = Relink(r.next_reply, new_number);
    KITE_RETURN_IF_ERROR(body.Append(text));
    msgbase::EncodeVxIndexRecord(r, rec);
    KITE_RETURN_IF_ERROR(index.Append(rec_bytes));
    if (c.terminal) c.out << "\rMessage: " << old << " ==> " << new_number[old] << std::flush;
  }
  if (c.terminal) c.out << '\n';
  // The body file is whole blocks, at least one.
  const uint64_t used = body.size();
  const uint64_t padded =
      std::max<uint64_t>(msgbase::kVxBlockSize,
                         (used + msgbase::kVxBlockSize - 1) / msgbase::kVxBlockSize *
                             msgbase::kVxBlockSize);
  KITE_RETURN_IF_ERROR(body.Append(std::string(padded - used, '\0')));
  KITE_RETURN_IF_ERROR(index.Flush());
  KITE_RETURN_IF_ERROR(body.Flush());
  KITE_RETURN_IF_ERROR((*idx)->Sync());
  KITE_RETURN_IF_ERROR((*bdy)->Sync());
  idx->reset();
  bdy->reset();

  const msgbase::RenumberMap map = msgbase::RenumberMap::FromKept(new_number);
  {
    auto rnm = CreateWork(fs, dir + msgbase::PackWorkName(stem, PackFile::kMap));
    if (!rnm.ok()) return rnm.status();
    const std::string bytes = map.Encode();
    KITE_RETURN_IF_ERROR((*rnm)->WriteAt(
        0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    KITE_RETURN_IF_ERROR((*rnm)->Sync());
  }

  // The mark moves down with the numbers before anything is replaced: a pack
  // that stops short then sends a few messages again, never skips one.
  Result<int32_t> mark = GetHighMark(fs, dir, tag);
  if (!mark.ok()) return mark.status();
  if (*mark != 0) KITE_RETURN_IF_ERROR(SetHighMark(fs, dir, tag, map.Map(*mark)));

  // Commit: writers that waited on the old files look again once they get the
  // lock; the commit file makes the renames complete even if this process dies.
  KITE_RETURN_IF_ERROR(vx.MarkIndexReplaced());
  const std::string commit_path = dir + msgbase::PackWorkName(stem, PackFile::kCommit);
  auto commit = fs.Open(commit_path, Access::kReadWrite, Create::kTruncate);
  if (!commit.ok()) return commit.status();
  msgbase::RangeLock commit_lock(**commit, 0, 1);
  KITE_RETURN_IF_ERROR(commit_lock.status());
  KITE_RETURN_IF_ERROR((*commit)->Sync());
  for (PackFile f : {PackFile::kIndex, PackFile::kBody, PackFile::kMap}) {
    KITE_RETURN_IF_ERROR(fs.Rename(dir + msgbase::PackWorkName(stem, f),
                                   dir + msgbase::PackTargetName(stem, f)));
  }
  KITE_RETURN_IF_ERROR(fs.Remove(commit_path));
  KITE_RETURN_IF_ERROR(commit_lock.Release());
  c.out << "Packed " << stem << ": " << kept << " of " << n << " messages kept.\n";
  if (kept >= msgbase::kMaxMessageNumber) {
    // Nothing was old, deleted or empty: the area takes no new mail yet.
    c.out << "Area " << stem << " is still full (" << msgbase::kMaxMessageNumber
          << " messages): nothing was old enough to go; pack with a shorter /D.\n";
  }
  return Status::OK();
}

}  // namespace kite::util
