// The board's frame around the visual editor: draws to the caller through the
// session output (ANSI) with the console mirroring it, reads the caller's and
// the sysop's keys, and shows the "Date/To/From/Subj" header, the help box at
// column 61 and the dashed separator of row 6.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/io/session_io.h"
#include "msgbase/text/message_header.h"
#include "platform/clock.h"
#include "platform/input_waiter.h"
#include "platform/terminal_keys.h"
#include "ui/visual_edit.h"

namespace kite::host {

// The shared editor's names, as the board's message code uses them.
using ui::CommandForKey;
using ui::EditCommand;
using ui::EditOutcome;
using ui::EditorFrame;
using ui::EditorGeometry;
using ui::FrameAction;
using ui::kEditorLineWidth;
using ui::kEditorMaxLines;
using ui::VisualEditor;

class Session;

// The board's frame pieces, for the EditorFrame that sends to a caller: the
// geometry (rows 7..21, steps of 12, 72 columns shown from screen column 5),
// the four 17-character rows of the box drawn at column 61 (CP437 frame
// characters), and the separator of row 6.
EditorGeometry HostEditorGeometry();
std::array<std::string, 4> HostEditorBox(bool insert_mode);
std::string HostEditorSeparator();

// What the header rows show.
struct EditorHeaderInfo {
  std::string date;
  std::string to;
  std::string from;
  std::string subject;
  std::string area_name;
  int number = 0;    // the message's number (the next free one for new messages)
  int reply_to = 0;  // "Refer#: " shown when not 0
};

EditorHeaderInfo HeaderInfoFor(const msgbase::MessageHeader& message, int number,
                               std::string_view area_name);

class HostEditorFrame : public EditorFrame {
 public:
  // `show_help` shows the help screen (the conference's help file + "V"); a
  // key is awaited afterwards. May be empty.
  // `line_limit` (at most 100): keys that could make the message longer than
  // that many lines are refused with a bell (echo areas keep room for the tear
  // and origin lines). `clock` and `waiter` (may be null: no waiting) let the
  // rest of a caller's cursor-key sequence arrive within the ESC wait.
  HostEditorFrame(SessionIo& io, EditorHeaderInfo header, int line_limit,
                  std::function<void()> show_help, platform::Clock* clock = nullptr,
                  platform::InputWaiter* waiter = nullptr);

  // The editor being framed, so that the line limit can be judged per key.
  void Attach(const VisualEditor* editor) { editor_ = editor; }

  EditorGeometry Geometry() const override { return HostEditorGeometry(); }
  void ClearScreen() override;
  void PutText(int row, int col, std::string_view text, uint8_t colour) override;
  void ClearToEol(int row, int col) override;
  void MoveCursor(int row, int col) override;
  // The caller's bytes go through the key decoder: cursor and editing keys
  // (ESC [ A, ESC O A, ESC [ 2 ~, ESC [ 1 ; 5 C ...) come out as the PC's
  // extended keys, Alt-letters as well (no command: ignored), sequences we
  // have no key for are dropped whole; a lone ESC is the Escape key.
  platform::Key ReadKey() override;
  void Bell() override;
  void DrawChrome(bool insert_mode) override;
  void ShowMode(bool insert_mode) override;
  void ShowHelp() override;
  FrameAction Classify(const platform::Key& key) override;
  void Finish() override;
  // Shows `text` on the row below the text window (row 23) in light red and
  // puts the cursor back where it was.
  void ShowNotice(std::string_view text);

 private:
  bool WouldPassLimit(const platform::Key& key) const;
  // The caller's next byte if it comes before `deadline` (monotonic ms).
  std::optional<uint8_t> NextBefore(int64_t deadline);
  void Goto(int row, int col);

  SessionIo& io_;
  platform::Clock* clock_;
  platform::InputWaiter* waiter_;
  // What the caller's screen shows, so that a step right can resend a
  // character instead of a positioning sequence.
  std::array<std::string, 25> shadow_;
  std::array<std::string, 25> shadow_colour_;
  EditorHeaderInfo header_;
  int line_limit_;
  std::function<void()> show_help_;
  const VisualEditor* editor_ = nullptr;
  int row_ = -1, col_ = -1;  // where the caller's cursor is; -1 unknown
  platform::TerminalKeyDecoder keys_;
};

// Runs the visual editor on `message` with a HostEditorFrame: the text lines
// are edited in place and line_count is set to the lines in use (0 when the
// text is empty; trailing empty lines past `line_limit` are dropped).
// `insert_mode` carries the insert setting between uses. When the caller's
// time runs short the notice row warns at 2 and 1 minutes left; when the call
// ends inside the editor (SessionEnded) the message gets what was typed
// before the exception goes on.
EditOutcome VisualEdit(SessionIo& io, msgbase::MessageHeader& message, int number,
                       std::string_view area_name, int line_limit, bool* insert_mode,
                       std::function<void()> show_help, platform::Clock* clock = nullptr,
                       platform::InputWaiter* waiter = nullptr);

// The same for the session's caller in the current area: the limit from
// EntryLineLimit, the host-wide insert setting (starts on), help from the
// current conference's help file followed by "V". Control characters other
// than tab are taken out of the text lines first; control lines (kludges,
// SEEN-BY) are held out of the window and come back unchanged.
EditOutcome VisualEdit(Session& session, msgbase::MessageHeader& message, int number,
                       std::string_view area_name);
// The same with the line limit given (a message for another area than the
// current one, or a storage that holds fewer lines).
EditOutcome VisualEdit(Session& session, msgbase::MessageHeader& message, int number,
                       std::string_view area_name, int line_limit);

}  // namespace kite::host
