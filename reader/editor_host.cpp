// The reader as the editor's host: the new message's header (ALT-E, ALT-R),
// the shared visual editor in the reader's frame, and the save.
#include <algorithm>
#include <cctype>
#include <optional>

#include "msgbase/util/strings.h"
#include "reader/screen_common.h"
#include "reader/vxreader.h"
#include "ui/visual_edit.h"

namespace kite::reader {

using platform::Key;
using platform::MakeAttr;
namespace scan = platform::scan;

namespace {

constexpr const char* kTearLine = "--- VXReader v. 1.00";
constexpr const char* kEditorStatus = "Enter Message      [Alt-H Help] [Alt-S Save] [Alt-A Abort]";
constexpr const char* kHeaderStatus = "[ALT-F Show Flags]  [CTRL-(x) Change Flag]  [ESC Abort]";

// The first character is taken as it stands, then the one after each space in upper case, unless
// it is a digit, a space or one of the listed marks. "john q. (bob) smith" gives "jQS".
std::string Initials(std::string_view from) {
  std::string out;
  if (from.empty()) return out;
  out.push_back(from[0]);
  for (size_t i = 0; i + 1 < from.size(); ++i) {
    if (from[i] != ' ') continue;
    char c = from[i + 1];
    // The cast matters for bytes above 127: isdigit is undefined for a negative value where char
    // is signed.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        std::string_view("(),.:;@[]").find(c) != std::string_view::npos || c == ' ') {
      continue;
    }
    out.push_back(msgbase::UpperChar(c));
  }
  return out;
}

// The editor's frame in the reader: the header rows stay, the window starts at
// row 7, keys to leave are Alt-S and Alt-A.
class ReaderEditorFrame : public ui::EditorFrame {
 public:
  // Holds only a reference, so the terminal must outlive the frame.
  explicit ReaderEditorFrame(ReaderTerm& term) : term_(term) {}

  // On 25 rows text_rows is 17, so the window has 16 rows, 7 to 22, with a scroll step of 13 and
  // centre 8. The floor of 1 keeps the scroll step positive on a very low screen.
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
  // Starts at row 6 because rows 1 to 5 hold the header that HeaderEntry has drawn.
  void ClearScreen() override { term_.ClearRows(6, term_.rows()); }
  // The editor names the row first, the terminal the column first, so the arguments change places
  // here.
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
    // The bar is cleared before its texts go in, and ShowMode comes last because it writes on the
    // same row.
    term_.ClearRow(term_.rows(), kBarAttr);
    term_.Put(1, term_.rows(), kEditorStatus, kBarAttr);
    ShowMode(insert);
  }
  void ShowMode(bool insert) override {
    // The cursor goes back to where it was, so that switching modes in mid-text does not leave it
    // on the status bar.
    int x = term_.screen().cursor_x(), y = term_.screen().cursor_y();
    // Both texts are 8 characters wide, so either one fully covers the other.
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
    // The key only ends the wait and is thrown away; the text under the help is not redrawn here.
    term_.ReadKey();
  }
  // An extended key is told by its scan code, so it is sorted out before the character is looked
  // at. Only save, abort and help are answered here.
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
  // Nothing to undo: Reader::Enter restores the saved screen once the editor returns.
  void Finish() override {}

 private:
  ReaderTerm& term_;
};

}  // namespace

// Drops control lines, quotes the others and breaks long ones in two. The result never exceeds
// kMaxMessageLines, whatever the splitting adds.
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
    // With initials JS, a first line "Hi" becomes "JS>Hi", 5 characters, and is emptied because no
    // prefix has been kept yet. After a kept "JS>Hello there" the same short line stays. An
    // emptied line leaves last_prefix alone.
    if (line.size() < 6 && prefix != last_prefix) {
      line.clear();
    } else {
      last_prefix = prefix;
    }
    // Checked after the prefix is added, since that can push a line over the limit.
    if (line.size() > msgbase::kMaxLineLength) line.resize(msgbase::kMaxLineLength);
    return line;
  };
  // A negative count gives no lines and one that is too large is capped, so the loop cannot index
  // past the message's lines.
  int count = std::clamp<int>(original.line_count, 0, msgbase::kMaxMessageLines);
  for (int i = 0; i < count && out.size() < msgbase::kMaxMessageLines; ++i) {
    std::string src = StripCr(original.lines[i]);
    if (IsControlLine(src)) continue;
    std::string line = quote(src);
    if (line.size() > 75) {
      // Looks for the last space among the first 75 characters. A space at index 70 gives a first
      // piece of 71 characters, space included, and the rest starts with a word; with no space the
      // cut falls at 75.
      size_t space = line.rfind(' ', 74);
      size_t cut = space == std::string::npos ? 75 : space + 1;
      std::string rest = line.substr(cut);
      line.resize(cut);
      out.push_back(line);
      // The loop condition only made sure of room for one line, so the second needs its own check.
      // It goes through quote again because the prefix stayed with the first piece.
      if (out.size() < msgbase::kMaxMessageLines) out.push_back(quote(rest));
      continue;
    }
    out.push_back(line);
  }
  return out;
}

// Asks only for the names and subject that are still empty, so a reply normally passes straight to
// the Private question. On false the user gave up and *m may be half filled; Enter then discards
// it.
bool Reader::HeaderEntry(msgbase::MessageHeader* m, int number, bool reply, bool* quote) {
  const ReaderArea& a = config_.areas[area_];
  const bool net = IsNetmail(a);
  term_.ClearRows(1, term_.rows());
  StatusLine(kHeaderStatus);
  // While the header is typed, ALT-F shows the new message's flags in the box
  // and the CTRL keys of the box change them.
  struct HookReset {
    ReaderTerm& term;
    // Runs on every return below. The hook holds m, which points to a local of Enter, so a hook
    // left in place would later write to a message that is gone.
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
    // Either number being 0 counts as no address yet, so a destination already filled in is not
    // asked for again.
    if (net && (m->dest_net == 0 || m->dest_node == 0)) {
      term_.Put(term_.screen().cursor_x(), 2, ", ", kLabel);
      if (!ReadNetNode(&m->dest_net, &m->dest_node, 12)) return false;
      // Enter alone keeps the netmail on this system (to a user here).
      if (m->dest_net == 0 && m->dest_node == 0) {
        m->dest_net = static_cast<int16_t>(config_.settings.own_net);
        m->dest_node = static_cast<int16_t>(config_.settings.own_node);
      }
    }
  }
  // The row is cleared and drawn again because the name may now differ from what was typed, and
  // netmail shows the address behind it.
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
  // Enter fills this from udf_.name, so the question comes up only when that is empty.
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
  // Esc gives up the message, Y sets the private bit, and any other key returned here, extended
  // ones included, counts as No.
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

// Checks that the area can be read and has room before anything is typed, then runs the header,
// the editor and the save in turn. Each way out after the screen is saved must restore it.
void Reader::Enter(bool reply) {
  // A reply reads names, subject and address from msg_, so there must be a current message.
  if (reply && !HasMessage()) return;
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
    // "Re: " adds four characters, which can take a subject already near the limit past it.
    if (m.subject.size() > msgbase::kMaxSubjectLength) m.subject.resize(msgbase::kMaxSubjectLength);
    m.dest_net = msg_.orig_net;
    m.dest_node = msg_.orig_node;
  }
  bool quote = false;
  Result<int> highest = Highest(a);
  if (!highest.ok()) {
    StatusLine(Fit(Printable(AreaError(a, highest.status())), 80));
    term_.ReadKey();
    term_.screen().Restore(snap);
    return;
  }
  if (*highest >= msgbase::kMaxMessageNumber) {
    // Nothing typed now could be saved.
    StatusLine(Fit("Cannot write: " + AreaFullLine(a), 80));
    term_.ReadKey();
    term_.screen().Restore(snap);
    return;
  }
  // The number is only for display; it is not stored in the message.
  if (!HeaderEntry(&m, *highest + 1, reply, &quote)) {
    term_.screen().Restore(snap);
    return;
  }
  std::vector<std::string> text;
  if (quote) text = QuoteForReply(msg_);
  ReaderEditorFrame frame(term_);
  // insert_mode_ is a member passed by address, so a change the editor makes to it carries over to
  // the next message.
  ui::EditOutcome outcome = ui::VisualEdit(frame, &text, &insert_mode_);
  // Restored before the outcome is looked at, so saving and aborting both bring the reader's
  // screen back.
  term_.screen().Restore(snap);
  if (outcome != ui::EditOutcome::kSaved) return;
  if (!IsNetmail(a)) {
    for (std::string line :
         {std::string(), std::string(kTearLine), std::string(), " * Origin: " + s.origin}) {
      // The closing lines take only the room that is left: with two lines free, the blank line and
      // the tear line go in and the rest is left out.
      if (text.size() >= msgbase::kMaxMessageLines) break;
      text.push_back(line + "\r");
    }
  }
  // Copying and line_count stop at the same limit, so the count never covers a line that was not
  // copied.
  for (size_t i = 0; i < text.size() && i < msgbase::kMaxMessageLines; ++i) m.lines[i] = text[i];
  m.line_count = static_cast<int16_t>(std::min(text.size(), msgbase::kMaxMessageLines));
  // The same control lines as the board's own posts: duplicate checks and
  // reply threading elsewhere go by them.
  const Status stamped = msgbase::PutWrittenHereKludges(MsgidSourceNow(), IsNetmail(a),
                                                        reply ? &msg_ : nullptr, &m);
  // Areas differ in format, so base_ must be told this one's before the write.
  base_.SetAreaFormat(Format(a));
  auto written = base_.WriteNewMessage(a.tag, Dir(a), m);
  // Set whether or not the write worked.
  stale_ = true;
  // A missing MSGID does not stop the save, so stamped is reported only once the write has
  // succeeded; a failed write takes precedence.
  if (!written.ok()) {
    StatusLine(Fit(written.status().IsFull() ? "Message not saved: " + AreaFullLine(a)
                                             : "Message not saved: " + written.status().ToString(),
                   80));
    term_.ReadKey();
  } else if (!stamped.ok()) {
    StatusLine(Fit("Message saved without MSGID: " + stamped.ToString(), 80));
    term_.ReadKey();
  }
}

// Built afresh on each call, so that it carries the time of the message being written.
msgbase::MsgidSource Reader::MsgidSourceNow() const {
  const ReaderSettings& s = config_.settings;
  return {*platform_.fs,
          platform_.clock->Now(),
          {.net = s.own_net, .node = s.own_node, .zone = s.own_zone, .point = s.own_point}};
}

}  // namespace kite::reader
