// KILLOLD: mark the messages older than the limit deleted.
#include "msgbase/util/strings.h"
#include "util/command_line.h"
#include "util/message_age.h"
#include "util/pack.h"

namespace kite::util {

Status RunKillOld(VerbContext& c) {
  const std::string tag = c.Arg(1);
  const std::optional<std::string> d = FindOption(c.args, "/D");
  const int limit = d ? static_cast<int>(OptionNumber(*d)) : kNoAgeLimit;
  c.out << "Deleting messages more than " << limit << " days old in " << tag << '\n';
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  // Read once, so a run that passes midnight judges every message against the same day.
  const platform::DateTime today = c.p.clock->Now();
  int32_t killed = 0;
  msgbase::VxIndexRecord r;
  for (int32_t n = 1; n <= *top; ++n) {
    KITE_RETURN_IF_ERROR(c.vx.ReadVxIndex(n, &r));
    // Messages deleted earlier are skipped, so the final count covers only those this run removed.
    if (r.IsDeleted() || !IsOlderThan(r.date, limit, today)) continue;
    c.out << "Message: " << n << " [DELETED - OLD] (date=" << r.date << ")\n";
    // Only the names and the body position are cleared; subject, date and reply links stay in the
    // record, whereas DELETE replaces the whole record. The body text itself is not touched here.
    KITE_RETURN_IF_ERROR(c.vx.RewriteVxIndex(n, [](msgbase::VxIndexRecord& x) {
      x.from.clear();
      x.to.clear();
      x.body_offset = 0;
      x.body_length = 0;
      return Status::OK();
    }));
    ++killed;
  }
  c.out << killed << " message(s) deleted.\n";
  return Status::OK();
}

}  // namespace kite::util
