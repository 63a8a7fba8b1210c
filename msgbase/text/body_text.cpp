/*
 * Converts message bodies between CR-delimited bytes and lists of lines, sets control lines apart
 * while the text is edited, and replaces terminal controls in text about to be shown.
 * TakeControlLines and WithControlLines form a pair around an edit. The functions share no state,
 * so each result depends on the arguments alone.
 */
#include "msgbase/text/body_text.h"

#include <algorithm>

namespace kite::msgbase {

std::vector<std::string> SplitBodyLines(std::string_view raw) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // The body runs before the test, so an empty text still yields its one empty line.
  do {
    size_t end = raw.find(kCr, pos);
    // Without a further CR the line runs to the end of the text; pos then lands past the end and
    // stops the loop.
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(pos, end - pos);
    if (line.size() > kMaxSplitLineLength) line = line.substr(0, kMaxSplitLineLength);
    lines.emplace_back(line);
    pos = end + 1;
    // A lone CR left at the very end would only make a final empty line, which is
    // never produced; a last line without a CR is kept, however short.
  } while (lines.size() < kMaxSplitLines && pos < raw.size() &&
           !(pos + 1 == raw.size() && raw[pos] == kCr));
  return lines;
}

std::string JoinBodyLines(std::span<const std::string> lines) {
  std::string raw;
  for (const std::string& line : lines) {
    // Only trailing CRs go; one inside a line stays and would split that line on the next
    // SplitBodyLines.
    size_t n = line.size();
    while (n > 0 && line[n - 1] == kCr) --n;
    raw.append(line, 0, n);
    raw.push_back(kCr);
  }
  return raw;
}

bool IsQuoteLine(std::string_view line) {
  if (line.size() < 2) return false;
  size_t gt = line.find('>');
  return gt != std::string_view::npos && gt < 4;
}

bool IsControlLine(std::string_view line) {
  return line.starts_with(kCtrlA) || line.starts_with("SEEN-BY:");
}

HeldControlLines TakeControlLines(std::vector<std::string>* lines) {
  HeldControlLines held;
  // The closing run is measured first, so that its ^A lines go to the tail and not to the head
  // with the others.
  size_t end = lines->size();
  while (end > 0 && IsControlLine((*lines)[end - 1])) --end;
  held.tail.assign(lines->begin() + end, lines->end());
  std::vector<std::string> text;
  for (size_t i = 0; i < end; ++i) {
    std::string& line = (*lines)[i];
    if (line.starts_with(kCtrlA)) {
      held.head.push_back(std::move(line));
    } else {
      text.push_back(std::move(line));
    }
  }
  *lines = std::move(text);
  return held;
}

std::vector<std::string> WithControlLines(const HeldControlLines& held,
                                          const std::vector<std::string>& lines) {
  std::vector<std::string> out = held.head;
  out.insert(out.end(), lines.begin(), lines.end());
  out.insert(out.end(), held.tail.begin(), held.tail.end());
  return out;
}

namespace {

// Where the escape sequence starting at text[at] (an ESC) ends: the index
// just past it.
size_t SkipEscape(std::string_view text, size_t at) {
  // The result is always past `at`, so the caller's loop moves on, and never beyond text.size(),
  // even for a sequence cut short.
  size_t i = at + 1;
  if (i >= text.size()) return i;
  const char kind = text[i++];
  if (kind == '[') {
    if (i < text.size() && text[i] == 'M') {
      // ANSI music runs to character 14; without one, only ESC [ M goes.
      const size_t end = text.find('\x0E', i);
      return end == std::string_view::npos ? i + 1 : end + 1;
    }
    // Bytes 0x20 to 0x3F are parameters and intermediates, such as the 1;31 in ESC [ 1;31m; the
    // first byte outside that range is taken as the final one.
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 &&
           static_cast<unsigned char>(text[i]) <= 0x3F) {
      ++i;
    }
    return i < text.size() ? i + 1 : i;  // the final byte
  }
  if (kind == ']') {
    // An operating-system command (window title ...) ends at BEL or ESC \.
    while (i < text.size() && text[i] != '\a' && text[i] != '\x1B') ++i;
    // Skips the ESC and the byte after it; min keeps the index within the text when ESC comes
    // last.
    if (i < text.size() && text[i] == '\x1B') return std::min(text.size(), i + 2);
    return i < text.size() ? i + 1 : i;
  }
  return i;
}

bool IsLowControl(unsigned char u) { return u < 32 || u == 127; }
bool IsC1(unsigned char u) { return u >= 0x80 && u <= 0x9F; }

}  // namespace

std::string HarmlessText(std::string_view text, bool keep_tab, ShownOn where) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (u == 27) {
      i = SkipEscape(text, i);
      continue;
    }
    // Must come before the single-byte test, which would look at C2 and the byte after it
    // separately: on a code page both would pass unchanged. C2 A9 is no C1 form and falls through.
    if (u == 0xC2 && i + 1 < text.size() && IsC1(static_cast<unsigned char>(text[i + 1]))) {
      out.push_back('.');
      i += 2;
      continue;
    }
    const bool control = (IsLowControl(u) && !(keep_tab && u == '\t')) ||
                         (where == ShownOn::kAnyTerminal && IsC1(u));
    out.push_back(control ? '.' : text[i]);
    ++i;
  }
  return out;
}

// Sees one byte at a time, so it cannot remove a sequence whole: ESC [2J comes out as .[2J, where
// HarmlessText would drop it all.
char HarmlessOutputByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (c == '\n' || c == '\r' || c == '\t' || c == '\x01') return c;
  return IsLowControl(u) || IsC1(u) ? '.' : c;
}

}  // namespace kite::msgbase
