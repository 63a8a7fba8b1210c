#include "reader/vxreader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "msgbase/util/dates.h"
#include "msgbase/util/strings.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace kite::reader {
namespace {

using platform::Key;
using platform::MakeAttr;
namespace scan = platform::scan;

const uint8_t kLabel = MakeAttr(3);
const uint8_t kValue = MakeAttr(11);
const uint8_t kBarAttr = MakeAttr(15, 2);
const uint8_t kTextAttr = MakeAttr(15);
const uint8_t kNormal = MakeAttr(7);

constexpr const char* kTearLine = "--- VXReader v. 1.00";
constexpr const char* kEditorStatus = "Enter Message      [Alt-H Help] [Alt-S Save] [Alt-A Abort]";
constexpr const char* kHeaderStatus = "[ALT-F Show Flags]  [CTRL-(x) Change Flag]  [ESC Abort]";

// Attribute bits that would make a mailer or tosser act on a copy once more.
constexpr uint16_t kForwardClearedBits = msgbase::attr::kFileAttached | msgbase::attr::kSent |
                                         msgbase::attr::kReceived | msgbase::attr::kInTransit |
                                         msgbase::attr::kKillSent;

const char* const kFlagNames[16] = {"Private",      "Crash",     "Recd",   "Sent",
                                    "FileAttached", "InTransit", "Orphan", "KillSent",
                                    "Local",        "Hold",      "unused", "FileRequest",
                                    "RtnRcptReq",   "RtnRcpt",   "Audit",  "FileUpdat"};

// Flag-box rows and the control key of each (0: none).
struct FlagRow {
  const char* text;
  uint8_t ctrl;
};
const FlagRow kFlagRows[13] = {
    {"   CTRL-P Private     ", 'P' & 0x1F}, {"   CTRL-C Crash       ", 'C' & 0x1F},
    {"   CTRL-R Received    ", 'R' & 0x1F}, {"   CTRL-S Sent        ", 'S' & 0x1F},
    {"   CTRL-F FileAttach  ", 'F' & 0x1F}, {"   CTRL-I InTransit   ", 'I' & 0x1F},
    {"   CTRL-O Orphan      ", 'O' & 0x1F}, {"   CTRL-K KillSent    ", 'K' & 0x1F},
    {"   CTRL-L Local       ", 'L' & 0x1F}, {"   CTRL-D Hold        ", 'D' & 0x1F},
    {"   (unused)           ", 0},          {"   CTRL-Q Request     ", 'Q' & 0x1F},
    {"   ESC    Abort/Done  ", 0}};

// The flag-box CTRL key `ch` toggles its bit; other keys change nothing.
void ToggleFlagForKey(uint8_t ch, uint16_t* attribute) {
  for (int i = 0; i < 12; ++i) {
    if (kFlagRows[i].ctrl != 0 && ch == kFlagRows[i].ctrl) {
      *attribute ^= static_cast<uint16_t>(1u << i);
    }
  }
}

std::string NetNode(int16_t net, int16_t node) {
  return std::to_string(net) + "/" + std::to_string(node);
}

bool IsNetmail(const ReaderArea& a) { return a.tag == kNetmailTag; }

std::string Initials(std::string_view from) {
  std::string out;
  if (from.empty()) return out;
  out.push_back(from[0]);
  for (size_t i = 0; i + 1 < from.size(); ++i) {
    if (from[i] != ' ') continue;
    char c = from[i + 1];
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        std::string_view("(),.:;@[]").find(c) != std::string_view::npos || c == ' ') {
      continue;
    }
    out.push_back(msgbase::UpperChar(c));
  }
  return out;
}

// One start-up status line: a block mark in white, the text in green.
void StatusLog(ReaderTerm& term, std::string_view text) {
  platform::ScreenBuffer& s = term.screen();
  s.SetAttr(MakeAttr(15));
  if (s.cursor_x() != s.window().x1 || s.cursor_y() != s.window().y1) s.Write("\r\n");
  s.Write(" ");
  s.WriteChar(254);
  s.Write(" ");
  s.SetAttr(MakeAttr(10));
  s.Write(text);
  term.Show();
}

std::string StripCr(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

}  // namespace

bool IsControlLine(std::string_view line) {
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

std::vector<std::string> ShownLines(const msgbase::MessageHeader& msg, bool show_control) {
  std::vector<std::string> out;
  int count = std::clamp<int>(msg.line_count, 0, msgbase::kMaxMessageLines);
  for (int i = 0; i < count; ++i) {
    std::string line = StripCr(msg.lines[i]);
    if (!show_control && IsControlLine(line)) continue;
    out.push_back(std::move(line));
  }
  if (!show_control) {
    while (!out.empty() && TrimBlanks(out.back()).empty()) out.pop_back();
  }
  for (auto& l : out) l = Fit(l, std::max<size_t>(79, l.size()));
  return out;
}

std::vector<std::string> QuoteForReply(const msgbase::MessageHeader& original) {
  const std::string initials = Initials(original.from);
  std::string last_prefix;
  std::vector<std::string> out;
  // Quote-line rule: prefix a line that is not a quote yet; a short line whose
  // prefix differs from the last kept one becomes empty.
  auto quote = [&](std::string line) {
    if (!ui::IsQuoteLine(line)) line = initials + ">" + line;
    size_t gt = line.find('>');
    std::string prefix = line.substr(0, gt == std::string::npos ? 0 : gt + 1);
    if (line.size() < 6 && prefix != last_prefix) {
      line.clear();
    } else {
      last_prefix = prefix;
    }
    if (line.size() > msgbase::kMaxLineLength) line.resize(msgbase::kMaxLineLength);
    return line;
  };
  int count = std::clamp<int>(original.line_count, 0, msgbase::kMaxMessageLines);
  for (int i = 0; i < count && out.size() < msgbase::kMaxMessageLines; ++i) {
    std::string src = StripCr(original.lines[i]);
    if (IsControlLine(src)) continue;
    std::string line = quote(src);
    if (line.size() > 75) {
      size_t space = line.rfind(' ', 74);
      size_t cut = space == std::string::npos ? 75 : space + 1;
      std::string rest = line.substr(cut);
      line.resize(cut);
      out.push_back(line);
      if (out.size() < msgbase::kMaxMessageLines) out.push_back(quote(rest));
      continue;
    }
    out.push_back(line);
  }
  return out;
}

std::string FlagNames(uint16_t attribute) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    if (attribute & (1u << bit)) out += std::string(kFlagNames[bit]) + " ";
  }
  return out;
}

std::string FidoDate(const platform::DateTime& t) {
  return msgbase::FidoDateText(t);
}

std::vector<SizeLine> RelativeSizeLines(const std::vector<ReaderArea>& areas,
                                        const std::vector<int>& highest) {
  int largest = 0;
  for (int m : highest) largest = std::max(largest, m);
  std::vector<size_t> order(areas.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Largest first; among equal sizes the later area first.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return highest[a] != highest[b] ? highest[a] > highest[b] : a > b;
  });
  std::vector<SizeLine> out;
  for (size_t i : order) {
    int stars = largest > 0 ? static_cast<int>(std::lround(53.0 * highest[i] / largest)) : 0;
    std::string text = Fit(areas[i].tag, 15) +
                       (areas[i].kind == msgbase::AreaKind::kFido ? "FIDO  " : "VXMS  ") +
                       RightAlign(std::to_string(highest[i]), 4) + "  " + std::string(stars, '*');
    out.push_back({i, Fit(text, 80)});
  }
  return out;
}

std::string ManagementLine(int n, const msgbase::MessageHeader& h) {
  std::string s = RightAlign(std::to_string(n), 3) + "  " + Fit(Printable(h.from), 15) + "  " +
                  Fit(Printable(h.to), 15) + "  " + Fit(Printable(h.subject), 32);
  for (uint16_t bit :
       {msgbase::attr::kPrivate, msgbase::attr::kReceived, msgbase::attr::kFileAttached}) {
    s += (h.attribute & bit) ? "  *" : "   ";
  }
  return Fit(s, 80);
}

// The editor's frame in the reader: the header rows stay, the window starts at
// row 7, keys to leave are Alt-S and Alt-A.
class ReaderEditorFrame : public ui::EditorFrame {
 public:
  explicit ReaderEditorFrame(ReaderTerm& term) : term_(term) {}

  ui::EditorGeometry Geometry() const override {
    int text_rows = term_.rows() - 8;
    ui::EditorGeometry g;
    g.first_row = 7;
    g.window_rows = text_rows - 1;
    g.scroll_step = std::max(1, text_rows - 4);
    g.centre = g.window_rows / 2;
    g.cache_width = 79;
    g.column_offset = 0;
    g.text_colour = 15;
    g.hard_line_ends = true;
    return g;
  }
  void ClearScreen() override { term_.ClearRows(6, term_.rows()); }
  void PutText(int row, int col, std::string_view text, uint8_t colour) override {
    term_.Put(col, row, Printable(text), MakeAttr(colour));
  }
  void ClearToEol(int row, int col) override {
    for (int x = col; x <= 80; ++x) term_.screen().Put(x, row, ' ', kNormal);
  }
  void MoveCursor(int row, int col) override { term_.screen().GotoAbsolute(col, row); }
  Key ReadKey() override { return term_.ReadKey(); }
  void Bell() override { term_.screen().WriteChar(7); }
  void DrawChrome(bool insert) override {
    term_.Put(1, 6, std::string(80, static_cast<char>(196)), kLabel);
    term_.ClearRow(term_.rows(), kBarAttr);
    term_.Put(1, term_.rows(), kEditorStatus, kBarAttr);
    ShowMode(insert);
  }
  void ShowMode(bool insert) override {
    int x = term_.screen().cursor_x(), y = term_.screen().cursor_y();
    term_.Put(72, term_.rows(), insert ? "[Insert]" : "[Over]  ", kBarAttr);
    term_.screen().GotoAbsolute(x, y);
  }
  void ShowHelp() override {
    static const char* const kHelp[] = {
        "Cursor keys, Home, End, PgUp, PgDn move; Ins toggles insert/overtype.",
        "^E ^X ^S ^D  up down left right     ^A ^F  word left/right",
        "^R ^C  page up/down    ^L ^P  line start/end    ^O  recentre",
        "^G Del  delete character    ^H  backspace    ^T  delete word",
        "^Y  delete line    ^J  join    ^N  split    ^B  reformat paragraph",
        "Alt-S  save the message     Alt-A  abort the message",
        "",
        "Press any key to continue"};
    term_.ClearRows(7, term_.rows() - 1);
    int y = 8;
    for (const char* line : kHelp) term_.Put(5, y++, line, kTextAttr);
    term_.ReadKey();
  }
  ui::FrameAction Classify(const Key& key) override {
    if (key.extended()) {
      if (key.scan == scan::kAltS) return ui::FrameAction::kSave;
      if (key.scan == scan::kAltA) return ui::FrameAction::kAbort;
      if (key.scan == scan::kAltH) return ui::FrameAction::kHelp;
      return ui::FrameAction::kNone;
    }
    // Escape and ^U do not leave the reader's editor.
    if (key.ch == 27 || key.ch == 21) return ui::FrameAction::kIgnore;
    return ui::FrameAction::kNone;
  }
  void Finish() override {}

 private:
  ReaderTerm& term_;
};

Reader::Reader(platform::Platform& platform, ReaderTerm& term, ReaderConfig& config,
               platform::PasswordHasher& hasher)
    : platform_(platform), term_(term), config_(config), hasher_(hasher), base_(*platform.fs) {
  base_.SetMessageBasePath(config_.settings.message_path);
  lastreads_.fs = platform.fs;
  lastreads_.settings = &config_.settings;
  lastreads_.areas = &config_.areas;
  lastreads_.status = [this](std::string_view s) { Status_(s); };
  int marks = 0;
  lastreads_.host_mark = [this, marks](std::string_view tag, bool found) mutable {
    platform::ScreenBuffer& s = term_.screen();
    if (marks % 5 == 0) s.Write("\r\n");
    std::string cell = found ? std::string("\xFE ") : std::string("X ");
    cell += std::string(tag);
    s.SetAttr(MakeAttr(found ? 3 : 4));
    s.Write(Fit(cell, 16));
    ++marks;
  };
}

msgbase::AreaFormat Reader::Format(const ReaderArea& a) const {
  return a.kind == msgbase::AreaKind::kVx ? msgbase::AreaFormat::kVx : msgbase::AreaFormat::kFido;
}

std::string Reader::Dir(const ReaderArea& a) const {
  std::string d = a.path;
  while (d.size() > 1 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  return d;
}

int Reader::Highest(const ReaderArea& a) {
  base_.SetAreaFormat(Format(a));
  auto h = base_.HighestMessage(a.tag, Dir(a));
  return h.ok() ? *h : 0;
}

void Reader::Status_(std::string_view text) { StatusLog(term_, text); }

void Reader::StatusLine(std::string_view text) {
  term_.ClearRow(term_.rows(), kBarAttr);
  term_.Put(1, term_.rows(), text, kBarAttr);
}

bool Reader::YesNo(std::string_view prompt) {
  StatusLine(prompt);
  Key k = term_.ReadKey();
  return !k.extended() && std::toupper(k.ch) == 'Y';
}

bool Reader::Login() {
  platform::ScreenBuffer& s = term_.screen();
  for (ReaderArea& a : config_.areas) {
    a.lastread_loaded = false;
    a.lastread = 0;
    a.opened = false;
  }
  std::string name = config_.settings.login_name;
  while (name.empty()) {
    auto snap = s.Save();
    term_.Box(15, 9, 65, 13, MakeAttr(15, 1));
    term_.Put(17, 10, " Please login.", MakeAttr(15, 1));
    auto answer = term_.Ask(17, 11, " What is your name ? ", 35, MakeAttr(15, 1), MakeAttr(14, 1));
    if (!answer) {
      s.Restore(snap);
      return false;
    }
    std::string n = UpperCase(TrimBlanks(*answer));
    if (n.empty()) {
      s.Restore(snap);
      continue;
    }
    term_.Put(17, 12, Fit(n + ", correct (Y/N) ? ", 47), MakeAttr(15, 1));
    Key k = term_.ReadKey();
    s.Restore(snap);
    if (!k.extended() && std::toupper(k.ch) == 'Y') name = n;
  }
  Status_("Standby, searching UDF files for " + name + ".");
  UdfSearch found;
  if (!FindUdf(*platform_.fs, ".", name, &found).ok()) return false;
  int n = found.number;
  if (n == 0) {
    n = found.highest + 1;
    auto snap = s.Save();
    term_.Box(10, 8, 70, 10, MakeAttr(15, 1));
    term_.Put(25, 9, "You must be a first-time user!", MakeAttr(15, 1));
    term_.Show();
    platform_.clock->SleepMs(1000);
    s.Restore(snap);
    UdfFile udf;
    udf.name = name;
    Status_("If you wish to password protect your access to VXReader, then enter a");
    Status_("password below. If not, then enter a blank line.");
    for (;;) {
      Status_("Password ? ");
      auto pw = term_.Input(20, MakeAttr(14), /*secret=*/true);
      if (!pw) return false;
      if (pw->empty()) break;
      // The password is never shown: it is confirmed by typing it again.
      Status_("Password again ? ");
      auto again = term_.Input(20, MakeAttr(14), true);
      if (!again) return false;
      if (UpperCase(*again) == UpperCase(*pw)) {
        udf.password = HashUdfPassword(hasher_, name, *pw);
        break;
      }
      Status_("The two entries differ.");
    }
    for (;;) {
      Status_("Please select a bbs type: ");
      Status_("      1) LASTREAD file (most users choose this)");
      Status_("      2) KITE-3 bbs");
      Status_("      3) none");
      Status_("BBS type ? ");
      auto t = term_.Input(1, MakeAttr(14));
      if (!t) return false;
      if (*t != "1" && *t != "2" && *t != "3") continue;
      s.SetAttr(MakeAttr(10));
      s.Write(", correct (Y/N) ? ");
      Key k = term_.ReadKey();
      if (k.extended() || std::toupper(k.ch) != 'Y') continue;
      if (*t == "1") udf.kind = "LASTREAD";
      if (*t == "3") udf.kind = "None";
      if (*t == "2") {
        udf.kind = "KITE3";
        Status_("Please enter the path of your KITE-3 subdirectory ? ");
        auto path = term_.Input(60, MakeAttr(14));
        if (!path) return false;
        udf.host_path = *path;
        udf.host_node = "1";
      }
      break;
    }
    Result<int> created = CreateUdf(*platform_.fs, n, udf);
    if (!created.ok()) {
      Status_("Cannot write " + UdfFileName(n) + ": " + created.status().ToString());
      return false;
    }
    n = *created;
    Status_("UDF file successfully created");
    term_.Show();
    platform_.clock->SleepMs(1000);
  }
  user_ = n;
  if (!LoadUserLastreads(lastreads_, n, &udf_).ok()) {
    Status_("Cannot read " + UdfFileName(n) + ".");
    return false;
  }
  if (udf_.HasPassword()) {
    for (;;) {
      auto snap = s.Save();
      term_.Box(15, 9, 65, 12, MakeAttr(15, 1));
      term_.Put(17, 10, "Please enter your password", MakeAttr(15, 1));
      auto pw = term_.Ask(17, 11, ": ", 20, MakeAttr(15, 1), MakeAttr(14, 1), true);
      s.Restore(snap);
      if (!pw || pw->empty()) {
        term_.ClearRows(1, term_.rows());
        term_.Show();
        return false;
      }
      if (CheckUdfPassword(hasher_, udf_, *pw)) {
        if (!udf_.PasswordIsHashed()) {
          // A password written in clear by hand is replaced by its hash now.
          udf_.password = HashUdfPassword(hasher_, udf_.name, *pw);
          WriteUdf(*platform_.fs, n, udf_).ok();
        }
        break;
      }
      Status_("Incorrect.");
    }
  }
  return true;
}

Status Reader::SaveLastreads() {
  if (user_ == 0) return Status::OK();
  return SaveUserLastreads(lastreads_, user_);
}

void Reader::SelectArea(size_t index) {
  area_ = std::min(index, config_.areas.size() - 1);
  ReaderArea& a = config_.areas[area_];
  LoadAreaLastread(*platform_.fs, udf_.Kind(), &a);
  a.opened = true;
  highest_ = Highest(a);
  number_ = std::clamp<int>(a.lastread, 1, std::max(1, highest_));
  stale_ = true;
}

void Reader::Reload() {
  ReaderArea& a = config_.areas[area_];
  highest_ = Highest(a);
  msg_ = msgbase::MessageHeader();
  if (number_ >= 1 && number_ <= highest_) {
    base_.SetAreaFormat(Format(a));
    if (!base_.ReadMessage(a.tag, Dir(a), number_, &msg_).ok()) msg_.from = msgbase::kDeletedName;
  } else {
    msg_.from = msgbase::kDeletedName;
  }
  shown_ = ShownLines(msg_, show_control_);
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

void Reader::DrawText() {
  const int rows = term_.rows() - 8;
  term_.ClearRows(8, term_.rows() - 1, kTextAttr);
  if (msg_.IsDeleted()) {
    term_.Put(1, 8, "Not available.", kTextAttr);
    return;
  }
  for (int i = 0; i < rows; ++i) {
    size_t line = static_cast<size_t>(scroll_ - 1 + i);
    if (line >= shown_.size()) break;
    term_.Put(1, 8 + i, Printable(shown_[line].substr(0, 79)), kTextAttr);
  }
}

void Reader::Draw() {
  if (stale_) Reload();
  DrawHeader();
  DrawText();
  DrawStatusBar();
  if (number_ >= 1 && number_ <= highest_) {
    config_.areas[area_].lastread = static_cast<uint16_t>(number_);
  }
}

int Reader::PickFromList(std::string_view head1, std::string_view head2, std::string_view foot,
                         uint8_t head_attr, const std::vector<std::string>& lines, int start) {
  const int window = term_.rows() - 4;
  const int count = static_cast<int>(lines.size());
  if (count == 0) return -1;
  int bar = std::clamp(start, 0, count - 1);
  int top = std::max(0, bar - window + 1);
  for (;;) {
    term_.ClearRows(1, term_.rows());
    term_.Put(1, 2, head1, head_attr);
    term_.Put(1, 3, head2, head_attr);
    for (int i = 0; i < window && top + i < count; ++i) {
      term_.Put(1, 4 + i, Fit(lines[top + i], 80), top + i == bar ? MakeAttr(0, 7) : kNormal);
    }
    StatusLine(foot);
    term_.screen().GotoAbsolute(1, 4 + bar - top);
    Key k = term_.ReadKey();
    if (!k.extended()) {
      if (k.ch == 13) return bar;
      if (k.ch == 27) return -1;
      continue;
    }
    if (k.scan == scan::kUp && bar > 0) {
      --bar;
      if (bar < top) top = bar;
    } else if (k.scan == scan::kDown && bar + 1 < count) {
      ++bar;
      if (bar >= top + window) top = bar - window + 1;
    }
  }
}

std::vector<std::string> AreaListLines(const std::vector<ReaderArea>& areas) {
  std::vector<std::string> lines;
  for (const ReaderArea& a : areas) {
    lines.push_back(Fit(Fit(a.tag, 15) +
                            (a.kind == msgbase::AreaKind::kFido ? "FIDO  " : "VXMS  ") +
                            Printable(a.description),
                        80));
  }
  return lines;
}

int Reader::PickArea(int start) {
  return PickFromList(
      "Name           Type  Description                                               ",
      "-------------  ----  -----------------------------------------------------------",
      "Use up/down arrows to move bar, ENTER to select, or ESC to abort", kBarAttr,
      AreaListLines(config_.areas), start);
}

void Reader::AreaList() {
  auto snap = term_.screen().Save();
  int pick = PickArea(static_cast<int>(area_));
  term_.screen().Restore(snap);
  if (pick >= 0) SelectArea(static_cast<size_t>(pick));
}

void Reader::RelativeSizes() {
  auto snap = term_.screen().Save();
  std::vector<int> highest;
  for (const ReaderArea& a : config_.areas) highest.push_back(Highest(a));
  std::vector<SizeLine> sized = RelativeSizeLines(config_.areas, highest);
  std::vector<std::string> lines;
  for (const SizeLine& l : sized) lines.push_back(l.text);
  int pick = PickFromList(
      "Name           Type  Msgs  Relative Size                                       ",
      "-------------  ----  ----  -----------------------------------------------------",
      "Use up/down arrows to move bar, ENTER to select, or ESC to abort", kBarAttr, lines, 0);
  term_.screen().Restore(snap);
  if (pick >= 0) SelectArea(sized[pick].area);
}

void Reader::Management() {
  auto snap = term_.screen().Save();
  term_.ClearRows(4, term_.rows() - 1);
  term_.Put(30, 4 + 9, "Standby, scanning...", kNormal);
  term_.Show();
  const ReaderArea& a = config_.areas[area_];
  base_.SetAreaFormat(Format(a));
  std::vector<std::string> lines;
  for (int n = 1; n <= highest_; ++n) {
    msgbase::MessageHeader h;
    if (!base_.ReadMessageHeader(a.tag, Dir(a), n, &h).ok()) h.from = msgbase::kDeletedName;
    lines.push_back(ManagementLine(n, h));
  }
  int pick = PickFromList(
      "Num  From             To               Subject                           P  R  F",
      "---  ---------------  ---------------  --------------------------------  -  -  -",
      "Use Up/Down arrows to move bar, ENTER to select, or ESC to exit", kLabel, lines,
      number_ - 1);
  term_.screen().Restore(snap);
  if (pick >= 0) {
    number_ = pick + 1;
    stale_ = true;
  }
}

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
  // A number outside the area would only show an empty screen: keep to its range.
  number_ = std::clamp(std::stoi(digits), 1, std::max(1, highest_));
  stale_ = true;
}

void Reader::DrawFlagBox(uint16_t attribute) {
  const int x = 32, y = 3;
  term_.Box(x, y, x + 23, y + 14, MakeAttr(15, 1));
  for (int i = 0; i < 13; ++i) {
    std::string row = kFlagRows[i].text;
    if (i < 12 && (attribute & (1u << i))) row[2] = '*';
    term_.Put(x + 1, y + 1 + i, row, MakeAttr(15, 1));
  }
}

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

bool Reader::ReadNetNode(int16_t* net, int16_t* node, size_t max) {
  auto text = term_.Input(max, kValue);
  if (!text) return false;
  if (!TrimBlanks(*text).empty()) {
    msgbase::AreaLink l = msgbase::ParseNetNode(TrimBlanks(*text));
    *net = static_cast<int16_t>(l.net);
    *node = static_cast<int16_t>(l.node);
  }
  return true;
}

void Reader::Doctor() {
  if (msg_.IsDeleted()) return;
  auto snap = term_.screen().Save();
  msgbase::MessageHeader h = msg_;
  const ReaderArea& a = config_.areas[area_];
  for (;;) {
    term_.ClearRows(8, term_.rows() - 1);
    const std::string values[9] = {Printable(h.from),
                                   Printable(h.to),
                                   Printable(h.date),
                                   Printable(h.subject),
                                   std::to_string(h.reply_to),
                                   std::to_string(h.next_reply),
                                   NetNode(h.orig_net, h.orig_node),
                                   NetNode(h.dest_net, h.dest_node),
                                   std::to_string(h.attribute)};
    const char* const labels[9] = {
        "1. From name.......... ", "2. To name............ ", "3. Date/Time.......... ",
        "4. Subject............ ", "5. Reply-to........... ", "6. Next-reply......... ",
        "7. Origination........ ", "8. Destination........ ", "9. Attribute byte..... "};
    for (int i = 0; i < 9; ++i) {
      term_.Put(3, 8 + i, labels[i], kLabel);
      term_.Put(26, 8 + i, values[i], kValue);
    }
    const int ask = 8 + 10;
    term_.Put(3, ask, "Option to change, <Q> quit/save, or <A> abort ? ", kLabel);
    Key k = term_.ReadKey();
    if (k.extended()) continue;
    const char c = static_cast<char>(std::toupper(k.ch));
    if (c == 'A') {
      stale_ = true;
      break;
    }
    if (c == 'Q') {
      base_.SetAreaFormat(Format(a));
      Status s = base_.UpdateMessageHeader(a.tag, Dir(a), number_, h);
      stale_ = true;
      if (!s.ok()) {
        term_.screen().Restore(snap);
        StatusLine("Header not saved: " + s.ToString());
        term_.ReadKey();
        return;
      }
      break;
    }
    auto field = [&](const char* prompt, size_t max) {
      term_.ClearRow(ask + 1);
      return term_.Ask(3, ask + 1, prompt, max, kLabel, kValue);
    };
    auto number = [](const std::string& s) {
      return static_cast<int16_t>(msgbase::ParseSettingNumber(TrimBlanks(s)));
    };
    std::optional<std::string> v;
    switch (c) {
      case '1':
        if ((v = field("From user name > ", 35))) h.from = msgbase::CapitalInitials(*v);
        break;
      case '2':
        if ((v = field("To user name > ", 35))) h.to = msgbase::CapitalInitials(*v);
        break;
      case '3':
        if ((v = field("Date/Time > ", 20))) h.date = *v;
        break;
      case '4':
        if ((v = field("Subject > ", 72))) h.subject = *v;
        break;
      case '5':
        if ((v = field("Reply-To > ", 4))) h.reply_to = number(*v);
        break;
      case '6':
        if ((v = field("NextReply > ", 4))) h.next_reply = number(*v);
        break;
      case '7':
        term_.ClearRow(ask + 1);
        term_.Put(3, ask + 1, "Origin > ", kLabel);
        ReadNetNode(&h.orig_net, &h.orig_node, 10);
        break;
      case '8':
        term_.ClearRow(ask + 1);
        term_.Put(3, ask + 1, "Destination > ", kLabel);
        ReadNetNode(&h.dest_net, &h.dest_node, 10);
        break;
      case '9':
        if ((v = field("Attribute (much easier to change with ALT-F from main screen) > ", 5))) {
          h.attribute = static_cast<uint16_t>(msgbase::ParseSettingNumber(TrimBlanks(*v)));
        }
        break;
      default:
        break;
    }
  }
  term_.screen().Restore(snap);
}

bool Reader::HeaderEntry(msgbase::MessageHeader* m, int number, bool reply, bool* quote) {
  const ReaderArea& a = config_.areas[area_];
  const bool net = IsNetmail(a);
  term_.ClearRows(1, term_.rows());
  StatusLine(kHeaderStatus);
  // While the header is typed, ALT-F shows the new message's flags in the box
  // and the CTRL keys of the box change them.
  struct HookReset {
    ReaderTerm& term;
    ~HookReset() { term.SetInputKeyHook(nullptr); }
  } reset{term_};
  term_.SetInputKeyHook([this, m](const Key& k) {
    if (k.extended()) {
      if (k.scan == scan::kAltF) Flags(&m->attribute);
      return;
    }
    ToggleFlagForKey(k.ch, &m->attribute);
  });
  term_.Put(1, 1, "       Num: ", kLabel);
  term_.Put(13, 1, std::to_string(number), kValue);
  term_.Put(40, 1, "      Date: ", kLabel);
  term_.Put(52, 1, m->date, kValue);
  if (m->to.empty()) {
    auto to = term_.Ask(1, 2, "        To: ", 35, kLabel, kValue);
    if (!to) return false;
    m->to = *to;
    if (net && (m->dest_net == 0 || m->dest_node == 0)) {
      term_.Put(term_.screen().cursor_x(), 2, ", ", kLabel);
      if (!ReadNetNode(&m->dest_net, &m->dest_node, 12)) return false;
    }
  }
  m->to = msgbase::CapitalInitials(m->to);
  term_.ClearRow(2);
  std::string to_text = Printable(m->to);
  if (net) to_text += ", " + NetNode(m->dest_net, m->dest_node);
  term_.Put(1, 2, "        To: ", kLabel);
  term_.Put(13, 2, to_text, kValue);
  if (m->reply_to != 0) {
    term_.Put(std::max(30, 14 + static_cast<int>(to_text.size())), 2,
              "Refer#: " + std::to_string(m->reply_to), kLabel);
  }
  if (m->from.empty()) {
    auto from = term_.Ask(1, 3, "      From: ", 35, kLabel, kValue);
    if (!from) return false;
    m->from = *from;
  }
  m->from = msgbase::CapitalInitials(m->from);
  term_.ClearRow(3);
  term_.Put(1, 3, "      From: ", kLabel);
  term_.Put(13, 3,
            Printable(m->from) + (net ? ", " + NetNode(m->orig_net, m->orig_node) : std::string()),
            kValue);
  term_.Put(1, 4, "   Subject: ", kLabel);
  if (m->subject.empty()) {
    auto subject = term_.Input(65, kValue);
    if (!subject) return false;
    m->subject = *subject;
  } else {
    term_.Put(13, 4, Printable(m->subject), kValue);
  }
  term_.Put(1, 5, "   Private: ", kLabel);
  Key k = term_.ReadKey();
  if (!k.extended() && k.ch == 27) return false;
  if (!k.extended() && std::toupper(k.ch) == 'Y') {
    m->attribute |= msgbase::attr::kPrivate;
    term_.Put(13, 5, "Yes", kValue);
  } else {
    term_.Put(13, 5, "No", kValue);
  }
  *quote = false;
  if (reply) {
    term_.Put(1, 7, "Quote original message (Y/N) ? ", kLabel);
    Key q = term_.ReadKey();
    if (!q.extended() && q.ch == 27) return false;
    *quote = !q.extended() && std::toupper(q.ch) == 'Y';
    term_.ClearRow(7);
  }
  return true;
}

void Reader::Enter(bool reply) {
  if (reply && msg_.IsDeleted()) return;
  auto snap = term_.screen().Save();
  const ReaderArea& a = config_.areas[area_];
  const ReaderSettings& s = config_.settings;
  msgbase::MessageHeader m;
  m.from = udf_.name;
  m.date = FidoDate(platform_.clock->Now());
  m.attribute = msgbase::attr::kLocal;
  m.orig_net = static_cast<int16_t>(s.own_net);
  m.orig_node = static_cast<int16_t>(s.own_node);
  if (reply) {
    m.to = msg_.from;
    m.subject =
        msg_.subject.find("Re:") != std::string::npos ? msg_.subject : "Re: " + msg_.subject;
    if (m.subject.size() > msgbase::kMaxSubjectLength) m.subject.resize(msgbase::kMaxSubjectLength);
    m.dest_net = msg_.orig_net;
    m.dest_node = msg_.orig_node;
  } else if (IsNetmail(a)) {
    m.dest_net = static_cast<int16_t>(s.own_net);
    m.dest_node = static_cast<int16_t>(s.own_node);
  }
  bool quote = false;
  if (!HeaderEntry(&m, Highest(a) + 1, reply, &quote)) {
    term_.screen().Restore(snap);
    return;
  }
  std::vector<std::string> text;
  if (quote) text = QuoteForReply(msg_);
  ReaderEditorFrame frame(term_);
  ui::EditOutcome outcome = ui::VisualEdit(frame, &text, &insert_mode_);
  term_.screen().Restore(snap);
  if (outcome != ui::EditOutcome::kSaved) return;
  if (!IsNetmail(a)) {
    for (std::string line :
         {std::string(), std::string(kTearLine), std::string(), " * Origin: " + s.origin}) {
      if (text.size() >= msgbase::kMaxMessageLines) break;
      text.push_back(line + "\r");
    }
  }
  for (size_t i = 0; i < text.size() && i < msgbase::kMaxMessageLines; ++i) m.lines[i] = text[i];
  m.line_count = static_cast<int16_t>(std::min(text.size(), msgbase::kMaxMessageLines));
  base_.SetAreaFormat(Format(a));
  auto written = base_.WriteNewMessage(a.tag, Dir(a), m);
  stale_ = true;
  if (!written.ok()) {
    StatusLine("Message not saved: " + written.status().ToString());
    term_.ReadKey();
  }
}

void Reader::Forward() {
  if (msg_.IsDeleted()) return;
  auto snap = term_.screen().Save();
  const size_t from_area = area_;
  size_t target = area_;
  if (!YesNo("Use same area (Y/N) ? ")) {
    int pick = PickArea(static_cast<int>(area_));
    term_.screen().Restore(snap);
    if (pick < 0) return;
    target = static_cast<size_t>(pick);
  }
  const ReaderArea& t = config_.areas[target];
  for (;;) {
    term_.ClearRows(8, term_.rows() - 1);
    int y = 9;
    if (target != from_area) term_.Put(3, y++, "Area: " + UpperCase(VxStem(t.tag)), kLabel);
    auto name = term_.Ask(3, y, "User name to forward to (ENTER quits) ? ", 35, kLabel, kValue);
    if (!name || TrimBlanks(*name).empty()) break;
    msgbase::MessageHeader copy = msg_;
    copy.to = msgbase::CapitalInitials(TrimBlanks(*name));
    if (copy.to.size() > 35) copy.to.resize(35);
    if (IsNetmail(t)) {
      term_.Put(3, y + 1, "Node address (ENTER for same) ? ", kLabel);
      if (!ReadNetNode(&copy.dest_net, &copy.dest_node, 12)) break;
    }
    for (int i = 0; i < copy.line_count && i < static_cast<int>(msgbase::kMaxMessageLines); ++i) {
      if (copy.lines[i].empty() || copy.lines[i].back() != '\r') copy.lines[i] += '\r';
    }
    copy.attribute &= static_cast<uint16_t>(~kForwardClearedBits);
    copy.reply_to = 0;
    copy.next_reply = 0;
    base_.SetAreaFormat(Format(t));
    auto written = base_.WriteNewMessage(t.tag, Dir(t), copy);
    term_.Put(3, y + 2, written.ok() ? "Done." : "Not written: " + written.status().ToString(),
              kValue);
    term_.ReadKey();
  }
  term_.screen().Restore(snap);
  area_ = from_area;
  stale_ = true;
}

void Reader::Kill() {
  if (!YesNo("Kill current message, are you sure (Y/N) ? ")) return;
  const ReaderArea& a = config_.areas[area_];
  base_.SetAreaFormat(Format(a));
  Status s = base_.DeleteMessage(a.tag, Dir(a), number_);
  stale_ = true;
  if (!s.ok()) {
    StatusLine(Fit("Message not killed: " + s.ToString(), 80));
    term_.ReadKey();
  }
}

void Reader::Help() {
  auto snap = term_.screen().Save();
  static const char* const kLines[] = {"VXReader",
                                       "By Larkspur",
                                       "",
                                       "ALT-A  Area change",
                                       "ALT-D  Doctor",
                                       "ALT-L  Login",
                                       "ALT-F  Toggle Flags",
                                       "ALT-R  Enter a reply",
                                       "ALT-M  Management mode",
                                       "ALT-E  Enter a message",
                                       "ALT-H  Help",
                                       "ALT-S  Relative area sizes",
                                       "ALT-I  Toggle showing of Seenby/path/etc",
                                       "ALT-W  Forward",
                                       "ESC    Quit",
                                       "",
                                       "Use cursor keys and PGUP/PGDN to scroll through messages",
                                       "",
                                       "Press any key to continue"};
  term_.ClearRows(1, term_.rows() - 1);
  int y = 4;
  for (const char* line : kLines) {
    if (y >= term_.rows()) break;
    term_.Put(10, y++, line, kTextAttr);
  }
  term_.ReadKey();
  term_.screen().Restore(snap);
}

void Reader::MainLoop() {
  for (;;) {
    Draw();
    term_.screen().GotoAbsolute(1, term_.rows());
    term_.AllowResize(true);
    Key k = term_.ReadKey();
    term_.AllowResize(false);
    if (k == kResizeKey) continue;
    const int page = term_.rows() - 8;
    const int max_scroll = std::max(1, static_cast<int>(shown_.size()));
    if (!k.extended()) {
      if (k.ch == 27) return;
      if (std::isdigit(k.ch)) NumberEntry(k.ch);
      continue;
    }
    switch (k.scan) {
      case scan::kRight:
        if (number_ < highest_) {
          ++number_;
          stale_ = true;
        }
        break;
      case scan::kLeft:
        if (number_ > 1) {
          --number_;
          stale_ = true;
        }
        break;
      case scan::kDown:
        scroll_ = std::min(scroll_ + 1, max_scroll);
        break;
      case scan::kUp:
        scroll_ = std::max(scroll_ - 1, 1);
        break;
      case scan::kPgDn:
        scroll_ = std::min(scroll_ + page, max_scroll);
        break;
      case scan::kPgUp:
        scroll_ = std::max(scroll_ - page, 1);
        break;
      case scan::kAltA:
        AreaList();
        break;
      case scan::kAltS:
        RelativeSizes();
        break;
      case scan::kAltM:
        Management();
        break;
      case scan::kAltD:
        Doctor();
        break;
      case scan::kAltF:
        if (!msg_.IsDeleted()) {
          uint16_t attribute = msg_.attribute;
          Flags(&attribute);
          msg_.attribute = attribute;
          const ReaderArea& a = config_.areas[area_];
          base_.SetAreaFormat(Format(a));
          Status s = base_.UpdateMessageHeader(a.tag, Dir(a), number_, msg_);
          stale_ = true;
          if (!s.ok()) {
            StatusLine(Fit("Flags not saved: " + s.ToString(), 80));
            term_.ReadKey();
          }
        }
        break;
      case scan::kAltE:
        Enter(false);
        break;
      case scan::kAltR:
        Enter(true);
        break;
      case scan::kAltW:
        Forward();
        break;
      case scan::kAltK:
        Kill();
        break;
      case scan::kAltL: {
        SaveLastreads();
        config_.settings.login_name.clear();
        term_.ClearRows(1, term_.rows());
        term_.screen().SetWindow(1, 3, 80, term_.rows());
        bool ok = Login();
        term_.screen().SetWindow(1, 1, 80, term_.rows());
        if (!ok) {
          user_ = 0;
          return;
        }
        SelectArea(0);
        break;
      }
      case scan::kAltI:
        show_control_ = !show_control_;
        stale_ = true;
        break;
      case scan::kAltJ:
        base_.vx().SetIndexCache(!base_.vx().index_cache_enabled());
        break;
      case scan::kAltH:
        Help();
        break;
      case scan::kAltX:
      case scan::kAltQ:
        return;
      default:
        break;
    }
  }
}

int RunVxreader(platform::Platform& platform, const std::vector<std::string>& args,
                const ReaderRunOptions& options) {
  ReaderTerm term(platform, LayoutRows(options.rows));
  if (options.terminal_rows) term.SetRowSource(options.terminal_rows);
  platform::ScreenBuffer& s = term.screen();
  term.ClearRows(1, term.rows());
  term.Put(1, 1, "VXReader Initializing", MakeAttr(2));
  term.Put(1, 2, std::string(80, static_cast<char>(205)), MakeAttr(15));
  s.SetWindow(1, 3, 80, term.rows());
  s.GotoAbsolute(1, 3);

  ReaderConfig config;
  std::optional<Reader> reader;
  auto status = [&term](std::string_view text) { StatusLog(term, text); };
  try {
    Status st = LoadReaderConfig(*platform.fs, &config, status);
    if (!st.ok()) {
      term.Show();
      if (st.IsNotFound()) return 0;
      status("Error: " + st.ToString());
      return st.err() != 0 ? st.err() : 1;
    }
    term.SetFunctionKeys(config.settings.function_keys);
    if (!args.empty() && UpperCase(args[0]) == "/R") {
      status("Renumbering lastread files.");
      Status r = RenumberLastreads(*platform.fs, config.settings, status);
      term.Show();
      if (!r.ok()) {
        status("Error: " + r.ToString());
        return r.err() != 0 ? r.err() : 1;
      }
      return 0;
    }
    reader.emplace(platform, term, config, *options.hasher);
    if (!reader->Login()) return 0;
    s.SetWindow(1, 1, 80, term.rows());
    reader->SelectArea(0);
    reader->MainLoop();
    s.SetWindow(1, 1, 80, term.rows());
    term.ClearRows(1, term.rows());
    s.SetWindow(1, 3, 80, term.rows());
    s.GotoAbsolute(1, 3);
    Status saved = reader->SaveLastreads();
    term.Show();
    if (!saved.ok()) {
      status("Error: " + saved.ToString());
      term.Show();
      return saved.err() != 0 ? saved.err() : 1;
    }
  } catch (const ConsoleGone&) {
    // The terminal went away: keep what the sysop read.
    if (reader) reader->SaveLastreads().ok();
  }
  return 0;
}

}  // namespace kite::reader
