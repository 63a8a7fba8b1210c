// The two forms of message text and the conversions between them.
//
// Line form: what editors, display and quoting work on. A line may end in a CR,
// which marks a hard line end (a paragraph end); a line without one is a soft end
// that a Fido writer joins to the next line with a space.
//
// Raw form: the bytes stored in a VX body or carried in a packet. Every line is its
// characters followed by one CR; there is no LF and no terminator. All text is
// bytes (CP437) held in std::string.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kite::msgbase {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kCtrlA = '\x01';

// The raw-text buffer size of the stored formats. Readers never take more than
// this many bytes of a body.
inline constexpr size_t kRawTextCapacity = 16384;
// Limits of SplitBodyLines.
inline constexpr size_t kMaxSplitLines = 512;
inline constexpr size_t kMaxSplitLineLength = 255;

// Splits a raw text at CR into at most kMaxSplitLines lines (the rest is not
// looked at); each line keeps its first kMaxSplitLineLength characters and carries
// no CR. A final empty line (a text ending in two CRs) is not produced; an empty
// text gives one empty line. LF bytes stay in the lines.
std::vector<std::string> SplitBodyLines(std::string_view raw);

// Joins lines into a raw text: each line without its trailing CRs, then one CR.
std::string JoinBodyLines(std::span<const std::string> lines);

// True when the line has at least 2 characters and its first '>' is within its
// first 4 characters ("> x", "AB> x", "  > x").
bool IsQuoteLine(std::string_view line);

// True for a control line of the line form: a kludge (^A first) or an echo's
// "SEEN-BY:" line; a trailing CR does not matter.
bool IsControlLine(std::string_view line);

// The control lines of a message held apart while its text is edited, so
// that an editor neither shows them nor lets them be changed.
struct HeldControlLines {
  std::vector<std::string> head;  // ^A lines before and within the text, in order
  std::vector<std::string> tail;  // the closing run of control lines (SEEN-BY, ^APATH ...)
  size_t size() const { return head.size() + tail.size(); }
};

// Takes every control line out of `lines`: the run of control lines that
// ends the message goes to `tail`, every other ^A line to `head`. A
// "SEEN-BY:" line inside the text is text. Lines are kept byte for byte.
HeldControlLines TakeControlLines(std::vector<std::string>* lines);
// The lines as they go back: head, `lines`, tail.
std::vector<std::string> WithControlLines(const HeldControlLines& held,
                                          const std::vector<std::string>& lines);

// Where outside text is shown decides which bytes are controls there.
enum class ShownOn {
  // A code-page screen or caller (CP437): 0x80-0x9F are letters and stay.
  kCodePage,
  // A terminal of unknown kind (a program's plain output on Linux): 0x80-0x9F
  // may be C1 controls there (0x9B is CSI), so they become "." too.
  kAnyTerminal,
};

// `text` made safe to show on someone else's terminal: escape sequences are
// removed whole (ESC [ ... final byte; ANSI music ESC [ M ... character 14;
// ESC ] ... BEL; ESC and one byte), so that text a caller wrote cannot move,
// recolour or clear another's screen or play music on it, and every other
// control byte (below 32, and 127) is shown as ".". A tab is kept when
// `keep_tab` (a caller's terminal expands it; a screen cell cannot). The
// UTF-8 form of a C1 control (C2 80 to C2 9F) becomes one "." wherever it is
// shown: a UTF-8 terminal that honours C1 would obey it.
std::string HarmlessText(std::string_view text, bool keep_tab, ShownOn where = ShownOn::kCodePage);

// One byte of plain program output made harmless for any terminal: line
// ends, tabs and the ^A that marks a FidoNet control line (which no terminal
// acts on) stay, every other control and 0x80-0x9F become ".".
char HarmlessOutputByte(char c);

}  // namespace kite::msgbase
