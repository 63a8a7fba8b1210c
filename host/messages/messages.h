// The message commands of the board: areas and reading, entry, replies,
// quoting, carbon copies, the line editor with its spelling check and the
// board's frame for the visual editor.
//
// Every command works on the session's current area through the message-base
// library; the per-call state (marked messages, read filter, the library
// handle) is the MessageState hung on the Session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/services/message_composer.h"
#include "host/core/session.h"
#include "host/messages/editors.h"
#include "msgbase/message_base.h"
#include "msgbase/text/message_header.h"

namespace kite::host {

inline constexpr uint16_t kIgnoreOffset = 30000;

struct ReadFilter {
  std::string from_user;  // 32
  std::string to_user;    // 32
  std::string subject;    // 60
  std::string text;       // 60
  bool Empty() const {
    return from_user.empty() && to_user.empty() && subject.empty() && text.empty();
  }
};

// The message commands' state for one call.
struct MessageState {
  std::unique_ptr<msgbase::MessageBase> base;
  std::vector<std::pair<int, int>> marked;  // (area number, message number), in marking order
  ReadFilter filter;
  bool no_message = false;
  bool insert_mode = true;  // the visual editor's setting, kept for the run
};

// The state, with the library set up for the board's storage kind on first use.
MessageState& Messages(Session& s);
// The library set up for the current area (Base) or for `area` (BaseFor).
// The board's kind (VXMS) decides, except that netmail areas are always
// Fido folders.
msgbase::MessageBase& Base(Session& s);
msgbase::MessageBase& BaseFor(Session& s, const AreaEntry& area);
msgbase::AreaFormat FormatOf(const Session& s, const AreaEntry& area);

// The current area's VX tag and Fido directory (without a trailing '\').
std::string AreaTag(const Session& s);
std::string AreaDir(const Session& s);

// Whole-name identity: `field` (a From or To) names the caller by name, or by
// an alias of two or more characters (also in its " (A)" form). Case is ignored.
bool NamesCaller(const Session& s, std::string_view field);
bool IsSysop(const Session& s);
// The access rule of area selection and the area list.
bool AreaVisible(const Session& s, const AreaEntry& area);
// A private message the caller may not see reads as deleted.
void ApplyVisibility(const Session& s, msgbase::MessageHeader* m);
// Kill: not deleted, and from or to the caller, or the caller is the sysop.
bool MayChange(const Session& s, const msgbase::MessageHeader& m);
// Edit: not deleted, and from the caller, or the caller is the sysop (the
// addressee may not rewrite what was written to them).
bool MayEdit(const Session& s, const msgbase::MessageHeader& m);

// The current area's lastread, the ignore mark stripped; and its store, which
// keeps the mark when `ignored`. Areas outside 1..200 have none.
int Lastread(const Session& s, bool* ignored);
void StoreLastread(Session& s, int number, bool ignored);

// Reads message n of the current area with visibility applied; an I/O failure
// reads as deleted.
msgbase::MessageHeader ReadVisible(Session& s, int n);

// Control and escape bytes of foreign text shown as '.'.
std::string Harmless(std::string_view text);
// Keys and input that end up in a stored message: control characters other
// than tab dropped.
std::string WithoutControls(std::string_view text);

// The display filter for text lines: control lines and tear lines are hidden.
bool IsShownLine(std::string_view line);
void ShowMessage(Session& s, int n);
void AddMarked(Session& s, int area, int n);
bool IsMarked(Session& s, int area, int n);
void CaptureMessage(Session& s, int n);

// Commands.
void ReadLoop(Session& s);           // 52
void SelectAreaCommand(Session& s);  // 53
void SearchSettings(Session& s);     // 66
void ReadMarked(Session& s);         // 68
void ClearMarked(Session& s);        // 70
void EnterMessage(Session& s);       // 54
void CommentToSysop(Session& s);     // 57
void ReplyToMessage(Session& s, int n);
void EditMessage(Session& s, int n);
void CarbonCopy(Session& s, int n);
// The MessageComposer service (host/core/services/message_composer.h).
int ComposeInArea(Session& s, const MessageDraft& draft);

// The subject of a reply.
std::string ReplySubject(std::string_view subject);
// The quoting initials of a From, with the closing '>'.
std::string QuoteInitials(std::string_view from);
// The origin line for the board's settings, without its line end.
std::string OriginLine(const HostConfig& config);
inline constexpr std::string_view kTearLine = "--- Kite-3 BBS v 2.32a";

// The visual editor on `m` in the board's frame (defined with the frame);
// `m` gets the edited lines.
void VisualEditMessage(Session& s, msgbase::MessageHeader* m, int number,
                       std::string_view area_name);

void RegisterMessageCommands(HostRegistry& registry);

}  // namespace kite::host
