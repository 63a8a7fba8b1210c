// The message screen: header rows, the text, the status bar; number entry and
// the flag box.
#include <algorithm>
#include <cctype>
#include <optional>

#include "msgbase/util/strings.h"
#include "reader/screen_common.h"
#include "reader/vxreader.h"

namespace kite::reader {

using platform::Key;
using platform::MakeAttr;
namespace scan = platform::scan;

namespace {

// Indexed by bit number, so the order must follow the attribute word: entry 0 names bit 0.
const char* const kFlagNames[16] = {"Private",      "Crash",     "Recd",   "Sent",
                                    "FileAttached", "InTransit", "Orphan", "KillSent",
                                    "Local",        "Hold",      "unused", "FileRequest",
                                    "RtnRcptReq",   "RtnRcpt",   "Audit",  "FileUpdat"};

}  // namespace

// A marker counts at the first or second character, so " SEEN-BY:" is caught as well as
// "SEEN-BY:". Case does not matter.
bool IsControlLine(std::string_view line) {
  // Twelve characters are enough: the longest marker has 8 and may start one place in.
  std::string up = UpperCase(line.substr(0, std::min<size_t>(line.size(), 12)));
  for (size_t at = 0; at < 2 && at < up.size(); ++at) {
    std::string_view rest = std::string_view(up).substr(at);
    if (rest[0] == 1) return true;
    for (std::string_view marker : {"SEEN-BY:", "SEEN_BY:", "PATH:", "AREA:", "---"}) {
      if (rest.starts_with(marker)) return true;
    }
  }
  return false;
}

// Splits stored text into screen lines of at most 79 characters. A CR ends a line, while LF and
// soft CR are dropped, so paragraphs are wrapped afresh here.
std::vector<std::string> TextLines(std::string_view raw) {
  constexpr size_t kWidth = 79, kWrapColumn = 60;
  constexpr char kSoftCr = static_cast<char>(0x8D);
  std::vector<std::string> out(1);
  for (char c : raw) {
    if (c == '\r') {
      out.emplace_back();
      continue;
    }
    if (c == '\n' || c == kSoftCr) continue;
    std::string& line = out.back();
    line.push_back(c);
    if (line.size() == kWidth) {
      std::string rest;
      const size_t space = line.rfind(' ');
      // Breaks at the last blank if it lies at index 60 or later. With a blank at 70 the line
      // keeps 70 characters and the 8 after it move down. With the last blank at 40 the line is
      // cut hard at 79.
      if (space != std::string::npos && space + 1 > kWrapColumn) {
        rest = line.substr(space + 1);
        line.resize(space);
      }
      out.push_back(std::move(rest));
    }
  }
  if (out.back().empty()) out.pop_back();  // the text's last CR ends its last line
  return out;
}

// Blank lines at the end are trimmed only when control lines are hidden, since hiding them can
// leave such lines behind. With control lines shown the text keeps its full length.
std::vector<std::string> ShownLines(std::vector<std::string> lines, bool show_control) {
  std::vector<std::string> out;
  for (std::string& line : lines) {
    if (!show_control && IsControlLine(line)) continue;
    out.push_back(std::move(line));
  }
  if (!show_control) {
    while (!out.empty() && TrimBlanks(out.back()).empty()) out.pop_back();
  }
  for (auto& l : out) l = Fit(l, std::max<size_t>(79, l.size()));
  return out;
}

// Names come lowest bit first, each followed by a blank: 0x0101 gives "Private Local ".
std::string FlagNames(uint16_t attribute) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    if (attribute & (1u << bit)) out += std::string(kFlagNames[bit]) + " ";
  }
  return out;
}

void Reader::SelectArea(size_t index) {
  // Needs at least one area, or size() - 1 would wrap around. BuildAreas guarantees it by putting
  // the netmail area first.
  area_ = std::min(index, config_.areas.size() - 1);
  ReaderArea& a = config_.areas[area_];
  LoadAreaLastread(*platform_.fs, udf_.Kind(), &a);
  a.opened = true;
  Result<int> highest = Highest(a);
  // A failure counts as an empty area for now. Reload asks again and puts the reason in error_.
  highest_ = highest.ok() ? *highest : 0;
  // A lastread of 0 becomes 1, and 50 in an area of 12 messages becomes 12. An empty area gives 1,
  // which is beyond highest_ 0 and so is not read.
  number_ = std::clamp<int>(a.lastread, 1, std::max(1, highest_));
  stale_ = true;
}

// Refills msg_, error_, highest_ and shown_ from the message base for area_ and number_. Code that
// changes either of these, or the stored message, sets stale_ and leaves the reading to the next
// Draw.
void Reader::Reload() {
  ReaderArea& a = config_.areas[area_];
  msg_ = msgbase::MessageHeader();
  error_.clear();
  std::string text;
  // An area or message that cannot be read is shown as that, never as an empty
  // area or a deleted message: the sysop would act on what is not so.
  Result<int> highest = Highest(a);
  highest_ = highest.ok() ? *highest : 0;
  if (!highest.ok()) {
    error_ = AreaError(a, highest.status());
  } else if (number_ >= 1 && number_ <= highest_) {
    base_.SetAreaFormat(Format(a));
    // The lines a reply, a quote or a forward work on; the screen shows the whole
    // stored text, which a tossed message may have far beyond them.
    Status read = base_.ReadMessage(a.tag, Dir(a), number_, &msg_);
    msgbase::MessageHeader header;
    // The second read gets a header of its own, so msg_ keeps what ReadMessage filled in.
    if (read.ok()) read = base_.ReadRawMessage(a.tag, Dir(a), number_, &header, &text);
    if (!read.ok()) {
      msg_ = msgbase::MessageHeader();
      text.clear();
      error_ = "Cannot read message " + std::to_string(number_) + ": " + read.ToString();
    }
  } else {
    // A number outside the area is marked as deleted, which makes DrawText say "Not available.".
    msg_.from = msgbase::kDeletedName;
  }
  shown_ = ShownLines(TextLines(text), show_control_);
  scroll_ = 1;
  stale_ = false;
}

void Reader::DrawHeader() {
  const ReaderArea& a = config_.areas[area_];
  term_.ClearRows(1, 7);
  term_.Put(1, 1, Fit(" VXReader v. 1.00   " + Printable(a.description), 80), MakeAttr(15, 1));
  term_.Put(1, 2, "       Num: ", kLabel);
  term_.Put(13, 2, std::to_string(number_) + "   ", kValue);
  term_.Put(40, 2, "      Date: ", kLabel);
  term_.Put(52, 2, Printable(msg_.date) + "   ", kValue);
  std::string from = Printable(msg_.from), to = Printable(msg_.to);
  if (IsNetmail(a)) {
    from += ", " + NetNode(msg_.orig_net, msg_.orig_node);
    to += ", " + NetNode(msg_.dest_net, msg_.dest_node);
  }
  term_.Put(1, 3, "      From: ", kLabel);
  term_.Put(13, 3, from, kValue);
  term_.Put(1, 4, "        To: ", kLabel);
  term_.Put(13, 4, to, kValue);
  term_.Put(1, 5, "   Subject: ", kLabel);
  term_.Put(13, 5, Printable(msg_.subject), kValue);
  term_.Put(1, 6, "     Flags: ", kLabel);
  term_.Put(13, 6, FlagNames(msg_.attribute), kValue);
  term_.Put(1, 7, std::string(79, static_cast<char>(196)), kLabel);
}

void Reader::DrawStatusBar() {
  const ReaderArea& a = config_.areas[area_];
  std::string user = user_ ? "(" + udf_.name + ")" : "(Unknown User)";
  std::string bar = Fit(user, 20) + Fit(a.tag, 10) +
                    Fit("[" + std::to_string(number_) + "/" + std::to_string(highest_) + "]", 12) +
                    "[ALT-H = help]    [By Larkspur]";
  StatusLine(Fit(bar, 80));
}

// Text runs from row 8 to the row above the status bar, 17 rows on a screen of 25. An error is
// tested first, because Reload leaves msg_ blank in that case.
void Reader::DrawText() {
  const int rows = term_.rows() - 8;
  term_.ClearRows(8, term_.rows() - 1, kTextAttr);
  if (!error_.empty()) {
    term_.Put(1, 8, Printable(error_).substr(0, 80), kErrorAttr);
    return;
  }
  if (msg_.IsDeleted()) {
    term_.Put(1, 8, "Not available.", kTextAttr);
    return;
  }
  for (int i = 0; i < rows; ++i) {
    // scroll_ counts from 1, so 1 puts shown_[0] on the first text row.
    size_t line = static_cast<size_t>(scroll_ - 1 + i);
    if (line >= shown_.size()) break;
    term_.Put(1, 8 + i, Printable(shown_[line].substr(0, 79)), kTextAttr);
  }
}

void Reader::Draw() {
  // Comes before the drawing, which uses the msg_, shown_ and highest_ that Reload sets.
  if (stale_) Reload();
  DrawHeader();
  DrawText();
  DrawStatusBar();
  // An empty or unreadable area has highest_ 0, and a typed number may lie beyond the end. Neither
  // may overwrite the user's lastread mark.
  if (number_ >= 1 && number_ <= highest_) {
    config_.areas[area_].lastread = static_cast<uint16_t>(number_);
  }
}

// The key that opened the prompt is passed as first and becomes the first digit. It must be a
// digit, as std::stoi below relies on it. ESC, or ENTER with nothing left, keeps the current
// message.
void Reader::NumberEntry(uint8_t first) {
  std::string prompt = "Select new message number: [1.." + std::to_string(highest_) + "] ? ";
  StatusLine(prompt);
  std::string digits(1, static_cast<char>(first));
  const int x0 = static_cast<int>(prompt.size()) + 1;
  for (;;) {
    term_.Put(x0, term_.rows(), Fit(digits, 10), kBarAttr);
    term_.screen().GotoAbsolute(x0 + static_cast<int>(digits.size()), term_.rows());
    Key k = term_.ReadKey();
    if (k.extended()) continue;
    if (k.ch == 27) return;
    if (k.ch == 13) break;
    if ((k.ch == 8 || k.ch == 127) && !digits.empty()) digits.pop_back();
    if (std::isdigit(k.ch) && digits.size() < 5) digits.push_back(static_cast<char>(k.ch));
  }
  if (digits.empty()) return;
  // A number beyond the highest is taken as typed and shows "Not available.".
  number_ = std::max(1, std::stoi(digits));
  stale_ = true;
}

// Rows 0 to 11 of kFlagRows stand for bits 0 to 11 and get a star at index 2 when the bit is set.
// The thirteenth row has no bit and is drawn as it is.
void Reader::DrawFlagBox(uint16_t attribute) {
  const int x = 32, y = 3;
  term_.Box(x, y, x + 23, y + 14, MakeAttr(15, 1));
  for (int i = 0; i < 13; ++i) {
    std::string row = kFlagRows[i].text;
    if (i < 12 && (attribute & (1u << i))) row[2] = '*';
    term_.Put(x + 1, y + 1 + i, row, MakeAttr(15, 1));
  }
}

// Changes *attribute at once with each key. ESC closes the box but takes nothing back, and saving
// the result is left to the caller.
void Reader::Flags(uint16_t* attribute) {
  auto snap = term_.screen().Save();
  for (;;) {
    DrawFlagBox(*attribute);
    Key k = term_.ReadKey();
    if (k.ch == 27 && !k.extended()) break;
    if (!k.extended()) ToggleFlagForKey(k.ch, attribute);
  }
  term_.screen().Restore(snap);
}

}  // namespace kite::reader
