// The AREA, SEEN-BY and PATH control lines of echomail raw texts.
//
// All operations work on a raw text (see body_text.h) held in a std::string that
// they rewrite in place. Markers are recognised only at the start of a line (the
// start of the text, or right after a CR or LF); a plain "AREA:" only as the very
// first line. So a message that quotes a control line in its body is neither
// rerouted nor cut.
//
// Address lists have no fixed limit: a list, and the lines formatted from it,
// grow with the input, because a silently shortened SEEN-BY makes mail loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kite::msgbase {

// One address of a SEEN-BY or PATH list; compared as unsigned numbers.
struct NetNode {
  uint16_t net = 0;
  uint16_t node = 0;
  friend bool operator==(const NetNode&, const NetNode&) = default;
};
using NetNodeList = std::vector<NetNode>;

// Output lines of FormatSeenBy/FormatPath are cut before they pass this length.
inline constexpr size_t kControlLineWidth = 77;

// The tag of the first ^A"AREA:" line with a non-empty value, else of a first line
// "AREA:"; spaces around the value removed, case kept. Empty when there is none.
std::string FindAreaLine(std::string_view raw);

// When FindAreaLine finds nothing, puts ^A"AREA:" + tag + CR, upper-cased, in front
// of the text and returns true; otherwise leaves the text alone and returns false.
bool EnsureAreaLine(std::string* raw, std::string_view tag);

// Removes the first SEEN-BY (PATH) line from the text and returns it with spaces
// around it removed; empty when there is none. The ^A form is taken before the
// plain form. The CR or LF ending the line goes with it, and one more CR or LF
// right after that.
std::string ExtractSeenBy(std::string* raw);
std::string ExtractPath(std::string* raw);

// All entries of all SEEN-BY (PATH) lines, in text order, duplicates kept; the
// lines are removed from the text. A token "net/node" sets the current net, a bare
// "node" belongs to the current net. A zone ("2:250/3") or point ("250/3.1") part
// is dropped; a number that does not convert is 0.
NetNodeList ParseSeenBy(std::string* raw);
NetNodeList ParsePath(std::string* raw);

// Ascending by net, then node; equal entries stay side by side.
void SortNetNodes(NetNodeList* list);

// Appends the list to the text as ^A"SEEN-BY:" (^A"PATH:") lines of at most
// kControlLineWidth characters, each ended by CR; the first entry of every line and
// every change of net carry the net. An empty list gives one line holding only the
// marker.
void FormatSeenBy(std::string* raw, const NetNodeList& list);
void FormatPath(std::string* raw, const NetNodeList& list);

// Rewrites the PATH lines with (net, node) added at the end; they move to the end
// of the text in the ^A form.
void AddToPath(std::string* raw, uint16_t net, uint16_t node);

bool NetNodeListHas(const NetNodeList& list, uint16_t net, uint16_t node);

}  // namespace kite::msgbase
