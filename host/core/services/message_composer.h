// Letting the caller write a new message into a given area with the board's
// editors (a comment on a current-events topic and the like). Provided by the
// message subsystem; others ask for it with `s.Service<MessageComposer>()`.
#pragma once

#include <string>
#include <vector>

namespace kite::host {

class Session;

struct MessageDraft {
  int area = 0;           // the AreaTable number of the area that receives it
  std::string to;         // "All"
  std::string subject;
  std::vector<std::string> lines;  // the text the caller starts from
  std::string intro;      // the line shown before the editor opens
};

class MessageComposer {
 public:
  virtual ~MessageComposer() = default;
  // Clears the screen; From is the caller's name, or the alias (with " (A)")
  // when the area allows aliases and the caller chooses it. The caller writes
  // in the visual editor (ANSI) or the line editor, then the entry menu;
  // Save stores it as the area's next message with the origin lines. The
  // post is counted and the minutes go to the caller's and today's writing
  // time. The session's current area is the same afterwards. Returns the
  // message number; 0 when the caller aborted, the area is unknown or the
  // message could not be stored (the caller was told).
  virtual int ComposeAndSave(Session& s, const MessageDraft& draft) = 0;
};

}  // namespace kite::host
