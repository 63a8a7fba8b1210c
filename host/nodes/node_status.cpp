/*
 * Shows who is on which node and carries pages between nodes by way of the shared node records.
 * PageNode writes the sender's node number into the target's `paged_by`; the target's own
 * CheckPage finds it at a later prompt, shows the notice, clears the field and may go on to chat.
 * Reads here treat a missing node file or a failed read as a free node, while a failed write is
 * fatal. Text out of a record goes through the functions of node_text before it is sent.
 */
#include "host/nodes/node_status.h"

#include <string>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/nodes/node_text.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

// Capitals and no blanks at either end, so " q " compares equal to "Q"; blanks inside the answer
// stay.
std::string Answer(SessionIo& io) {
  std::string a = msgbase::UpperCase(io.InputText());
  while (!a.empty() && a.front() == ' ') a.erase(0, 1);
  while (!a.empty() && a.back() == ' ') a.pop_back();
  return a;
}

// A record that cannot be read shows as a free node.
NodeRecord ReadOrEmpty(Session& s, int node) {
  if (s.nodes == nullptr) return {};
  auto r = s.nodes->Read(node);
  return r.ok() ? *r : NodeRecord{};
}

// SystemStatus computes its column from the exact width of this label, so a change of the text
// here needs the same change there. Colour 15 is left set for the caller of this function to
// replace.
void NodeLabel(SessionIo& io, int n, const NodeRecord& r) {
  io.SetColor(3);
  io.SendText("Node: " + std::to_string(n) + "  ");
  io.SetColor(15);
  io.SendText(Printable(r.user_name));
}

}  // namespace

void UpdateNode(Session& s, int node, const std::function<void(NodeRecord&)>& change) {
  if (s.nodes == nullptr || s.batch) return;
  FatalIfError(s.nodes->Update(node, change));
}

void UpdateOwnNode(Session& s, const std::function<void(NodeRecord&)>& change) {
  UpdateNode(s, s.node, change);
}

void WhoIsOn(Session& s) {
  SessionIo& io = s.io();
  io.SetPageLine(1);
  io.SetColor(2);
  io.SendLine("Who's on other nodes: ");
  for (int n = 1; n <= kShownNodes; ++n) {
    const NodeRecord r = ReadOrEmpty(s, n);
    if (!r.in_use) continue;
    NodeLabel(io, n, r);
    io.SetColor(3);
    // Chat is looked at before the activity code, so a chatting node shows its channel whatever
    // code it carries.
    if (r.in_chat) {
      io.SendLine(" is currently chatting in channel " + std::to_string(r.chat_channel));
    } else if (r.activity == 12) {
      io.SendLine(" is currently in door " + Printable(r.door_name));
    } else {
      io.SendLine(" is currently " + ActivityText(r, s.config()));
    }
  }
  io.RestoreDefaultColor();
}

void SystemStatus(Session& s) {
  SessionIo& io = s.io();
  io.SetPageLine(1);
  io.SetColor(2);
  io.SendLine("Current system status: ");
  for (int n = 1; n <= kShownNodes; ++n) {
    const NodeRecord r = ReadOrEmpty(s, n);
    if (!r.in_use) continue;
    NodeLabel(io, n, r);
    // 8 is "Node: " (6) and the two blanks after the number. Node 1 with JOHN SMITH gives 8 + 1 +
    // 10 = 19, and the gap fills the row up to 34, so the time starts in column 35. The length is
    // taken from the Printable name because that is what was sent.
    const size_t used = 8 + std::to_string(n).size() + Printable(r.user_name).size();
    io.SetColor(11);
    io.SendText(msgbase::ColumnGap(used, 34));
    io.SendLine(Printable(r.logon_time));
  }
  io.RestoreDefaultColor();
  io.SendLine();
}

void PageNode(Session& s) {
  SessionIo& io = s.io();
  long target = 0;
  for (;;) {
    io.SetColor(10);
    io.SendText("Page which node #, ? to list, or Q to quit ? ");
    io.SetColor(15);
    const std::string a = Answer(io);
    io.RestoreDefaultColor();
    if (a == "Q") return;
    if (a == "?") {
      WhoIsOn(s);
      continue;
    }
    target = TextToNumber(a);
    // 1 to 24 leave the loop, and 10 to 24 are then turned down below with a reason of their own.
    // 0 or 25 is asked again after a message, an empty answer without one.
    if (target >= 1 && target <= 24) break;
    if (!a.empty()) io.SendLine("There is no node " + msgbase::Cut(a, 10) + ".");
  }
  // A page that cannot be sent says why: the caller would otherwise wait for
  // an answer that never comes.
  const std::string node = "node " + std::to_string(target);
  if (target >= kShownNodes) {
    io.SendLine("Pages reach nodes 1 to " + std::to_string(kShownNodes - 1) + " only.");
    return;
  }
  const NodeRecord r = ReadOrEmpty(s, static_cast<int>(target));
  if (!r.in_use) {
    io.SendLine("Nobody is on " + node + ".");
    return;
  }
  const std::string name = ShownName(r.user_name);
  if (!r.at_menu) {
    io.SendLine(name + " on " + node + " is busy and cannot be paged now.");
    return;
  }
  io.SendText("Page " + name + " (Y/N) ? ");
  // Just "Y" sends the page; any other answer, "YES" included, drops it.
  if (Answer(io) != "Y") return;
  io.SendLine("Sending a page to " + name + ".");
  io.SendLine("The page will be recieved as soon as " + name + " returns to one");
  io.SendLine("of the menu prompts.");
  // Only the page field changes: whatever the target wrote meanwhile stays.
  UpdateNode(s, static_cast<int>(target),
             [&](NodeRecord& t) { t.paged_by = static_cast<uint8_t>(s.node); });
}

void CheckPage(Session& s) {
  if (s.nodes == nullptr || s.batch || !s.logged_on) return;
  const NodeRecord own = ReadOrEmpty(s, s.node);
  // 0 can stand for "no page" because nodes are numbered from 1.
  if (own.paged_by == 0) return;
  const int pager = own.paged_by;
  // The name is looked up now, not when the page was sent, so the notice names whoever holds that
  // node's record at this moment.
  const NodeRecord from = ReadOrEmpty(s, pager);
  SessionIo& io = s.io();
  io.SendText("\a\a");
  io.SetColor(12);
  io.SendLine("You are being paged to enter CHAT by " + ShownName(from.user_name) + " on node #" +
              std::to_string(pager) + "!");
  io.SetColor(15);
  io.SendText("Enter chat (Y/N) ? ");
  const std::string a = Answer(io);
  io.RestoreDefaultColor();
  // Cleared before the answer is acted on: a refused page would otherwise be announced again at
  // the next prompt, and an accepted one after the chat.
  UpdateOwnNode(s, [](NodeRecord& r) { r.paged_by = 0; });
  // 152 is the number RegisterNodes binds to RunChat.
  if (a == "Y") DispatchIfServed(s, 152);
}

}  // namespace kite::host
