/*
 * Builds the console list in two steps: ListNodes gathers the facts and NodeListScreen turns them
 * into text. A node is listed when its record shows a caller or when the caller-supplied probe
 * says its console answers. Trouble with the files is not reported; the list falls back on empty
 * records and default settings.
 */
#include "host/console/node_list.h"

#include "host/core/board_files.h"
#include "host/nodes/node_text.h"
#include "msgbase/config/control_file.h"
#include "msgbase/records/node_record.h"

namespace kite::host::console {

std::vector<NodeLine> ListNodes(platform::FileSystem& fs, int last,
                                const std::function<bool(int node)>& listening) {
  std::vector<NodeLine> out;
  std::unique_ptr<NodeFile> nodes;
  // NodeFile::Open creates a missing file, so this test keeps a mere look at the board from making
  // one.
  if (fs.Exists(msgbase::kNodeFileName)) {
    auto opened = NodeFile::Open(fs);
    if (opened.ok()) nodes = std::move(opened.value());
  }
  for (int n = 1; n <= last; ++n) {
    NodeLine l;
    l.node = n;
    l.attachable = listening(n);
    // Stays empty when there is no node file or the read fails; the node is then shown only if its
    // console answers.
    msgbase::NodeRecord r;
    if (nodes != nullptr) {
      auto read = nodes->Read(n);
      if (read.ok()) r = *read;
    }
    l.in_use = r.in_use;
    if (!l.in_use && !l.attachable) continue;
    if (l.in_use) {
      l.user = Printable(r.user_name);
      // Menu names come from the node's own control file.
      msgbase::HostConfig config;
      const std::string ctl = msgbase::ControlFileName(n);
      if (fs.Exists(ctl)) {
        auto cf = msgbase::LoadControlFile(fs, ctl);
        if (cf.ok()) config = cf->config;
      }
      // Chat goes first: the record's activity is not looked at while in_chat is set.
      l.activity = r.in_chat ? "chatting in channel " + std::to_string(r.chat_channel)
                             : ActivityText(r, config);
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::string NodeListScreen(const std::vector<NodeLine>& nodes) {
  // The escape codes move the cursor home and clear the terminal, so each list replaces the last.
  std::string s = "\033[H\033[2JKite-3 consoles\r\n\r\n";
  if (nodes.empty()) s += "  No node is running.\r\n";
  for (const NodeLine& l : nodes) {
    std::string row = "  Node " + std::to_string(l.node) + ":  ";
    if (l.in_use) {
      row += l.user + " - " + l.activity;
    } else {
      row += "waiting for a caller";
    }
    if (!l.attachable) row += "  (no console)";
    s += row + "\r\n";
  }
  s += "\r\nNode to watch (Enter refreshes, Q quits; Ctrl-] detaches from a node): ";
  return s;
}

}  // namespace kite::host::console
