#include "util/vxutil.h"

#include "msgbase/config/areas_bbs.h"
#include "msgbase/util/fatal.h"
#include "msgbase/util/strings.h"
#include "util/command_line.h"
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

}  // namespace

int RunVxutil(platform::Platform& p, const std::vector<std::string>& args, std::ostream& out,
              bool terminal) {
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
  if (s.ok()) {
    c.vx.SetMessageBasePath(c.cfg.message_path);
    s = verb->run(c);
  }
  if (!s.ok()) {
    std::string line;
    int code = msgbase::ReportFatal(msgbase::FatalIo{msgbase::FatalErrno(s), s.message()}, &line);
    out << line << '\n';
    return code;
  }
  return c.exit_code;
}

}  // namespace kite::util
