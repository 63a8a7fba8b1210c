// Text handling of the tosser and the exporter: the rewrap of packed texts, the
// wire form of echomail control lines, and which tags may name an area.
#pragma once

#include <string>
#include <string_view>

namespace kite::util {

// Longest line the rewrap leaves where a space allows a break.
inline constexpr size_t kRewrapWidth = 76;

// Turns a packed text (bytes before its NUL) into the stored raw form: CR ends a
// line; LF and 0x8D are dropped; a line growing past 76 characters breaks at its
// last space (the space goes). Control lines (starting with ^A, "SEEN-BY:",
// "PATH:" or "AREA:", or holding ^A) are never broken. A non-empty last line gets
// its CR.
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

}  // namespace kite::util
