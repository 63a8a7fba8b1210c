/*
 * Finds, cuts out and writes back the control lines of a raw text; the caller's string is the only
 * state. Extraction takes one line per call, and parsing repeats it until nothing is found,
 * turning the tokens into net/node pairs. Formatting appends a list at the end of the text, so a
 * list that is to be replaced must be parsed out first.
 */
#include "msgbase/text/control_lines.h"

#include <algorithm>
#include <charconv>

#include "msgbase/text/body_text.h"
#include "msgbase/util/strings.h"

namespace kite::msgbase {
namespace {

constexpr std::string_view kAreaMarker = "AREA:";
// The literal is split because a hex escape takes in every hex digit after it: in one piece, \x01A
// would be read as a single character.
constexpr std::string_view kCtrlAreaMarker =
    "\x01"
    "AREA:";
constexpr std::string_view kSeenByMarker = "SEEN-BY: ";
constexpr std::string_view kCtrlSeenByMarker =
    "\x01"
    "SEEN-BY: ";
constexpr std::string_view kPathMarker = "PATH: ";
constexpr std::string_view kCtrlPathMarker =
    "\x01"
    "PATH: ";

bool IsLineEnd(char c) { return c == kCr || c == kLf; }

bool AtLineStart(std::string_view raw, size_t pos) { return pos == 0 || IsLineEnd(raw[pos - 1]); }

// First `marker` at a line start at or after `from`, npos when none.
size_t FindAtLineStart(std::string_view raw, std::string_view marker, size_t from = 0) {
  for (size_t pos = raw.find(marker, from); pos != std::string_view::npos;
       pos = raw.find(marker, pos + 1)) {
    // The plain marker also occurs one character into the control form, but the \x01 before it is
    // no line end, so that hit is passed over.
    if (AtLineStart(raw, pos)) return pos;
  }
  return std::string_view::npos;
}

// The value after a marker ending at `pos`: up to CR, LF or NUL, trimmed.
std::string_view ValueAt(std::string_view raw, size_t pos) {
  size_t end = pos;
  while (end < raw.size() && !IsLineEnd(raw[end]) && raw[end] != '\0') ++end;
  return Trim(raw.substr(pos, end - pos));
}

// Searches the whole text for the control form before trying the plain one. The line returned
// still holds its marker, so an empty result means that no line was taken, which is what ends the
// loop in ParseLines.
std::string ExtractLine(std::string* raw, std::string_view ctrl_marker,
                        std::string_view plain_marker) {
  std::string_view text = *raw;
  size_t pos = std::string_view::npos;
  for (std::string_view marker : {ctrl_marker, plain_marker}) {
    for (size_t p = FindAtLineStart(text, marker); p != std::string_view::npos;
         p = FindAtLineStart(text, marker, p + 1)) {
      if (p + marker.size() < text.size()) {
        pos = p;
        break;
      }
    }
    if (pos != std::string_view::npos) break;
  }
  if (pos == std::string_view::npos) return {};
  size_t end = pos;
  while (end < text.size() && !IsLineEnd(text[end])) ++end;
  // The copy must be made before the erase below, since text is a view into the same string.
  std::string line(Trim(text.substr(pos, end - pos)));
  size_t cut = end;
  // Two steps at most: CR LF goes as one line end, while of CR LF CR LF the second pair stays.
  for (int i = 0; i < 2 && cut < text.size() && IsLineEnd(text[cut]); ++i) ++cut;
  raw->erase(pos, cut - pos);
  return line;
}

// Digits only, within 16 bits; anything else is 0.
uint16_t ToNumber(std::string_view s) {
  // Wider than the result, so 70000 is still read and then refused by the range check. An empty
  // text or a trailing letter, as in 12x, also gives 0.
  unsigned v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || v > 0xFFFF) return 0;
  return static_cast<uint16_t>(v);
}

// A node number without the point ("3.1") or domain ("3@fidonet") part.
uint16_t NodeNumber(std::string_view s) { return ToNumber(s.substr(0, s.find_first_of(".@"))); }

NetNodeList ParseLines(std::string* raw, std::string_view ctrl_marker,
                       std::string_view plain_marker) {
  // The tokens that name the line, without the trailing space of the markers.
  const std::string_view ctrl_word = ctrl_marker.substr(0, ctrl_marker.size() - 1);
  const std::string_view plain_word = plain_marker.substr(0, plain_marker.size() - 1);
  NetNodeList list;
  // Kept outside the loop over lines: after 5/1 on one line, a bare 2 on the next becomes 5/2.
  uint16_t net = 0;
  for (std::string line = ExtractLine(raw, ctrl_marker, plain_marker); !line.empty();
       line = ExtractLine(raw, ctrl_marker, plain_marker)) {
    std::string_view rest = line;
    while (!rest.empty()) {
      size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      size_t len = std::min(rest.find_first_of(" \t"), rest.size());
      std::string_view token = rest.substr(0, len);
      rest.remove_prefix(len);
      if (token == ctrl_word || token == plain_word) continue;
      // For 2:250/3.1 the part before the slash loses its zone and gives net 250, and 3.1 gives
      // node 3.
      size_t slash = token.find('/');
      if (slash == std::string_view::npos) {
        list.push_back({net, NodeNumber(token)});
        continue;
      }
      std::string_view net_part = token.substr(0, slash);
      if (size_t colon = net_part.rfind(':'); colon != std::string_view::npos) {
        net_part.remove_prefix(colon + 1);
      }
      net = ToNumber(net_part);
      list.push_back({net, NodeNumber(token.substr(slash + 1))});
    }
  }
  return list;
}

void FormatLines(std::string* raw, const NetNodeList& list, std::string_view marker) {
  // The first control line must begin a line of its own, or no reader finds it.
  if (!raw->empty() && !IsLineEnd(raw->back())) raw->push_back(kCr);
  std::string line(marker);
  // Net 0 is a real value, so current_net alone can't tell that no net was written yet: 0/5 at the
  // start would come out as 5.
  bool have_net = false;
  uint16_t current_net = 0;
  for (const NetNode& nn : list) {
    std::string full = std::to_string(nn.net) + "/" + std::to_string(nn.node);
    // The full form is measured even where only the node will be written, since a break makes this
    // entry open the next line.
    if (full.size() + line.size() > kControlLineWidth) {
      raw->append(line).push_back(kCr);
      line.assign(marker);
      have_net = false;
    }
    line.push_back(' ');
    if (have_net && nn.net == current_net) {
      line.append(std::to_string(nn.node));
    } else {
      line.append(full);
      current_net = nn.net;
      have_net = true;
    }
  }
  raw->append(line).push_back(kCr);
}

}  // namespace

std::string FindAreaLine(std::string_view raw) {
  for (size_t p = FindAtLineStart(raw, kCtrlAreaMarker); p != std::string_view::npos;
       p = FindAtLineStart(raw, kCtrlAreaMarker, p + 1)) {
    std::string_view value = ValueAt(raw, p + kCtrlAreaMarker.size());
    if (!value.empty()) return std::string(value);
  }
  if (raw.starts_with(kAreaMarker)) return std::string(ValueAt(raw, kAreaMarker.size()));
  return {};
}

bool EnsureAreaLine(std::string* raw, std::string_view tag) {
  if (!FindAreaLine(*raw).empty()) return false;
  std::string line = std::string(kCtrlAreaMarker) + std::string(tag) + kCr;
  raw->insert(0, UpperCase(line));
  return true;
}

std::string ExtractSeenBy(std::string* raw) {
  return ExtractLine(raw, kCtrlSeenByMarker, kSeenByMarker);
}
std::string ExtractPath(std::string* raw) { return ExtractLine(raw, kCtrlPathMarker, kPathMarker); }

NetNodeList ParseSeenBy(std::string* raw) {
  return ParseLines(raw, kCtrlSeenByMarker, kSeenByMarker);
}
NetNodeList ParsePath(std::string* raw) { return ParseLines(raw, kCtrlPathMarker, kPathMarker); }

void SortNetNodes(NetNodeList* list) {
  std::stable_sort(list->begin(), list->end(), [](const NetNode& a, const NetNode& b) {
    return a.net != b.net ? a.net < b.net : a.node < b.node;
  });
}

void FormatSeenBy(std::string* raw, const NetNodeList& list) {
  FormatLines(raw, list,
              "\x01"
              "SEEN-BY:");
}
void FormatPath(std::string* raw, const NetNodeList& list) {
  FormatLines(raw, list,
              "\x01"
              "PATH:");
}

void AddToPath(std::string* raw, uint16_t net, uint16_t node) {
  // Parsing also removes the old PATH lines; without that, formatting would leave them beside the
  // new one.
  NetNodeList path = ParsePath(raw);
  path.push_back({net, node});
  FormatPath(raw, path);
}

bool NetNodeListHas(const NetNodeList& list, uint16_t net, uint16_t node) {
  return std::find(list.begin(), list.end(), NetNode{net, node}) != list.end();
}

}  // namespace kite::msgbase
