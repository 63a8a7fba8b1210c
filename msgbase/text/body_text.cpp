#include "msgbase/text/body_text.h"

namespace kite::msgbase {

std::vector<std::string> SplitBodyLines(std::string_view raw) {
  std::vector<std::string> lines;
  size_t pos = 0;
  do {
    size_t end = raw.find(kCr, pos);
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

std::string HarmlessText(std::string_view text, bool keep_tab) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 32 && !(keep_tab && u == '\t')) || u == 127) c = '.';
  }
  return out;
}

}  // namespace kite::msgbase
