#include "util/toss_text.h"

#include <cctype>

#include "msgbase/text/body_text.h"
#include "msgbase/text/control_lines.h"
#include "msgbase/util/strings.h"

namespace kite::util {
namespace {

bool StartsAsControlLine(std::string_view line) {
  return line.starts_with("SEEN-BY:") || line.starts_with("PATH:") || line.starts_with("AREA:");
}


// Removes every area line (both forms) at a line start.
void RemoveAreaLines(std::string* raw) {
  std::string out;
  out.reserve(raw->size());
  size_t pos = 0;
  while (pos < raw->size()) {
    size_t eol = raw->find('\r', pos);
    size_t end = eol == std::string::npos ? raw->size() : eol + 1;
    std::string_view line(raw->data() + pos, end - pos);
    if (!line.starts_with("\x01"
                          "AREA:") &&
        !line.starts_with("AREA:"))
      out.append(line);
    pos = end;
  }
  *raw = std::move(out);
}

}  // namespace

std::string CharacterSet(std::string_view raw) {
  for (std::string_view marker : {"\x01" "CHRS:", "\x01" "CHARSET:"}) {
    size_t at = 0;
    while ((at = raw.find(marker, at)) != std::string_view::npos) {
      if (at == 0 || raw[at - 1] == '\r' || raw[at - 1] == '\n') {
        std::string_view v = raw.substr(at + marker.size());
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        size_t end = v.find_first_of(" \r\n");
        return msgbase::UpperCase(v.substr(0, end));
      }
      at += marker.size();
    }
  }
  return "";
}

bool SoftReturnIsText(std::string_view packed) {
  const std::string set = CharacterSet(packed);
  return !(set.empty() || set == "IBMPC" || set == "CP437" || set == "ASCII");
}

std::string RewrapPackedText(std::string_view packed) {
  // What the rewrap drops, looked for once: most texts hold neither.
  const bool has_lf = packed.find('\n') != std::string_view::npos;
  const bool drops_soft = packed.find('\x8D') != std::string_view::npos && !SoftReturnIsText(packed);
  const auto is_plain = [&](std::string_view seg) {
    return (!has_lf || seg.find('\n') == std::string_view::npos) &&
           (!drops_soft || seg.find('\x8D') == std::string_view::npos);
  };
  std::string out;
  out.reserve(packed.size() + 16);
  std::string line;
  size_t pos = 0;
  while (pos < packed.size()) {
    size_t cr = packed.find('\r', pos);
    size_t end = cr == std::string_view::npos ? packed.size() : cr;
    std::string_view seg = packed.substr(pos, end - pos);
    // Most lines need nothing: short, without LF or soft returns.
    if (line.empty() && seg.size() <= kRewrapWidth && is_plain(seg)) {
      out.append(seg);
      if (cr != std::string_view::npos) {
        out += '\r';
      } else if (!seg.empty()) {
        out += '\r';
      }
      pos = end + 1;
      continue;
    }
    // What the line holds is tracked as it grows: looking it over for every
    // byte would make a long line without spaces cost its length squared.
    bool ctrl_a = false;
    size_t last_space = std::string::npos;
    for (unsigned char c : seg) {
      if (c == '\n' || (c == 0x8D && drops_soft)) continue;
      if (c == ' ') last_space = line.size();
      if (c == 0x01) ctrl_a = true;
      line.push_back(static_cast<char>(c));
      if (line.size() > kRewrapWidth && !ctrl_a && !StartsAsControlLine(line)) {
        const size_t sp = last_space;
        if (sp != std::string::npos && sp + 1 < line.size()) {
          out.append(line, 0, sp);
          out += '\r';
          line.erase(0, sp + 1);
          last_space = std::string::npos;  // the rest came after the last space
        }
      }
    }
    if (cr != std::string_view::npos) {
      out += line;
      out += '\r';
      line.clear();
    }
    pos = end + 1;
  }
  if (!line.empty()) {
    out += line;
    out += '\r';
  }
  return out;
}

std::string WireEchomailText(std::string_view stored, std::string_view tag) {
  std::string text(stored);
  msgbase::NetNodeList seen = msgbase::ParseSeenBy(&text);
  msgbase::NetNodeList path = msgbase::ParsePath(&text);
  RemoveAreaLines(&text);
  std::string out = "AREA:" + msgbase::UpperCase(tag) + "\r";
  // The board keeps text in the PC's code page; a message that came in with a
  // character set of its own keeps that.
  if (!text.starts_with("\x01" "CHRS:") && text.find("\r\x01" "CHRS:") == std::string::npos) {
    out += kChrsIbmPc;
  }
  out += text;
  if (!out.empty() && out.back() != '\r') out += '\r';
  std::string seen_lines;
  msgbase::FormatSeenBy(&seen_lines, seen);
  // The stored form marks SEEN-BY lines with ^A; other tossers want them plain.
  size_t pos = 0;
  while (pos < seen_lines.size()) {
    size_t eol = seen_lines.find('\r', pos);
    if (eol == std::string::npos) eol = seen_lines.size();
    std::string_view l(seen_lines.data() + pos, eol - pos);
    if (!l.empty() && l.front() == '\x01') l.remove_prefix(1);
    // An empty list formats to the bare marker, which no tosser wants to see.
    if (l.find('/') != std::string_view::npos) {
      out += l;
      out += '\r';
    }
    pos = eol + 1;
  }
  if (!path.empty()) msgbase::FormatPath(&out, path);
  return out;
}

bool IsSafeAreaTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 40) return false;
  for (unsigned char c : tag) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && c != '$') return false;
  }
  // "." and ".." would name directories once mapped; a tag made only of dots is no tag.
  return tag.find_first_not_of('.') != std::string_view::npos;
}

std::string FindMsgId(std::string_view raw) { return std::string(FindMsgIdView(raw)); }

std::string_view FindMsgIdView(std::string_view raw) {
  constexpr std::string_view kMarker = "\x01MSGID:";
  size_t pos = 0;
  while ((pos = raw.find(kMarker, pos)) != std::string_view::npos) {
    if (pos == 0 || raw[pos - 1] == '\r' || raw[pos - 1] == '\n') {
      // The line ends at its CR, or at an LF before that.
      std::string_view v = raw.substr(pos + kMarker.size());
      v = v.substr(0, v.find('\r'));
      v = v.substr(0, v.find('\n'));
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
      return v;
    }
    pos += kMarker.size();
  }
  return {};
}

}  // namespace kite::util
