#include "host/messages/messages.h"

namespace kite::host {
namespace {

// Every message command starts with the sysop flag fresh.
CommandFn WithSysopFlag(void (*fn)(Session&)) {
  return [fn](Session& s) {
    s.is_sysop = IsSysop(s);
    fn(s);
  };
}

}  // namespace

void RegisterMessageCommands(HostRegistry& registry) {
  CommandTable& t = registry.commands;
  t.Register(52, WithSysopFlag(ReadLoop));
  t.Register(53, WithSysopFlag(SelectAreaCommand));
  t.Register(54, WithSysopFlag(EnterMessage));
  t.Register(57, WithSysopFlag(CommentToSysop));
  t.Register(66, WithSysopFlag(SearchSettings));
  t.Register(68, WithSysopFlag(ReadMarked));
  t.Register(70, WithSysopFlag(ClearMarked));
}

}  // namespace kite::host
