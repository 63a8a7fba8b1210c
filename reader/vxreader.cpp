/*
 * Runs the interactive message reader, from the first screen to the exit code. RunVxreader loads
 * the configuration, then either renumbers the list files for /R and ends, or logs a user in,
 * selects the first area and hands control to MainLoop. That loop draws, waits for one key and
 * dispatches it; commands mostly change the shared position (number_, highest_, scroll_) and set
 * stale_ when the message shown no longer fits. Lastreads are saved for the user in user_ after
 * the loop, before another login, and when the terminal is lost.
 */
#include "reader/vxreader.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "msgbase/util/dates.h"
#include "msgbase/util/fatal.h"
#include "msgbase/util/strings.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "reader/screen_common.h"

namespace kite::reader {

using platform::Key;
using platform::MakeAttr;
namespace scan = platform::scan;

std::string FidoDate(const platform::DateTime& t) { return msgbase::FidoDateText(t); }

// lastreads_ keeps pointers into config_ and to the platform's file system, and its callbacks
// capture this. The config must therefore outlive the Reader, and the Reader must stay at one
// address.
Reader::Reader(platform::Platform& platform, ReaderTerm& term, ReaderConfig& config,
               platform::PasswordHasher& hasher)
    : platform_(platform), term_(term), config_(config), hasher_(hasher), base_(*platform.fs) {
  base_.SetMessageBasePath(config_.settings.message_path);
  lastreads_.fs = platform.fs;
  lastreads_.settings = &config_.settings;
  lastreads_.areas = &config_.areas;
  lastreads_.status = [this](std::string_view s) { Status_(s); };
  // The lambda holds its own copy of the counter, and mutable lets it count on from call to call.
  // Cells are 16 wide, so five fill an 80-column row; a line break comes before marks 0, 5, 10 and
  // so on.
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

// Anything that is not kVx is handled as a Fido area.
msgbase::AreaFormat Reader::Format(const ReaderArea& a) const {
  return a.kind == msgbase::AreaKind::kVx ? msgbase::AreaFormat::kVx : msgbase::AreaFormat::kFido;
}

// Drops trailing separators, so "MSG\" becomes "MSG". The size check keeps a path that is only "\"
// from becoming empty.
std::string Reader::Dir(const ReaderArea& a) const {
  std::string d = a.path;
  while (d.size() > 1 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  return d;
}

// base_ serves areas of both formats and works in the one set last, so the format has to be set
// before the lookup. A failure is passed on as a status and never turned into 0.
Result<int> Reader::Highest(const ReaderArea& a) {
  base_.SetAreaFormat(Format(a));
  Result<int32_t> h = base_.HighestMessage(a.tag, Dir(a));
  if (!h.ok()) return h.status();
  return *h;
}

std::string Reader::AreaFullLine(const ReaderArea& a) const {
  std::string line = "area " + Printable(a.tag) + " is full (" +
                     std::to_string(msgbase::kMaxMessageNumber) + " messages)";
  // Packing is suggested for VX areas only; the line for a Fido area ends after the count.
  if (a.kind == msgbase::AreaKind::kVx) line += "; run VXUTIL PACK " + Printable(a.tag);
  return line + ".";
}

std::string Reader::AreaError(const ReaderArea& a, const Status& s) const {
  return "Cannot read area " + a.tag + ": " + s.ToString();
}

void Reader::Status_(std::string_view text) { StatusLog(term_, text); }

// Clears the whole bottom row first, otherwise the tail of a longer earlier text would remain
// behind a shorter one.
void Reader::StatusLine(std::string_view text) {
  term_.ClearRow(term_.rows(), kBarAttr);
  term_.Put(1, term_.rows(), text, kBarAttr);
}

// Only y or Y counts as yes. Extended keys carry no character and are refused before toupper looks
// at one, so Esc, Enter and cursor keys all mean no.
bool Reader::YesNo(std::string_view prompt) {
  StatusLine(prompt);
  Key k = term_.ReadKey();
  return !k.extended() && std::toupper(k.ch) == 'Y';
}

// Returns false only when Input gives no text at all. A blank entry is a success that leaves *net
// and *node untouched, so the caller's earlier values act as the default.
bool Reader::ReadNetNode(int16_t* net, int16_t* node, size_t max) {
  auto text = term_.Input(max, kValue);
  if (!text) return false;
  if (!TrimBlanks(*text).empty()) {
    msgbase::FtnAddress l = msgbase::ParseNetNode(TrimBlanks(*text));
    *net = static_cast<int16_t>(l.net);
    *node = static_cast<int16_t>(l.node);
  }
  return true;
}

Status Reader::SaveLastreads() {
  // With no user there is no numbered file to write; reporting success lets the exit paths call
  // this without checking for a login.
  if (user_ == 0) return Status::OK();
  return SaveUserLastreads(lastreads_, user_);
}

// The screen is saved before the text goes up and restored after one key, so MainLoop needs no
// stale_ here. The bottom row is not cleared.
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
    // Text starts at row 4 and must stay above the bottom row. The 19 lines end at row 22 on a
    // 25-row screen; on a 20-row screen only the first 16 appear.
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
    // Resizing is allowed only while waiting for a key, so the row count cannot change in the
    // middle of a command. A resize arrives as kResizeKey and simply leads to a new Draw.
    term_.AllowResize(true);
    Key k = term_.ReadKey();
    term_.AllowResize(false);
    if (k == kResizeKey) continue;
    // Worked out anew on each pass because the row count may have changed: 25 rows give a page of
    // 17 lines.
    const int page = term_.rows() - 8;
    // The lower bound of 1 keeps scroll_ within 1 to max_scroll even when shown_ is empty.
    const int max_scroll = std::max(1, static_cast<int>(shown_.size()));
    if (!k.extended()) {
      if (k.ch == 27) return;
      // The digit already typed is handed over so that it becomes part of the number.
      if (std::isdigit(k.ch)) NumberEntry(k.ch);
      continue;
    }
    switch (k.scan) {
      case scan::kRight:
      case scan::kCtrlRight:  // a terminal's Ctrl-arrow steps as the arrow does
        if (number_ < highest_) {
          ++number_;
          stale_ = true;
        }
        break;
      case scan::kLeft:
      case scan::kCtrlLeft:
        if (number_ > 1) {
          // With number_ 12 and highest_ 5 this gives min(11, 5) = 5. In an empty area the inner
          // max gives 1, so number_ never falls below 1.
          number_ = std::min(number_ - 1, std::max(1, highest_));  // from beyond: the highest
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
        if (HasMessage()) {
          // Flags edits a local copy, which then goes into msg_ and is written to the message
          // header at once; there is no separate save step.
          uint16_t attribute = msg_.attribute;
          Flags(&attribute);
          msg_.attribute = attribute;
          const ReaderArea& a = config_.areas[area_];
          base_.SetAreaFormat(Format(a));
          Status s = base_.UpdateMessageHeader(a.tag, Dir(a), number_, msg_);
          stale_ = true;
          if (!s.ok()) {
            StatusLine(Fit("Flags not saved: " + s.ToString(), 80));
            // Waits for a key because the loop would otherwise go straight on to the next Draw
            // with the error hardly seen.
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
        // Has to come before Login, since SaveLastreads writes for the user in user_ and a new
        // login may change that.
        SaveLastreads();
        config_.settings.login_name.clear();
        term_.ClearRows(1, term_.rows());
        term_.screen().SetWindow(1, 3, 80, term_.rows());
        bool ok = Login();
        term_.screen().SetWindow(1, 1, 80, term_.rows());
        if (!ok) {
          // Clearing user_ makes the SaveLastreads call that follows MainLoop do nothing; the old
          // user's values were already written above.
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

// Returns 0 for a normal end and also when the login is given up. On failure it returns the error
// number of the status, or 1 when that number is 0, so a failure never looks like success. Without
// open_hasher, options.hasher must be set for an interactive run.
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

  // Both live outside the try block so that the handler can still reach the reader. The config is
  // declared first and so destroyed last, as the reader refers to it.
  ReaderConfig config;
  std::optional<Reader> reader;
  auto status = [&term](std::string_view text) { StatusLog(term, text); };
  try {
    Status st = LoadReaderConfig(*platform.fs, &config, status);
    if (!st.ok()) {
      // A reader that cannot start says why after its screen is gone, and
      // a batch job sees the failure in the exit code.
      const std::string line = st.IsNotFound() ? config.settings.areas_file + " not present! Operation halted."
                                               : "Error: " + st.ToString();
      if (!st.IsNotFound()) status(line);
      term.Show();
      if (options.print_error) options.print_error(line);
      return st.err() != 0 ? st.err() : 1;
    }
    term.SetFunctionKeys(config.settings.function_keys);
    // Comes after loading the configuration, which supplies the message path, and before the
    // hasher and login, so a batch run needs neither password nor user. Only the first argument is
    // looked at, in either letter case.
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
    platform::PasswordHasher* hasher = options.hasher;
    // An opener takes precedence over options.hasher and is called only once it is certain that a
    // login follows.
    if (options.open_hasher) {
      auto opened = options.open_hasher();
      if (!opened.ok()) {
        const std::string line = "Error: " + opened.status().ToString();
        status(line);
        if (options.print_error) options.print_error(line);
        return 1;
      }
      hasher = *opened;
    }
    reader.emplace(platform, term, config, *hasher);
    if (!reader->Login()) return 0;
    // Login ran in the window from row 3 down, below the title; the message view needs the whole
    // screen.
    s.SetWindow(1, 1, 80, term.rows());
    reader->SelectArea(0);
    reader->MainLoop();
    s.SetWindow(1, 1, 80, term.rows());
    term.ClearRows(1, term.rows());
    // Back to the window below the top rows before saving, because saving may print status lines
    // through the reader's callback.
    s.SetWindow(1, 3, 80, term.rows());
    s.GotoAbsolute(1, 3);
    Status saved = reader->SaveLastreads();
    term.Show();
    if (!saved.ok()) {
      status("Error: " + saved.ToString());
      term.Show();
      return saved.err() != 0 ? saved.err() : 1;
    }
  } catch (const msgbase::FatalIo& fatal) {
    // The terminal went away: keep what the sysop read; with no screen left,
    // a failed save shows in the exit code.
    if (fatal.context != kConsoleGoneContext) throw;
    // The reader is still empty when the terminal was lost before it was built, and then there is
    // nothing to save.
    if (reader) {
      Status saved = reader->SaveLastreads();
      if (!saved.ok()) return saved.err() != 0 ? saved.err() : 1;
    }
  }
  return 0;
}

}  // namespace kite::reader
