/*
 * Gathers a batch report and hands it to the console, the printer or a file. Open chooses the
 * target and has to come first, because Line and Finish work through the session it stores.
 * Console lines go out at once; for the other targets Line only collects text in memory, and
 * Finish delivers it in one piece.
 */
#include "host/core/report_output.h"

#include <array>

#include "host/core/session.h"
#include "msgbase/util/strings.h"
#include "platform/printer.h"

namespace kite::host {

namespace {

std::string BareUpperName(std::string_view path) {
  const size_t cut = path.find_last_of(":\\/");
  if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  return msgbase::UpperCase(path);
}

std::string Extension(const std::string& upper_name) {
  const size_t dot = upper_name.rfind('.');
  return dot == std::string::npos ? std::string() : upper_name.substr(dot + 1);
}

}  // namespace

bool IsBoardDataFileName(const Session& s, std::string_view name) {
  const std::string bare = BareUpperName(name);
  const std::string ext = Extension(bare);
  // Files of the board and its tools, by their kind.
  static constexpr std::array<std::string_view, 14> kDataExtensions = {
      "KT3", "CTL", "MSG", "IDX", "DAT", "BBS", "BAT",
      "SYS", "DEF", "CFG", "KEY", "LCK", "LOG", "RNM"};
  for (std::string_view e : kDataExtensions) {
    if (ext == e) return true;
  }
  const HostConfig& c = s.config();
  for (const std::string* own :
       {&c.user_file, &c.catalog_file, &c.new_user_file, &c.prelog_file, &c.graphics_help_file}) {
    if (!own->empty() && bare == BareUpperName(*own)) return true;
  }
  // The VX base keeps three files per area, named by its tag.
  for (const AreaEntry& a : s.control.areas) {
    // The dot keeps the match to whole names: base name GEN covers GEN.TXT but not GENERAL.TXT.
    if (bare.rfind(msgbase::UpperCase(a.base_name) + ".", 0) == 0) return true;
  }
  return false;
}

Status ReportOutput::Open(Session& s, std::string_view into) {
  s_ = &s;
  if (into.empty()) {
    kind_ = Kind::kConsole;
    return Status::OK();
  }
  if (msgbase::UpperCase(into) == "PRINTER") {
    if (s.platform().printer == nullptr) return Status::NotSupported("no printer on this system");
    kind_ = Kind::kPrinter;
    return Status::OK();
  }
  if (IsBoardDataFileName(s, into)) {
    return Status::InvalidArgument(std::string(into) + " is one of the board's own files");
  }
  kind_ = Kind::kFile;
  name_ = std::string(into);
  // Node 3 writing REPORT.TXT uses REPORT.TXT.$$3, so runs on two nodes do not share a temporary
  // file.
  temp_ = name_ + ".$$" + std::to_string(s.node);
  return Status::OK();
}

void ReportOutput::Line(std::string_view text) {
  if (kind_ == Kind::kConsole) {
    s_->io().SendLine(text);
    return;
  }
  text_ += text;
  text_ += "\r\n";
}

void ReportOutput::PageBreak() {
  if (kind_ == Kind::kPrinter) text_ += '\f';
}

Status ReportOutput::Finish() {
  if (kind_ == Kind::kConsole) return Status::OK();
  if (kind_ == Kind::kPrinter) {
    finished_ = true;
    return s_->platform().printer->Print(text_);
  }
  platform::FileSystem& fs = s_->fs();
  {
    auto f = fs.Open(temp_, platform::Access::kReadWrite, platform::Create::kTruncate);
    if (!f.ok()) return f.status();
    KITE_RETURN_IF_ERROR(
        (*f)->WriteAt(0, {reinterpret_cast<const uint8_t*>(text_.data()), text_.size()}));
    // The text is synced, and the file closed at the end of this block, before the rename replaces
    // the old report.
    KITE_RETURN_IF_ERROR((*f)->Sync());
  }
  KITE_RETURN_IF_ERROR(fs.Rename(temp_, name_));
  finished_ = true;
  return Status::OK();
}

ReportOutput::~ReportOutput() {
  // After a Finish that failed partway this clears away the temporary file; if Finish was never
  // called there may be none, so the result is ignored.
  if (kind_ == Kind::kFile && !finished_ && s_ != nullptr) (void)s_->fs().Remove(temp_);
}

}  // namespace kite::host
