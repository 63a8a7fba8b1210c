/*
 * Copies a numbered Fido directory into a VX area in two passes over the same files. The first
 * reads headers only and gives each message to be kept its new number; the second reads the texts,
 * translates the reply links through that table and writes the messages. MarkImported then settles
 * the area's export mark, and is reached only when every write has succeeded. Both passes must
 * leave out the same messages, or numbers and contents drift apart.
 */
#include "util/import_fido.h"

#include <algorithm>
#include <vector>

#include "msgbase/fido/fido_message.h"
#include "msgbase/util/strings.h"
#include "util/command_line.h"
#include "util/himark.h"
#include "util/toss.h"

namespace kite::util {
namespace {

bool IsConfmailReport(const msgbase::MessageHeader& h) {
  return msgbase::UpperCase(h.from).starts_with("CONFMAIL");
}

// A tosser that scans *.MSG areas may keep its high-water mark as message 1
// (crashmail's MSG_HIGHWATER writes one with this subject): a marker, no mail.
bool IsHighWaterMark(int32_t number, const msgbase::MessageHeader& h) {
  return number == 1 && msgbase::UpperCase(h.subject) == "HIGHWATER MARK";
}

// Moves the area's export mark up to `top` unless asked not to, and says so.
Status MarkImported(VerbContext& c, std::string_view tag, int32_t top, bool export_them) {
  // Runs even with /E, where the mark is only reported; it also creates the record at 0 when the
  // area has none.
  Result<int32_t> mark = GetHighMark(*c.p.fs, c.cfg.message_path, tag);
  if (!mark.ok()) return mark.status();
  if (export_them) {
    c.out << "High-water mark of " << tag << " left at " << *mark
          << ": EXPORT offers the imported messages to the links (/E).\n";
    return Status::OK();
  }
  if (top > *mark) KITE_RETURN_IF_ERROR(SetHighMark(*c.p.fs, c.cfg.message_path, tag, top));
  c.out << "High-water mark of " << tag << " set to " << std::max(top, *mark)
        << ": the imported messages are not exported again (give /E to export them).\n";
  return Status::OK();
}

}  // namespace

ImportFidoOptions ImportFidoOptionsOf(const VerbContext& c) {
  return {.force = FindOption(c.args, "/F").has_value(),
          .export_them = FindOption(c.args, "/E").has_value()};
}

Status ImportFidoArea(VerbContext& c, std::string_view dir, std::string_view tag,
                      const ImportFidoOptions& o, bool* refused) {
  *refused = false;
  const bool force = o.force;
  Result<int32_t> present = c.vx.HighestVxMessage(tag);
  if (!present.ok()) return present.status();
  if (*present > 0 && !force) {
    *refused = true;
    return c.Refuse("VX area " + std::string(tag) + " already holds " + std::to_string(*present) +
                    " messages; IMPORTFIDO numbers from 1 and would overwrite them (give /F to "
                    "do so).");
  }
  Result<int32_t> count = msgbase::HighestFidoMessage(*c.p.fs, dir);
  if (!count.ok()) return count.status();
  c.out << "Fido message area: " << dir << '\n'
        << "Importing fido messages 1-" << *count << " into VX area: " << tag << '\n';

  // First the new number of every Fido number, so that reply links in both
  // directions can be carried over.
  std::vector<int32_t> vx_number(static_cast<size_t>(*count) + 1, 0);
  msgbase::MessageHeader h;
  int32_t k = 0;
  for (int32_t i = 1; i <= *count; ++i) {
    KITE_RETURN_IF_ERROR(msgbase::ReadFidoHeader(*c.p.fs, msgbase::FidoMessagePath(dir, i), &h));
    if (IsHighWaterMark(i, h)) {
      c.out << "FIDO: " << i << " is a tosser's high-water mark, not a message: left out\n";
      continue;
    }
    // A 0 left in the table means no VX number. A letter, a CONFMAIL report, a missing file and a
    // letter at 1 to 4 give 1, 0, 2, 3: the missing file still takes a number.
    if (!IsConfmailReport(h)) vx_number[i] = ++k;
  }
  // A link outside 1..count, or to a message left out, becomes 0, so that no reply points at an
  // unrelated message.
  auto mapped = [&](int16_t link) -> int16_t {
    return link > 0 && link <= *count ? static_cast<int16_t>(vx_number[link]) : 0;
  };

  int ignored = 0, missing = 0, cut = 0;
  int32_t done = 0;  // the last VX number written
  std::string text;
  for (int32_t i = 1; i <= *count; ++i) {
    KITE_RETURN_IF_ERROR(
        msgbase::ReadFidoRawMessage(*c.p.fs, msgbase::FidoMessagePath(dir, i), &h, &text));
    const int32_t n = vx_number[i];
    // Tested before n == 0, since a marker also has 0 in the table and would be counted as a
    // CONFMAIL report.
    if (IsHighWaterMark(i, h)) continue;
    if (n == 0) {
      ++ignored;
      // Nothing is written here; done + 1 is the number the next message will take.
      c.out << "VXMS: " << done + 1 << " Ignored \n";
      continue;
    }
    if (h.IsDeleted()) {
      ++missing;
      msgbase::VxIndexRecord deleted;
      deleted.from = std::string(msgbase::kDeletedName);
      // WriteVxIndex takes no tag, so the area has to be opened first.
      KITE_RETURN_IF_ERROR(c.vx.OpenVxArea(tag));
      KITE_RETURN_IF_ERROR(c.vx.WriteVxIndex(n, deleted));
    } else {
      if (text.size() > kMaxStoredText) {
        text.resize(kMaxStoredText);
        ++cut;
        c.out << "FIDO: " << i << " is longer than a VX message holds; cut to " << kMaxStoredText
              << " bytes\n";
      }
      h.reply_to = mapped(h.reply_to);
      h.next_reply = mapped(h.next_reply);
      KITE_RETURN_IF_ERROR(c.vx.WriteMessage(tag, n, h, &text));
    }
    done = n;
    if (c.terminal) c.out << "\rFIDO: " << i << " Done  VXMS: " << n << " Done    " << std::flush;
  }
  if (c.terminal) c.out << '\n';
  // k counts the deleted placeholders too, hence the subtraction: k = 3 with 1 missing reports 2
  // imported.
  c.out << "Imported " << k - missing << " messages into " << tag << " (" << missing
        << " missing as deleted, " << ignored << " CONFMAIL reports left out, " << cut
        << " cut).\n";
  return MarkImported(c, tag, k, o.export_them);
}

}  // namespace kite::util
