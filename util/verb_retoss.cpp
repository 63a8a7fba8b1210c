// RETOSS: the mail IMPORT held in BADMAIL because its area was full goes into
// that area, once a pack has made room.
#include <map>
#include <vector>

#include "msgbase/text/control_lines.h"
#include "msgbase/util/strings.h"
#include "util/toss.h"
#include "util/toss_text.h"
#include "util/verb.h"

namespace kite::util {
namespace {

// One entry per area file name, since the map is keyed by VxFileName: different tags that lead to
// the same files are gathered together and opened under the first one.
struct HeldArea {
  std::string tag;              // as the first held message names it
  std::vector<int32_t> numbers;  // in BADMAIL, ascending
};

// What IMPORT held, by area files. Only messages with the mark IMPORT sets:
// mail refused for a bad tag or by secure mode stays where it is.
Status FindHeld(msgbase::VxBase& bad, int32_t top, std::string_view only,
                std::map<std::string, HeldArea>* held) {
  msgbase::VxIndexRecord r;
  std::string text;
  for (int32_t n = 1; n <= top; ++n) {
    KITE_RETURN_IF_ERROR(bad.ReadVxIndex(n, &r));
    if (r.IsDeleted() || r.body_length == 0 || (r.attribute & kHeldForFullArea) == 0) continue;
    KITE_RETURN_IF_ERROR(bad.ReadVxBody(r.body_offset, r.body_length, &text));
    const std::string tag = msgbase::UpperCase(msgbase::FindAreaLine(text));
    // The tag comes out of the message text and later decides which files are opened. A message
    // whose tag is empty or fails IsSafeAreaTag is passed over and stays in BADMAIL.
    if (tag.empty() || !IsSafeAreaTag(tag)) continue;
    const std::string key = msgbase::VxFileName(tag);
    // File names are compared, not tags, so any spelling that leads to the same files selects the
    // area.
    if (!only.empty() && key != msgbase::VxFileName(only)) continue;
    HeldArea& a = (*held)[key];
    if (a.tag.empty()) a.tag = tag;
    a.numbers.push_back(n);
  }
  return Status::OK();
}

}  // namespace

Status RunRetoss(VerbContext& c) {
  // Without a tag, or with an option in its place, this is empty and every area with held mail is
  // tried.
  const std::string only = c.args.size() > 1 && c.Arg(1).find('/') != 0
                               ? msgbase::UpperCase(c.Arg(1))
                               : std::string();
  platform::FileSystem& fs = *c.p.fs;
  const std::string bad_index =
      c.cfg.message_path + msgbase::VxFileName(kBadMailArea) + ".IDX";
  std::map<std::string, HeldArea> held;
  // BADMAIL has a base object of its own because it is read while another area is being written.
  msgbase::VxBase bad(fs);
  bad.SetMessageBasePath(c.cfg.message_path);
  // Opening an area makes its files, so a board without a BADMAIL index is left as it is.
  if (fs.Exists(bad_index)) {
    Result<int32_t> top = bad.HighestVxMessage(kBadMailArea);
    if (!top.ok()) return top.status();
    // The index cache covers only the reading pass of FindHeld; it is off again before messages
    // are deleted from BADMAIL.
    bad.SetIndexCache(true);
    KITE_RETURN_IF_ERROR(FindHeld(bad, *top, only, &held));
    bad.SetIndexCache(false);
  }
  if (held.empty()) {
    c.out << "No mail is held in " << kBadMailArea << " for "
          << (only.empty() ? std::string("a full area") : only) << ".\n";
    return Status::OK();
  }
  int stored = 0;
  int staying = 0;
  for (const auto& [key, area] : held) {
    msgbase::VxBase vx(fs);
    vx.SetMessageBasePath(c.cfg.message_path);
    KITE_RETURN_IF_ERROR(vx.OpenVxArea(area.tag));
    // From here to EndBatch, failures are collected in s instead of being returned, so that the
    // batch is ended on every path.
    KITE_RETURN_IF_ERROR(vx.BeginBatch());
    DupeTable dupes;
    std::string dupe_key;
    DupeTable::AreaKey(area.tag, &dupe_key);
    std::vector<int32_t> done;  // taken out of BADMAIL once the area is synced
    Status s = dupes.LoadDupeHashes(vx, dupe_key);
    size_t i = 0;
    // After the loop, i is the number of messages dealt with, duplicates included. Leaving by
    // break does not advance it, so the message that found no room counts as left.
    for (; s.ok() && i < area.numbers.size(); ++i) {
      const int32_t n = area.numbers[i];
      msgbase::VxIndexRecord r;
      std::string text;
      msgbase::MessageHeader h;
      s = bad.ReadVxIndex(n, &r);
      if (s.ok()) s = bad.ReadVxBody(r.body_offset, r.body_length, &text);
      if (s.ok()) s = bad.ReadMessageHeader(kBadMailArea, n, &h);
      if (!s.ok()) break;
      // A run cut short between storing and deleting, or one message held twice.
      const DupeKey fields{r.from, r.to, r.subject, r.date};
      Result<bool> dupe = dupes.IsDupe(vx, fields, text);
      if (!dupe.ok()) {
        s = dupe.status();
        break;
      }
      if (*dupe) {
        c.out << kBadMailArea << ' ' << n << " ==> " << area.tag
              << " [Duplicate message -=- not written]\n";
        done.push_back(n);
        continue;
      }
      // The mark only has meaning in BADMAIL, so the copy goes into its area without it.
      h.attribute &= static_cast<uint16_t>(~kHeldForFullArea);
      // Reply links are message numbers within BADMAIL and would point at unrelated messages in
      // the target area.
      h.reply_to = 0;
      h.next_reply = 0;
      Result<int32_t> to = vx.WriteNewMessage(area.tag, h, &text);
      if (!to.ok()) {
        // A full area is not an error: s stays OK, so the messages already stored are still taken
        // out of BADMAIL. Any other failure ends the run.
        if (!to.status().IsFull()) s = to.status();
        break;
      }
      // Added at once, so a second held copy of the same message is recognised later in this loop.
      dupes.AddDupeHash(dupe_key, fields, text, *to);
      c.out << kBadMailArea << ' ' << n << " ==> " << area.tag << ' ' << *to << '\n';
      done.push_back(n);
      ++stored;
    }
    // The first failure wins; the result of EndBatch matters only when the loop itself went well.
    Status ended = vx.EndBatch();
    if (s.ok()) s = ended;
    KITE_RETURN_IF_ERROR(s);
    // Deleting comes last. If the run stops before this, the mail is still in BADMAIL, and the
    // duplicate check keeps the next run from storing it twice.
    for (int32_t n : done) KITE_RETURN_IF_ERROR(bad.DeleteMessage(kBadMailArea, n));
    // With 10 messages held and the area full at the seventh, i is 6 and 4 stay.
    if (i < area.numbers.size()) {
      const size_t left = area.numbers.size() - i;
      staying += static_cast<int>(left);
      c.out << "Area " << area.tag << " is full (" << msgbase::kMaxMessageNumber
            << " messages): " << left << " message(s) stay in " << kBadMailArea
            << "; pack it with a shorter /D and run RETOSS again.\n";
    }
  }
  c.out << "Re-tossed " << stored << " message(s) from " << kBadMailArea << ", " << staying
        << " still held.\n";
  // Mail left behind is reported through the exit code, while the status stays OK.
  if (staying > 0) c.exit_code = kExitRefused;
  return Status::OK();
}

}  // namespace kite::util
