#include "host/messages/host_editor_frame.h"

#include "host/core/menu.h"
#include "host/messages/messages.h"

namespace kite::host {

EditorGeometry HostEditorFrame::Geometry() const {
  EditorGeometry g = HostEditorGeometry();
  g.text_colour = static_cast<uint8_t>(s_.io().default_color());
  return g;
}

void HostEditorFrame::ClearScreen() { s_.io().ClearScreen(); }

void HostEditorFrame::PutText(int row, int col, std::string_view text, uint8_t colour) {
  s_.io().GotoXY(col, row);
  s_.io().SetColor(colour);
  s_.io().SendText(Harmless(text));
}

void HostEditorFrame::ClearToEol(int row, int col) {
  s_.io().GotoXY(col, row);
  s_.io().SendRemote("\x1b[K");
}

void HostEditorFrame::MoveCursor(int row, int col) { s_.io().GotoXY(col, row); }

platform::Key HostEditorFrame::ReadKey() {
  const uint8_t ch = s_.io().WaitKey();
  return platform::Key{ch, 0};
}

std::optional<platform::Key> HostEditorFrame::PollKey() {
  if (!s_.io().KeyAvailable()) return std::nullopt;
  return platform::Key{s_.io().WaitKey(), 0};
}

void HostEditorFrame::Bell() { s_.io().SendText("\a"); }

void HostEditorFrame::DrawChrome(bool insert_mode) {
  SessionIo& io = s_.io();
  const std::array<std::string, 4> box = HostEditorBox(insert_mode);
  for (int i = 0; i < 4; ++i) PutText(i + 1, 61, box[i], 7);
  PutText(6, 1, HostEditorSeparator(), 7);
  PutText(1, 1, "Date: ", 7);
  PutText(1, 7, m_.date, 5);
  PutText(1, 30, area_name_, 7);
  PutText(1, 45, " Number: " + std::to_string(number_), 7);
  PutText(2, 1, "  To: ", 7);
  PutText(2, 7, m_.to, 14);
  if (m_.reply_to != 0) PutText(2, 30, "Refer#: " + std::to_string(m_.reply_to), 7);
  PutText(3, 1, "From: ", 7);
  PutText(3, 7, m_.from, 10);
  PutText(4, 1, "Subj: ", 7);
  PutText(4, 7, m_.subject, 3);
  io.SetColor(7);
}

void HostEditorFrame::ShowMode(bool insert_mode) {
  PutText(2, 61, HostEditorBox(insert_mode)[1], 7);
}

void HostEditorFrame::ShowHelp() {
  s_.io().ClearScreen();
  const std::string stem = s_.conference.help_file;
  ShowTextFile(s_, (stem.empty() || stem == "None" ? std::string("HELP") : stem) + "V");
  s_.io().WaitKey();
}

FrameAction HostEditorFrame::Classify(const platform::Key& key) {
  if (key.ch == 26) return FrameAction::kHelp;  // ^Z
  if (key.ch == 27 || key.ch == 21) return FrameAction::kLeave;
  return FrameAction::kNone;
}

void HostEditorFrame::Finish() {
  s_.io().GotoXY(1, 23);
  s_.io().RestoreDefaultColor();
}

void VisualEditMessage(Session& s, msgbase::MessageHeader* m, int number,
                       std::string_view area_name) {
  HostEditorFrame frame(s, *m, number, std::string(area_name));
  std::vector<std::string> lines(m->lines.begin(), m->lines.begin() + m->line_count);
  for (std::string& line : lines) {
    const bool hard_end = line.ends_with('\r');
    line = WithoutControls(line);
    if (hard_end) line += '\r';
  }
  VisualEdit(frame, &lines, &Messages(s).insert_mode);
  const size_t n = std::min(lines.size(), msgbase::kMaxMessageLines);
  for (size_t i = 0; i < msgbase::kMaxMessageLines; ++i) m->lines[i] = i < n ? lines[i] : "";
  m->line_count = static_cast<int16_t>(n);
  // An empty editor still reports its one (empty) line.
  if (m->line_count == 1 && m->lines[0].empty()) m->line_count = 0;
}

}  // namespace kite::host
