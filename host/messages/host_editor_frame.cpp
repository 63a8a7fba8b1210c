/*
 * Runs a full-screen message editor for a remote caller. VisualEdit copies the message's lines
 * into a VisualEditor, runs it on a HostEditorFrame, and writes the text back even when the call
 * ends midway. The frame turns the caller's bytes into keys and the editor's drawing into ANSI
 * output. To keep cursor moves short it remembers the cursor position and the characters and
 * colours on the screen, so output that bypasses its drawing methods must mark the position
 * unknown. Attach has to follow the editor's construction, since the line limit is judged from the
 * editor's state.
 */
#include "host/messages/host_editor_frame.h"

#include <algorithm>
#include <utility>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/messages/line_editor.h"
#include "host/messages/messages.h"

namespace kite::host {
namespace {

constexpr uint8_t kEsc = 27;
constexpr int kBoxColumn = 61;
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr uint8_t kNormalColour = 7;
// Below the text window: where notices (time running out) are shown.
constexpr int kNoticeRow = 23;

// Pads so that what follows starts at `column` (counted from the padded text's start).
void PadTo(std::string* row, int column) {
  if (static_cast<int>(row->size()) < column - 1) row->resize(column - 1, ' ');
}

// The message as the editor leaves it: its text with the control lines it
// held apart put back.
std::vector<std::string> EditorText(const VisualEditor& editor, int line_limit) {
  std::vector<std::string> text = editor.EditedLines();
  // Held control lines use up part of the limit: with a limit of 97 and two held lines, 95 are
  // left for the text. Lines with text in them are kept even past that.
  const int room = line_limit - static_cast<int>(editor.held().size());
  // The separating lines after a final quote are empty: past the limit they go.
  while (static_cast<int>(text.size()) > room && !text.empty() && text.back().empty()) {
    text.pop_back();
  }
  // The editor always has a line to stand on; an untouched one is no text.
  if (text.size() == 1 && text[0].empty()) text.clear();
  return msgbase::WithControlLines(editor.held(), text);
}

}  // namespace

EditorGeometry HostEditorGeometry() { return EditorGeometry(); }

// Each row is 17 characters, so the box covers columns 61 to 77. Both mode labels have the same
// width, which lets ShowMode redraw row 2 alone without leaving part of the other label behind.
std::array<std::string, 4> HostEditorBox(bool insert_mode) {
  const char h = static_cast<char>(196), v = static_cast<char>(179);
  std::string top = {static_cast<char>(218), h};
  top += "Visual Editor";
  top += {h, static_cast<char>(191)};
  std::string bottom = {static_cast<char>(192), h};
  bottom += "(Escape)=Exit";
  bottom += {h, static_cast<char>(217)};
  return {top, v + std::string(insert_mode ? "  Insert Mode  " : " Overtype Mode ") + v,
          v + std::string(" (Ctrl-Z)=Help ") + v, bottom};
}

std::string HostEditorSeparator() { return "    " + std::string(kEditorLineWidth, '-'); }

EditorHeaderInfo HeaderInfoFor(const msgbase::MessageHeader& message, int number,
                               std::string_view area_name) {
  EditorHeaderInfo info;
  info.date = message.date;
  info.to = message.to;
  info.from = message.from;
  info.subject = message.subject;
  info.area_name = std::string(area_name);
  info.number = number;
  info.reply_to = message.reply_to;
  return info;
}

HostEditorFrame::HostEditorFrame(SessionIo& io, EditorHeaderInfo header, int line_limit,
                                 std::function<void()> show_help, platform::Clock* clock,
                                 platform::InputWaiter* waiter)
    : io_(io),
      clock_(clock),
      waiter_(waiter),
      header_(std::move(header)),
      line_limit_(std::clamp(line_limit, 1, kEditorMaxLines)),
      show_help_(std::move(show_help)),
      keys_(platform::KeyDecoderOptions{.utf8 = false,
                                        .alt_keys = true,
                                        .del_is_backspace = false,
                                        .escape_wait_ms = io.settings().escape_wait_ms}) {
  for (auto& row : shadow_) row.assign(kScreenColumns, ' ');
  for (auto& row : shadow_colour_) row.assign(kScreenColumns, static_cast<char>(kNormalColour));
}

void HostEditorFrame::ClearScreen() {
  io_.ClearScreen();
  for (auto& row : shadow_) row.assign(kScreenColumns, ' ');
  for (auto& row : shadow_colour_) row.assign(kScreenColumns, static_cast<char>(io_.color()));
  // Terminals differ on where a clear leaves the cursor.
  row_ = col_ = -1;
}

void HostEditorFrame::Goto(int row, int col) {
  io_.GotoXY(col, row);
  row_ = row;
  col_ = col;
}

// Sends nothing when already there, one byte for a step right, three for a step left, else a full
// position. An unknown position of -1 matches no cell on the screen, so it ends in Goto.
void HostEditorFrame::MoveCursor(int row, int col) {
  if (row == row_ && col == col_) return;
  const bool on_screen = row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenColumns;
  // Resending is possible only while the current colour is the one the character was drawn in, or
  // the step would recolour it. Moving from column 5 to 6 sends the character of column 5.
  if (on_screen && row == row_ && col == col_ + 1 &&
      shadow_colour_[row - 1][col_ - 1] == static_cast<char>(io_.color())) {
    // One step right: the character under the cursor again is one byte.
    io_.SendText(std::string(1, shadow_[row - 1][col_ - 1]));
    col_ = col;
    return;
  }
  if (on_screen && row == row_ && col == col_ - 1) {
    // This goes to the caller alone, so the console's cursor is moved separately.
    io_.SendRemote("\033[D");
    io_.screen().Goto(col, row);
    col_ = col;
    return;
  }
  Goto(row, col);
}

void HostEditorFrame::PutText(int row, int col, std::string_view text, uint8_t colour) {
  MoveCursor(row, col);
  if (io_.color() != colour) io_.SetColor(colour);
  io_.SendText(text);
  if (row >= 1 && row <= kScreenRows) {
    for (size_t i = 0; i < text.size(); ++i) {
      const int c = col + static_cast<int>(i);
      if (c < 1 || c > kScreenColumns) continue;
      shadow_[row - 1][c - 1] = text[i];
      shadow_colour_[row - 1][c - 1] = static_cast<char>(colour);
    }
  }
  // Four characters from column 77 give 81, which counts as unknown; from column 76 they give 80,
  // still a usable position.
  col_ = col + static_cast<int>(text.size());
  // Past the last column terminals disagree about the cursor.
  if (col_ > kScreenColumns) row_ = col_ = -1;
}

void HostEditorFrame::ClearToEol(int row, int col) {
  MoveCursor(row, col);
  io_.SendRemote("\033[K");
  io_.screen().ClearToEol();
  if (row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenColumns) {
    std::fill(shadow_[row - 1].begin() + (col - 1), shadow_[row - 1].end(), ' ');
    std::fill(shadow_colour_[row - 1].begin() + (col - 1), shadow_colour_[row - 1].end(),
              static_cast<char>(io_.color()));
  }
}

std::optional<uint8_t> HostEditorFrame::NextBefore(int64_t deadline) {
  if (io_.KeyAvailable()) return io_.WaitKey();
  platform::SerialLine* line = io_.line();
  if (clock_ == nullptr || waiter_ == nullptr || line == nullptr) return std::nullopt;
  for (;;) {
    // The result of the wait is not used: input, time and carrier are simply checked again on each
    // round. A byte that has arrived wins over an expired deadline or a lost carrier.
    if (io_.KeyAvailable()) return io_.WaitKey();
    if (clock_->MonotonicMs() >= deadline || !io_.CarrierPresent()) return std::nullopt;
    waiter_->WaitAny(platform::WaitSet{line, nullptr}, deadline);
  }
}

// Gathers bytes until the decoder has a key. For ESC [ A, the ESC comes from the blocking read,
// the other two bytes come through NextBefore, and the next round returns one key. Other bytes
// outside a sequence skip the decoder, so plain typing does not wait for the ESC timeout.
platform::Key HostEditorFrame::ReadKey() {
  for (;;) {
    const int64_t now = clock_ != nullptr ? clock_->MonotonicMs() : 0;
    if (std::optional<platform::Key> key = keys_.Next(now)) return *key;
    const std::optional<int64_t> deadline = keys_.PartialDeadline();
    if (!deadline) {
      const uint8_t ch = io_.WaitKey();
      if (ch != kEsc) return platform::Key{ch, 0};  // outside a sequence: the key as typed
      keys_.Feed(std::string(1, static_cast<char>(ch)));
      continue;
    }
    if (std::optional<uint8_t> next = NextBefore(*deadline)) {
      keys_.Feed(std::string(1, static_cast<char>(*next)));
      continue;
    }
    // Nothing more came: a lone ESC is the Escape key, a cut-off sequence is dropped.
    if (std::optional<platform::Key> key = keys_.Next(true)) return *key;
  }
}

void HostEditorFrame::Bell() { io_.SendText("\a"); }

void HostEditorFrame::DrawChrome(bool insert_mode) {
  const std::array<std::string, 4> box = HostEditorBox(insert_mode);
  for (int i = 0; i < 4; ++i) PutText(i + 1, kBoxColumn, box[i], kNormalColour);
  PutText(6, 1, HostEditorSeparator(), kNormalColour);

  constexpr int kValueColumn = 7;  // after the six-character labels
  std::string rest = header_.date;
  // Screen columns are turned into offsets from column 7: 30 - 7 + 1 = 24 pads to 23 characters,
  // so the area name starts at 7 + 23 = 30. Text that is already longer is not cut and pushes the
  // rest right.
  PadTo(&rest, 30 - kValueColumn + 1);
  rest += header_.area_name;
  PadTo(&rest, 45 - kValueColumn + 1);
  rest += " Number: " + std::to_string(header_.number);
  PutText(1, 1, "Date: ", kNormalColour);
  PutText(1, kValueColumn, rest, 5);

  rest = header_.to;
  if (header_.reply_to != 0) {
    PadTo(&rest, 30 - kValueColumn + 1);
    rest += "Refer#: " + std::to_string(header_.reply_to);
  }
  PutText(2, 1, "  To: ", kNormalColour);
  PutText(2, kValueColumn, rest, 14);
  PutText(3, 1, "From: ", kNormalColour);
  PutText(3, kValueColumn, header_.from, 10);
  PutText(4, 1, "Subj: ", kNormalColour);
  PutText(4, kValueColumn, header_.subject, 3);
  if (io_.color() != kNormalColour) io_.SetColor(kNormalColour);
}

void HostEditorFrame::ShowMode(bool insert_mode) {
  PutText(2, kBoxColumn, HostEditorBox(insert_mode)[1], kNormalColour);
}

// The help text bypasses PutText, so the shadow still holds the blanks from ClearScreen and the
// cursor position is given up at the end. The screen has to be cleared and redrawn before the
// shadow matches it again.
void HostEditorFrame::ShowHelp() {
  ClearScreen();
  // Not every terminal homes the cursor on a clear.
  Goto(1, 1);
  io_.SetColor(kNormalColour);
  if (show_help_) show_help_();
  io_.WaitKey();
  row_ = col_ = -1;
}

// Judges a key before the editor acts on it. Until Attach has been called, nothing is refused.
bool HostEditorFrame::WouldPassLimit(const platform::Key& key) const {
  if (editor_ == nullptr) return false;
  // The control lines held out of the window count towards the limit.
  const int line_limit = line_limit_ - static_cast<int>(editor_->held().size());
  if (line_limit >= kEditorMaxLines) return false;
  const int line = editor_->line();
  const bool full = editor_->bottom() >= line_limit;
  switch (CommandForKey(key)) {
    case EditCommand::kType:
    case EditCommand::kTab: {
      if (line > line_limit) return true;
      // Typing at the right edge wraps, and a wrap may need a new line.
      const int length = static_cast<int>(editor_->Text(line).size());
      const int reach = key.ch == 9 ? kEditorLineWidth - 7 : kEditorLineWidth;
      // In insert mode a new character pushes the tail along, so the line's length counts as well
      // as the cursor column; in overtype only the column does. A tab counts as wrapping from 72 -
      // 7 = 65, other characters from 72.
      const bool wraps = (editor_->insert_mode() && length >= reach) || editor_->column() > reach;
      return full && wraps;
    }
    // Enter is refused in insert mode only, while a split is refused in both modes.
    case EditCommand::kEnter:
      return full && editor_->insert_mode();
    case EditCommand::kSplit:
      return full;
    default:
      return false;
  }
}

FrameAction HostEditorFrame::Classify(const platform::Key& key) {
  if (WouldPassLimit(key)) {
    Bell();
    return FrameAction::kIgnore;
  }
  return FrameAction::kNone;
}

void HostEditorFrame::ShowNotice(std::string_view text) {
  // Position and colour are saved first because PutText and ClearToEol change them. If the
  // position was unknown there is nothing to go back to, and the cursor stays on the notice row.
  const int row = row_, col = col_;
  const int colour = io_.color();
  PutText(kNoticeRow, 1 + HostEditorGeometry().column_offset, text, 12);
  ClearToEol(kNoticeRow, col_);
  // Back to where the caller was typing.
  if (row > 0 && col > 0) Goto(row, col);
  if (io_.color() != colour) io_.SetColor(colour);
}

void HostEditorFrame::Finish() {
  Goto(23, 1);
  io_.RestoreDefaultColor();
}

EditOutcome VisualEdit(SessionIo& io, msgbase::MessageHeader& message, int number,
                       std::string_view area_name, int line_limit, bool* insert_mode,
                       std::function<void()> show_help, platform::Clock* clock,
                       platform::InputWaiter* waiter) {
  line_limit = std::clamp(line_limit, 1, kEditorMaxLines);
  // Clamped before it serves as an offset into the lines: a count of -1 gives an empty text, and
  // one above kEditorMaxLines is cut to it.
  const int count = std::clamp<int>(message.line_count, 0, kEditorMaxLines);
  std::vector<std::string> lines(message.lines.begin(), message.lines.begin() + count);
  HostEditorFrame frame(io, HeaderInfoFor(message, number, area_name), line_limit,
                        std::move(show_help), clock, waiter);
  // The editor needs a finished frame and the frame needs the editor to judge keys, so the frame
  // gets its pointer afterwards.
  VisualEditor editor(frame, lines, *insert_mode);
  frame.Attach(&editor);
  const auto keep_text = [&] {
    *insert_mode = editor.insert_mode();
    lines = EditorText(editor, line_limit);
    for (size_t i = 0; i < message.lines.size(); ++i) {
      message.lines[i] = i < lines.size() ? std::move(lines[i]) : std::string();
    }
    message.line_count = static_cast<int16_t>(lines.size());
  };
  // Declared after the frame, so it is destroyed before the frame its callback refers to.
  ScopedTimeWarning warning(io, [&frame](int left) { frame.ShowNotice(TimeLeftWarning(left)); });
  EditOutcome outcome;
  try {
    outcome = editor.Run();
  } catch (const SessionEnded&) {
    // The call ends (time up, line lost ...): what was typed is the message's
    // text, for whoever saves it on the way out.
    keep_text();
    throw;
  }
  keep_text();
  return outcome;
}

EditOutcome VisualEdit(Session& session, msgbase::MessageHeader& message, int number,
                       std::string_view area_name) {
  return VisualEdit(session, message, number, area_name, EntryLineLimit(session.area));
}

EditOutcome VisualEdit(Session& session, msgbase::MessageHeader& message, int number,
                       std::string_view area_name, int line_limit) {
  const int count = std::clamp<int>(message.line_count, 0, kEditorMaxLines);
  for (int i = 0; i < count; ++i) {
    std::string& line = message.lines[i];
    // Control lines stay as they are: the editor holds them out of the window.
    if (msgbase::IsControlLine(line)) continue;
    // The closing CR marks a hard line end but is itself a control character, so it is noted
    // before the cleaning and put back afterwards.
    const bool hard_end = line.ends_with('\r');
    line = WithoutControls(line);
    if (hard_end) line += '\r';
  }
  // Built here and copied into the callback, so the help name stays fixed while the editor runs.
  const std::string help = session.conference.help_file + "V";
  return VisualEdit(
      session.io(), message, number, area_name, line_limit, &Messages(session).insert_mode,
      [&session, help] { ShowTextFile(session, help); }, session.platform().clock,
      session.platform().waiter);
}

void VisualEditMessage(Session& s, msgbase::MessageHeader* m, int number,
                       std::string_view area_name) {
  VisualEdit(s, *m, number, area_name);
}

}  // namespace kite::host
