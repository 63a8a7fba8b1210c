#include "util/vxutil.h"

#include <cctype>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/util/fatal.h"
#include "msgbase/util/strings.h"
#include "msgbase/vx/vx_base.h"
#include "platform/file_system.h"
#include "util/command_line.h"
#include "util/export.h"
#include "util/himark.h"
#include "util/toss.h"
#include "util/toss_panel.h"

namespace kite::util {
namespace {

struct Run {
  platform::Platform& p;
  std::ostream& out;
  bool terminal;
  const std::vector<std::string>& args;
  msgbase::AreasBbs cfg;
  msgbase::VxBase vx;

  Run(platform::Platform& p, std::ostream& out, bool terminal, const std::vector<std::string>& args)
      : p(p), out(out), terminal(terminal), args(args), vx(*p.fs) {}

  ExportContext Export() { return ExportContext{p, cfg, vx, out, terminal}; }

  // Argument n (1-based after the verb), or "".
  std::string Arg(size_t n) const { return n < args.size() ? args[n] : std::string(); }

  Status Import() {
    ImportOptions o;
    o.kill_nulls = FindOption(args, "/K").has_value();
    o.secure = FindOption(args, "/S").has_value();
    o.check_dupes = !FindOption(args, "/ND").has_value();
    o.keep_packets = FindOption(args, "/NK").has_value();
    if (auto f = FindOption(args, "/F")) o.log_name = *f;
    ExportContext ec = Export();
    KITE_RETURN_IF_ERROR(KillOldArcmail(ec));
    PlainTossDisplay plain(out);
    std::unique_ptr<TossDisplay> panel;
    if (terminal && p.console && p.console->present()) panel = MakePanelTossDisplay(*p.console);
    Tosser t(p, cfg, vx, panel ? *panel : static_cast<TossDisplay&>(plain), o);
    Status s = t.Import();
    panel.reset();
    const Tosser::Totals& n = t.totals();
    out << "Tossed " << n.packets << " packet(s) from " << n.bundles << " bundle(s): " << n.echomail
        << " echomail, " << n.netmail << " netmail, " << n.dupes << " duplicate(s), " << n.bad
        << " to " << kBadMailArea << ", " << n.kept << " file(s) kept in BAD\n";
    return s;
  }

  Status Himark() {
    std::string tag = Arg(1);
    KITE_RETURN_IF_ERROR(vx.OpenVxArea(tag));
    Result<int32_t> before = GetHighMark(*p.fs, cfg.message_path, tag);
    if (!before.ok()) return before.status();
    out << *before << '\n';
    Result<int32_t> top = vx.HighestVxMessage(tag);
    if (!top.ok()) return top.status();
    KITE_RETURN_IF_ERROR(SetHighMark(*p.fs, cfg.message_path, tag, *top));
    Result<int32_t> after = GetHighMark(*p.fs, cfg.message_path, tag);
    if (!after.ok()) return after.status();
    out << *after << '\n';
    return Status::OK();
  }

  void ListAreas() {
    for (const auto& a : cfg.areas) {
      std::string line = a.tag;
      if (line.size() < 17) line.resize(17, ' ');
      for (const auto& n : a.nodes)
        line += " " + std::to_string(n.net) + "/" + std::to_string(n.node);
      out << line << '\n';
    }
  }
};

}  // namespace

int RunVxutil(platform::Platform& p, const std::vector<std::string>& args, std::ostream& out,
              bool terminal) {
  out << "VX-Util\nBy Larkspur\n\n";
  if (args.empty()) {
    PrintHelp(out);
    return 0;
  }
  std::optional<Verb> verb = FindVerb(args[0]);
  if (!verb) {
    // A batch job must notice a mistyped verb.
    out << "Unknown verb: " << msgbase::UpperCase(args[0]) << "\n\n";
    PrintHelp(out);
    return 1;
  }
  if ((*verb == Verb::kHimark || *verb == Verb::kSetmark) &&
      (args.size() < 2 || args[1].empty() || args[1].find('/') == 0)) {
    // Without a tag these would make an area file with an empty name.
    out << msgbase::UpperCase(args[0]) << " needs a VX area tag.\n\n";
    PrintHelp(out);
    return 1;
  }
  Run run(p, out, terminal, args);
  Status s = msgbase::ReadAreasBbs(*p.fs, "AREAS.BBS", &run.cfg);
  if (s.ok()) {
    run.vx.SetMessageBasePath(run.cfg.message_path);
    switch (*verb) {
      case Verb::kImport:
        s = run.Import();
        break;
      case Verb::kHimark:
        s = run.Himark();
        break;
      case Verb::kSetmark:
        s = SetHighMark(*p.fs, run.cfg.message_path, run.Arg(1),
                        static_cast<int32_t>(OptionNumber(run.Arg(2))));
        break;
      case Verb::kListAreas:
        run.ListAreas();
        break;
      case Verb::kExport: {
        ExportContext ec = run.Export();
        s = KillOldArcmail(ec);
        if (s.ok()) s = ExportScan(ec);
        if (s.ok()) s = MakePacket(ec);
        break;
      }
      case Verb::kMakePacket: {
        ExportContext ec = run.Export();
        s = MakePacket(ec);
        break;
      }
      case Verb::kKillOldArcmail: {
        ExportContext ec = run.Export();
        s = KillOldArcmail(ec);
        break;
      }
      default:
        out << msgbase::UpperCase(args[0]) << " is not available in this version.\n";
        return 1;
    }
  }
  if (!s.ok()) {
    std::string line;
    int code = msgbase::ReportFatal(msgbase::FatalIo{msgbase::FatalErrno(s), s.message()}, &line);
    out << line << '\n';
    return code;
  }
  return 0;
}

}  // namespace kite::util
