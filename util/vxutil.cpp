#include "util/vxutil.h"

#include <memory>
#include <optional>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/text/harmless_output.h"
#include "msgbase/util/fatal.h"
#include "msgbase/util/strings.h"
#include "util/command_line.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/run_lock.h"
#include "util/verb.h"

namespace kite::util {
namespace {

bool MissingArg(const std::vector<std::string>& args, size_t n) {
  return args.size() <= n || args[n].empty() || args[n].find('/') == 0;
}

// What a verb needs on its command line before anything is opened: without a tag
// it would make an area file with an empty name.
std::string MissingArgument(const VerbEntry& v, const std::vector<std::string>& args) {
  if ((v.needs & verb_needs::kTag) && MissingArg(args, 1)) {
    return std::string(v.name) + " needs a VX area tag.";
  }
  if ((v.needs & verb_needs::kNumber) && MissingArg(args, 2)) {
    return std::string(v.name) + " needs a message number.";
  }
  return "";
}

// An area of AREAS.BBS, or one whose files are already in the message base.
bool KnownArea(VerbContext& c, const std::string& tag) {
  if (c.cfg.FindArea(tag) != nullptr) return true;
  const std::string base = c.vx.message_base_path() + msgbase::VxFileName(tag);
  return c.p.fs->Exists(base + ".IDX") || c.p.fs->Exists(base + ".BDY");
}

// Two runs that change the base at once store a packet twice or pack under a
// tosser: the second one waits a while, then gives up.
Result<std::optional<RunLock>> TakeRunLock(VerbContext& c) {
  const int64_t give_up = c.p.clock->MonotonicMs() + kRunLockWaitSeconds * 1000;
  bool said = false;
  while (true) {
    Result<RunLock> lock = RunLock::Take(*c.p.fs, platform::Wait::kNoWait);
    if (lock.ok()) return std::optional<RunLock>(std::move(lock).value());
    if (!lock.status().IsBusy()) return lock.status();
    if (c.p.clock->MonotonicMs() >= give_up) break;
    if (!said) {
      c.out << "Another VXUTIL is working on this board; waiting up to " << kRunLockWaitSeconds
            << " seconds.\n"
            << std::flush;
      said = true;
    }
    c.p.clock->SleepMs(500);
  }
  c.Refuse("Another VXUTIL is still working on this board (" + std::string(kRunLockFile) +
               " is locked); nothing done, try again later.",
           kExitBusy);
  return std::optional<RunLock>();
}

}  // namespace

int RunVxutil(platform::Platform& p, const std::vector<std::string>& args, std::ostream& to,
              bool terminal) {
  // Tags, names and paths from packets and control files are printed as they
  // come: nothing in them may drive the terminal or the log it lands in.
  msgbase::HarmlessOutput out(to);
  out << "VX-Util\nBy Larkspur\n\n";
  if (args.empty()) {
    PrintHelp(out);
    return 0;
  }
  const VerbEntry* verb = FindVerb(args[0]);
  if (verb == nullptr) {
    // A batch job must notice a mistyped verb.
    out << "Unknown verb: " << msgbase::UpperCase(args[0]) << "\n\n";
    PrintHelp(out);
    return kExitRefused;
  }
  if (std::string missing = MissingArgument(*verb, args); !missing.empty()) {
    out << missing << "\n\n";
    PrintHelp(out);
    return kExitRefused;
  }
  if (verb->run == nullptr) {
    out << verb->name << " is not available in this version.\n";
    return kExitRefused;
  }
  VerbContext c(p, out, terminal, args);
  Status s = msgbase::ReadAreasBbs(*p.fs, "AREAS.BBS", &c.cfg);
  if (s.ok() && (verb->needs & verb_needs::kOwnAddress) && c.cfg.own_net == 0 &&
      c.cfg.own_node == 0) {
    // Mail stamped 0/0 in SEEN-BY and PATH is wrong mail everywhere it goes.
    out << verb->name << " needs this system's address: add -NODE <zone:net/node> to AREAS.BBS.\n";
    return kExitRefused;
  }
  if (s.ok()) c.vx.SetMessageBasePath(c.cfg.message_path);
  if (s.ok() && (verb->needs & verb_needs::kTag) && !KnownArea(c, args[1])) {
    // Opening an area makes its files: a mistyped tag would leave an empty area
    // behind and answer as if it were one.
    out << "No VX area " << args[1] << ": it is not in AREAS.BBS and has no files in "
        << (c.cfg.message_path.empty() ? std::string(".") : c.cfg.message_path) << ".\n";
    return kExitRefused;
  }
  std::optional<RunLock> run_lock;
  if (s.ok() && (verb->needs & verb_needs::kRunLock)) {
    auto lock = TakeRunLock(c);
    if (!lock.ok()) s = lock.status();
    if (lock.ok() && !lock->has_value()) return c.exit_code;
    if (lock.ok()) run_lock = std::move(*lock);
  }
  if (s.ok()) s = verb->run(c);
  if (!s.ok()) {
    std::string line;
    int code = msgbase::ReportFatal(msgbase::FatalIo{msgbase::FatalErrno(s), s.message()}, &line);
    out << line << '\n';
    return code;
  }
  return c.exit_code;
}

}  // namespace kite::util
