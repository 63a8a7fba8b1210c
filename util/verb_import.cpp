// IMPORT: toss the mailer's packets and bundles.
#include <memory>

#include "platform/console.h"
#include "util/command_line.h"
#include "util/toss.h"
#include "util/toss_panel.h"
#include "util/verb.h"

namespace kite::util {

Status RunImport(VerbContext& c) {
  const auto& args = c.args;
  ImportOptions o;
  o.kill_nulls = FindOption(args, "/K").has_value();
  o.secure = FindOption(args, "/S").has_value();
  // Duplicate checking is on unless /ND turns it off, the reverse of the options around it.
  o.check_dupes = !FindOption(args, "/ND").has_value();
  o.keep_packets = FindOption(args, "/NK").has_value();
  if (auto f = FindOption(args, "/F")) o.log_name = *f;
  o.run_lock_held = true;  // taken for every verb that changes the base
  ExportContext ec = c.Export();
  KITE_RETURN_IF_ERROR(KillOldArcmail(ec));
  PlainTossDisplay plain(c.out);
  std::unique_ptr<TossDisplay> panel;
  // The panel needs both a terminal and a console that is present; otherwise progress goes to the
  // plain display.
  if (c.terminal && c.p.console && c.p.console->present()) {
    panel = MakePanelTossDisplay(*c.p.console);
  }
  // The tosser gets whichever display was chosen by reference, so both must outlive Import. The
  // cast gives the two branches of the choice one common type.
  Tosser t(c.p, c.cfg, c.vx, panel ? *panel : static_cast<TossDisplay&>(plain), o);
  // A failure is kept, not returned at once, so that the panel is taken down and the totals of
  // what was done so far are still printed. The status goes back to the caller at the end.
  Status s = t.Import();
  panel.reset();
  const Tosser::Totals& n = t.totals();
  c.out << "Tossed " << n.packets << " packet(s) from " << n.bundles << " bundle(s): " << n.echomail
        << " echomail, " << n.netmail << " netmail, " << n.dupes << " duplicate(s), " << n.bad
        << " to " << kBadMailArea << ", " << n.kept << " file(s) kept in BAD\n";
  // Once per area, however many messages it turned away.
  for (const auto& [tag, count] : n.held) {
    c.out << "Area " << tag << " is full (" << msgbase::kMaxMessageNumber << " messages): " << count
          << " message(s) held in " << kBadMailArea << "; run VXUTIL PACK " << tag
          << ", then VXUTIL RETOSS " << tag << ".\n";
  }
  return s;
}

}  // namespace kite::util
