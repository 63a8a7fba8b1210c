// Text handling of the tosser and the exporter: the rewrap of packed texts, the
// wire form of echomail control lines, and which tags may name an area.
#pragma once

#include <string>
#include <string_view>

namespace kite::util {

// Longest line the rewrap leaves where a space allows a break.
inline constexpr size_t kRewrapWidth = 76;

// The character set a text's ^A"CHRS:" (or ^A"CHARSET:") line names, upper-cased
// and without its level ("UTF-8"); empty when there is none.
std::string CharacterSet(std::string_view raw);

// Whether byte 0x8D is part of a character in the text's character set: every
// set but the PC's own (none named, IBMPC, CP437, ASCII), where it is the soft
// return of old editors.
bool SoftReturnIsText(std::string_view packed);

// Turns a packed text (bytes before its NUL) into the stored raw form: CR ends a
// line; LF is dropped, and 0x8D unless SoftReturnIsText; a line growing past 76 characters breaks
// at its last space (the space goes). Control lines (starting with ^A, "SEEN-BY:", "PATH:" or
// "AREA:", or holding ^A) are never broken. A non-empty last line gets its CR.
std::string RewrapPackedText(std::string_view packed);

// The character-set kludge of the board's own text (CP437, FidoNet's IBMPC).
inline constexpr std::string_view kChrsIbmPc = "\x01" "CHRS: IBMPC 2\r";

// The wire form of a stored echomail text for `tag`: the first line is "AREA:TAG"
// (any area line of the text removed), then kChrsIbmPc unless the text names a
// character set of its own, SEEN-BY lines are plain "SEEN-BY: " lines
// and come right before the ^A"PATH: " lines at the end.
std::string WireEchomailText(std::string_view stored, std::string_view tag);

// Whether a tag from a packet may name an area file: 1 to 40 of letters, digits
// and "._-$".
bool IsSafeAreaTag(std::string_view tag);

// The value of the ^A"MSGID:" kludge line, spaces around it removed; empty when
// the text has none.
std::string FindMsgId(std::string_view raw);
// The same as a view into `raw`.
std::string_view FindMsgIdView(std::string_view raw);

}  // namespace kite::util
