// Where a batch report goes: the console (standard output without one), a
// text file, or the printer ("INTO <name>" / "INTO PRINTER").
//
// A file is written under a temporary name beside it and renamed over the
// old one only when the report is complete, so a failed run leaves the old
// file; a name that is one of the board's own data files is refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace kite::host {

class Session;

// True for names the board keeps its data in (user, node, catalog, chat,
// caller and statistics files, control files, message files and indexes,
// drop and resume files, AREAS.BBS and the like).
bool IsBoardDataFileName(const Session& s, std::string_view name);

class ReportOutput {
 public:
  // `into` empty: the console; "PRINTER" in any case: the printer.
  // InvalidArgument for a board data file name.
  Status Open(Session& s, std::string_view into);
  void Line(std::string_view text = {});
  // A page break: a form feed on the printer, nothing elsewhere.
  void PageBreak();
  // Renames the file into place or prints the job. Nothing is kept of a
  // report whose Finish was never reached.
  Status Finish();
  ~ReportOutput();

  bool to_console() const { return kind_ == Kind::kConsole; }
  bool to_printer() const { return kind_ == Kind::kPrinter; }

 private:
  enum class Kind { kConsole, kFile, kPrinter };
  Session* s_ = nullptr;
  Kind kind_ = Kind::kConsole;
  std::string name_, temp_;
  std::string text_;
  bool finished_ = false;
};

}  // namespace kite::host
