/*
 * Binds the message functions to command numbers in the host registry, which then calls them with
 * the caller's session. Command functions go through a wrapper that recomputes the sysop flag,
 * while composing through the registered service object does the same for itself. Mail commands
 * are bound by a second function, together with the logon, exit and batch hooks, which run without
 * the wrapper.
 */
#include <memory>

#include "host/messages/mail_commands.h"
#include "host/messages/messages.h"

namespace kite::host {
namespace {

// Every message command starts with the sysop flag fresh.
CommandFn WithSysopFlag(void (*fn)(Session&)) {
  // The lambda keeps only the function pointer, and IsSysop runs at each call, so the flag follows
  // whoever s.user names then.
  return [fn](Session& s) {
    s.is_sysop = IsSysop(s);
    fn(s);
  };
}

// A call through the MessageComposer service bypasses WithSysopFlag, so the flag is set here
// before ComposeInArea runs.
class EntryComposer : public MessageComposer {
 public:
  int ComposeAndSave(Session& s, const MessageDraft& draft) override {
    s.is_sysop = IsSysop(s);
    return ComposeInArea(s, draft);
  }
};

}  // namespace

void RegisterMessageCommands(HostRegistry& registry) {
  registry.Subsystem("messages");
  CommandTable& t = registry.commands;
  t.Register(52, WithSysopFlag(ReadLoop));
  t.Register(53, WithSysopFlag(SelectAreaCommand));
  t.Register(54, WithSysopFlag(EnterMessage));
  t.Register(57, WithSysopFlag(CommentToSysop));
  t.Register(66, WithSysopFlag(SearchSettings));
  t.Register(68, WithSysopFlag(ReadMarked));
  t.Register(70, WithSysopFlag(ClearMarked));
  registry.Provide<MessageComposer>(std::make_unique<EntryComposer>());
  RegisterMailCommands(registry);
}

void RegisterMailCommands(HostRegistry& r) {
  r.Command(51, WithSysopFlag(NewMailCheck),
            {.help = "check every area for new mail to the caller"});
  r.Command(55, WithSysopFlag(MailScan), {.help = "scan the current area, one line a message"});
  r.Command(56, WithSysopFlag(IgnoreSystem), {.help = "areas the new-mail check ignores"});
  r.Command(58, WithSysopFlag(PackArea), {.help = "pack messages into the caller's mail file"});
  r.Command(59, WithSysopFlag(AutoDisplayAreas),
            {.help = "show new messages of auto-display areas"});
  r.Command(60, WithSysopFlag(AdjustLastreads), {.help = "adjust every caller's lastreads"});
  r.Command(61, WithSysopFlag(DownloadMailFile), {.help = "download the caller's mail file"});
  r.Command(62, WithSysopFlag(EraseMailFile), {.help = "erase the caller's mail file"});
  r.Command(65, WithSysopFlag(UnreadAreas), {.help = "areas with unread messages"});
  r.Command(67, WithSysopFlag(TakeOverMailFile), {.help = "logon: the node's mail file"});
  r.Command(69, WithSysopFlag(ReadNewMarks), {.help = "read what the new-mail check marked"});
  r.Command(162, WithSysopFlag(DirectoryTest), {.help = "test that every area folder is writable"});
  r.On(Event::kAfterLogon, LoadSysopLastreads);
  // A session that ends before logon has no caller whose lastreads could be saved.
  r.On(Event::kExit, [](Session& s) {
    if (s.logged_on) SaveSysopLastreads(s);
  });
  r.BatchSwitch("/M", [](Session& s, const std::vector<std::string>&) {
    AdjustLastreads(s);
    return 0;
  });
}

}  // namespace kite::host
