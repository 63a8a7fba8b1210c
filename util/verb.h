// The verbs of vxutil: what a verb gets to work with, and the table that names
// them. A verb is one function in a file of its own (util/verb_<name>.cpp) and one
// row of the table (util/verbs.cpp).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/vx/vx_base.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "util/export.h"

namespace kite::util {

// Exit codes beyond 0 (done) and the errno of a run-time error report.
inline constexpr int kExitRefused = 1;   // bad arguments, unknown verb, a refused request
inline constexpr int kExitBusy = 75;     // another vxutil holds the board (EX_TEMPFAIL)

// How long a second run that changes the base waits for the run lock
// (util/run_lock.h) before it gives up.
inline constexpr int kRunLockWaitSeconds = 60;

// Everything a verb works with. The verb's output goes to `out`; it returns a
// non-OK Status only for an input/output failure (the run-time error report
// follows). A request it will not carry out is answered with Refuse.
struct VerbContext {
  VerbContext(platform::Platform& p, std::ostream& out, bool terminal,
              const std::vector<std::string>& args)
      : p(p), out(out), terminal(terminal), args(args), vx(*p.fs) {}

  platform::Platform& p;
  std::ostream& out;
  bool terminal;  // `out` is a terminal: progress lines may be overwritten
  const std::vector<std::string>& args;  // args[0] is the verb
  msgbase::AreasBbs cfg;
  msgbase::VxBase vx;  // on cfg.message_path
  int exit_code = 0;

  // Positional argument n (1 = the first after the verb), or "".
  std::string Arg(size_t n) const { return n < args.size() ? args[n] : std::string(); }
  ExportContext Export() { return ExportContext{p, cfg, vx, out, terminal}; }
  // Writes `line` and makes the run end with `code`; returns OK so that a verb
  // can `return c.Refuse("...")`.
  Status Refuse(std::string_view line, int code = kExitRefused) {
    out << line << '\n';
    exit_code = code;
    return Status::OK();
  }
};

using VerbFunction = Status (*)(VerbContext&);

// What a verb needs before it runs (bit flags).
namespace verb_needs {
inline constexpr uint8_t kNothing = 0;
inline constexpr uint8_t kTag = 1 << 0;      // argument 1 is a VX area tag
inline constexpr uint8_t kNumber = 1 << 1;   // argument 2 is a message number
inline constexpr uint8_t kRunLock = 1 << 2;  // changes the base: one such vxutil at a time
inline constexpr uint8_t kOwnAddress = 1 << 3;  // exchanges mail: needs -NODE
}  // namespace verb_needs

struct VerbEntry {
  std::string_view name;  // upper case; compared as a whole word
  VerbFunction run;
  std::string_view help;  // one usage line, "VXUTIL ..." as the help text writes it
  uint8_t needs = verb_needs::kNothing;
};

// The verbs in the order they are compared.
std::span<const VerbEntry> VerbTable();

// The row of `word` (letter case ignored, whole word); nullptr when none.
const VerbEntry* FindVerb(std::string_view word);

// One function per verb, each in util/verb_<name>.cpp.
Status RunImport(VerbContext& c);
Status RunHimark(VerbContext& c);
Status RunSetmark(VerbContext& c);
Status RunListAreas(VerbContext& c);
Status RunExport(VerbContext& c);
Status RunMakePacket(VerbContext& c);
Status RunKillOldArcmail(VerbContext& c);
Status RunScan(VerbContext& c);
Status RunDump(VerbContext& c);
Status RunShow(VerbContext& c);
Status RunCount(VerbContext& c);
Status RunDelete(VerbContext& c);
Status RunShowSeenBy(VerbContext& c);
Status RunAddPath(VerbContext& c);
Status RunImportFido(VerbContext& c);
Status RunImportAll(VerbContext& c);
Status RunBenchmark(VerbContext& c);
Status RunPack(VerbContext& c);
Status RunPackAll(VerbContext& c);
Status RunKillOld(VerbContext& c);
Status RunCheckMessages(VerbContext& c);
Status RunLinkReplies(VerbContext& c);
Status RunAreaStats(VerbContext& c);
Status RunNetmail(VerbContext& c);
Status RunRetoss(VerbContext& c);

}  // namespace kite::util
