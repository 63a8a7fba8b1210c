// The line editor: how callers without ANSI graphics type message text.
//
// Text is typed one numbered line at a time and appended after the message's
// last line. A line that grows past kLineWrapWidth characters is wrapped; the
// last word moves down only when its space lies beyond kLineWrapWordColumn,
// otherwise the line is cut where it stands. Entry ends at an empty line or at
// the line limit.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/config/control_file.h"
#include "host/io/session_io.h"
#include "msgbase/text/message_header.h"

namespace kite::host {

class Session;

inline constexpr int kLineWrapWidth = 72;
inline constexpr int kLineWrapWordColumn = 60;
inline constexpr std::string_view kLineLimitText = "Message line limit has been reached.";

// The warning both editors (and the edit menu) give when the caller's time
// comes down to 2 and then 1 minute while a message is being written.
std::string TimeLeftWarning(int minutes_left);

// The lines saving adds to echo messages (empty line, tear line, origin line).
inline constexpr int kEchoTrailerLines = 3;

// True for the areas whose messages get tear and origin lines (kinds E and I).
bool IsEchoArea(const AreaEntry& area);

// The line limit of both editors for a message in `area`: 100, or 97 in echo
// areas so that the tear and origin lines always fit.
int EntryLineLimit(const AreaEntry& area);

// Continues typing after line message.line_count. `line_limit` (at most 100)
// is the line number entry may not reach: when the next line would be that
// line, kLineLimitText is shown and entry ends with line_count = line_limit,
// the last counted line empty. When line_count + 1 is already at the limit the
// notice is shown and nothing changes.
//
// Keys: BS (and DEL) drops the last character; CR ends the line (a CR is
// stored as a hard line end; an empty line ends entry and is not counted);
// printable characters, tab and CP437 characters 128..255 are typed. Every
// other control character (ESC, NUL, ^A, bell ...) is ignored, so no control
// line or terminal sequence can be typed into a message. A wrap that would
// carry text onto the limit line leaves the typed characters on the current
// line (at most 73) instead of losing them.
//
// The prompt is the line number and ":" (" 9:", "10:"); typed
// text is shown in `text_color`, the prompt in the caller's default colour.
// When the caller's time runs short, TimeLeftWarning is shown on a line of its
// own at 2 and 1 minutes left and the line being typed is shown again.
// Throws SessionEnded like every input; the lines typed so far (the one being
// typed included) are then in `message`, counted in line_count.
void EnterLines(SessionIo& io, int text_color, int line_limit, msgbase::MessageHeader& message);

// The same for the session's caller in the current area: MESSAGETEXTCOLOR and
// EntryLineLimit(session.area).
void EnterLines(Session& session, msgbase::MessageHeader& message);

}  // namespace kite::host
