// vxreader: the sysop's full-screen message reader.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/fido/msgid.h"
#include "msgbase/message_base.h"
#include "platform/clock.h"
#include "platform/password_hash.h"
#include "platform/platform.h"
#include "reader/reader_config.h"
#include "reader/reader_term.h"
#include "reader/user_files.h"
#include "ui/visual_edit.h"

namespace kite::reader {

struct ReaderRunOptions {
  platform::PasswordHasher* hasher = nullptr;  // required, unless open_hasher is set
  // Gives the hasher once the settings and area list are loaded, so that
  // nothing is made in a folder that turns out not to be a board.
  std::function<Result<platform::PasswordHasher*>()> open_hasher;
  int rows = 25;                               // terminal rows; the layout uses 25, 43 or 50
  std::function<int()> terminal_rows;          // the terminal's rows now; unset: fixed
  // A start-up error line, printed where it stays once the reader's screen is
  // gone (the program then exits non-zero). Unset: shown on the screen only.
  std::function<void(std::string_view)> print_error;
};

// The whole program: start-up, login, the screens, lastreads at exit; or /R. Returns the exit code.
int RunVxreader(platform::Platform& platform, const std::vector<std::string>& args,
                const ReaderRunOptions& options);

// The lines of a stored text, however many: CR ends a line, LF and the soft CR
// (0x8D) are dropped, a line reaching 79 characters wraps (at its last space when
// that lies past column 60). No CR in the lines.
std::vector<std::string> TextLines(std::string_view raw);

// The shown lines of a message: control lines filtered out unless
// `show_control` (and trailing blank lines then dropped), every line padded to 79.
std::vector<std::string> ShownLines(std::vector<std::string> lines, bool show_control);

// True when the line carries a control-line marker at its first or second character.
bool IsControlLine(std::string_view line);

// The quoted text of a reply to `original`.
std::vector<std::string> QuoteForReply(const msgbase::MessageHeader& original);

// The names of the set attribute bits, lowest first, each followed by a blank.
std::string FlagNames(uint16_t attribute);

// "DD Mon YY  HH:MM:SS".
std::string FidoDate(const platform::DateTime& t);

// The relative-size lines, largest first (see the screen).
struct SizeLine {
  size_t area;  // index into the area list
  std::string text;
};
std::vector<SizeLine> RelativeSizeLines(const std::vector<ReaderArea>& areas,
                                        const std::vector<int>& highest);

// A management-list line for message n.
std::string ManagementLine(int n, const msgbase::MessageHeader& h);

// The reader after start-up: state and screens. The screens live one file each:
// message_view.cpp (the message screen), area_list.cpp, message_list.cpp,
// editor_host.cpp (entry and the editor), forward_kill.cpp, header_doctor.cpp,
// login.cpp; they share list_picker.h and screen_common.h.
class Reader {
 public:
  Reader(platform::Platform& platform, ReaderTerm& term, ReaderConfig& config,
         platform::PasswordHasher& hasher);

  // Login as in start-up. False when the program is to end (an empty password).
  bool Login();
  // The main loop until a quit key.
  void MainLoop();
  // Lastreads of the logged-in user to their store.
  Status SaveLastreads();

  void SelectArea(size_t index);
  int current_number() const { return number_; }
  size_t current_area() const { return area_; }

 private:
  friend class ReaderEditorFrame;

  msgbase::AreaFormat Format(const ReaderArea& a) const;
  std::string Dir(const ReaderArea& a) const;
  // The area's highest message number; a Status when its files cannot be read.
  Result<int> Highest(const ReaderArea& a);
  // "Cannot read area TAG: <status>".
  std::string AreaError(const ReaderArea& a, const Status& s) const;
  // "area TAG is full (32767 messages); ..." with what the sysop can do.
  std::string AreaFullLine(const ReaderArea& a) const;
  // This system, now, as the source of the MSGID lines of what is written
  // here (the serial file is the board's, shared with every node).
  msgbase::MsgidSource MsgidSourceNow() const;
  // A message is shown: read, and not deleted.
  bool HasMessage() const { return error_.empty() && !msg_.IsDeleted(); }
  void Status_(std::string_view text);
  void StatusLine(std::string_view text);
  void Draw();
  void DrawHeader();
  void DrawStatusBar();
  void DrawText();
  void Reload();

  int PickArea(int start);
  void NumberEntry(uint8_t first);
  void AreaList();
  void RelativeSizes();
  void Management();
  void Doctor();
  void Flags(uint16_t* attribute);
  void DrawFlagBox(uint16_t attribute);
  void Enter(bool reply);
  bool HeaderEntry(msgbase::MessageHeader* m, int number, bool reply, bool* quote);
  void Forward();
  void Kill();
  void Help();
  bool YesNo(std::string_view prompt);
  bool ReadNetNode(int16_t* net, int16_t* node, size_t max);

  platform::Platform& platform_;
  ReaderTerm& term_;
  ReaderConfig& config_;
  platform::PasswordHasher& hasher_;
  msgbase::MessageBase base_;
  LastreadContext lastreads_;
  int user_ = 0;  // UDF number; 0 before login
  UdfFile udf_;
  size_t area_ = 0;
  int highest_ = 0;
  int number_ = 0;
  int scroll_ = 1;
  bool show_control_ = false;
  bool insert_mode_ = true;
  bool stale_ = true;
  msgbase::MessageHeader msg_;
  std::vector<std::string> shown_;
  // Why the area or the message cannot be shown (an I/O failure); empty when it can.
  std::string error_;
};

}  // namespace kite::reader
