/*
 * Finds archives through the file catalog and has an outside batch file list, test, read or repack
 * them. The viewing commands look up one record, run the tool and show the listing file it leaves.
 * The converting commands walk the catalog, and for each match run the tool, check the new file,
 * rewrite the record and only then erase the old file. Both ways meet in RunArchiveBatch, which
 * clears the node's listing file before each run. What sets one conversion apart from another is
 * held in a Conversion value, so the loop itself is shared.
 */
#include "host/files/archive.h"

#include <functional>

#include "host/core/menu.h"
#include "host/core/services/external_runner.h"
#include "host/files/files_common.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

// The catalog record of commands 106..108: the last one named exactly so,
// found on disk and open to the caller. 0 when the caller was told why not.
uint32_t FindArchive(Session& s, const std::string& name, CatalogRecord* rec, std::string* dir) {
  Catalog& c = TheCatalog(s);
  // The search reads names from the quick index, which has a fixed number of slots, so records
  // beyond it are not found here. RefreshIndex fills in the slots for records added since this
  // node last looked.
  const uint32_t count = std::min(ValueOrFatal(c.Count()), kQuickIndexSlots);
  FatalIfError(c.RefreshIndex(count));
  uint32_t found = 0;
  // Record 0 is the catalog's placeholder, which is why 0 can stand for "not found".
  for (uint32_t n = 1; n < count; ++n) {
    if (c.Slot(n).FileName() == name) found = n;
  }
  // The disk is searched only for a name the catalog knows. A record whose file is gone gets the
  // same answer as an unknown name.
  if (found != 0) *dir = LocateFile(s, name);
  if (found == 0 || dir->empty()) {
    s.io().SendLine("Sorry, but that file cannot be found.");
    return 0;
  }
  *rec = ValueOrFatal(c.Read(found));
  if (!CanEnterFileArea(s, rec->area)) {
    SayColored(s, 12, "Sorry, but you do not have access to that file!");
    return 0;
  }
  return found;
}

// The tool may end without writing a listing, so its existence is tested first. Whatever it did
// write is shown even when it reports an error.
void ShowListing(Session& s, int code) {
  if (s.fs().Exists(ArchiveListingFile(s))) ShowTextFile(s, ArchiveListingFile(s));
  if (code != 0) SayColored(s, 12, "The archive tool reported an error.");
}

// The record is needed only for the checks in FindArchive. ShowArchive picks the kind from the
// name, so a file of an unknown kind is first looked up and then refused.
void ViewOrTest(Session& s, char verb) {
  const std::string name = AskFileName(
      s, verb == 'V' ? "Enter filename for arcview : " : "Enter filename for arctest : ");
  if (name.empty()) return;
  CatalogRecord rec;
  std::string dir;
  if (FindArchive(s, name, &rec, &dir) == 0) return;
  ShowArchive(s, verb, JoinDosPath(dir, PlainName(name)), name);
}

void ReadMember(Session& s) {
  const std::string name = AskFileName(s, "Enter filename (of .ARC file) for arcread : ");
  if (name.empty()) return;
  CatalogRecord rec;
  std::string dir;
  if (FindArchive(s, name, &rec, &dir) == 0) return;
  const std::string member = AskUpperField(s, "Enter ARC member to view : ", 12);
  // A member is a name inside the archive, never a path or an option of the
  // tool.
  if (member.empty() || member.find_first_of("*/:<>?\\") != std::string::npos ||
      member[0] == '-' || member.find("..") != std::string::npos) {
    s.io().SendLine("Sorry, but you entered an invalid arc-member filename");
    return;
  }
  // The kind comes from the catalog record, and it is tested after the member has been asked for.
  const char letter = ArchiveLetter(rec.extension);
  if (letter == 0) {
    s.io().SendLine(name + " is not a know archive!");
    return;
  }
  Result<int> code = RunArchiveBatch(
      s, std::string("R") + letter,
      {s.fs().RealPath(JoinDosPath(dir, PlainName(name))), member, ArchiveListingFile(s)});
  if (code.ok()) ShowListing(s, *code);
}

// What differs between converting to ARC and converting to ZIP. ConvertMatching does the work; the
// prompt is used only by ConvertCommand, since AutoZip already has its file name.
struct Conversion {
  const char* prompt;
  // Upper case and without a dot, because it is compared with the extension of the record as well
  // as put into the new name.
  std::string new_ext;
  const char* doing;  // "Archiving " / "Zipping "
  const char* exists_text;    // before NAME.EXT
  const char* exists_suffix;  // after it
  const char* done_word;  // " archived." / " zipped."
  // The verb for the record's present extension.
  std::function<std::string(const std::string& ext)> verb;
  // A target of that name already there refuses the record.
  std::function<bool(const CatalogRecord&)> refuses_existing;
};

// Commands 112, 132 and the automatic ZIP: every record matching the pattern
// is converted; each failure is reported and the next one goes on.
void ConvertMatching(Session& s, const Conversion& conv, const std::string& pattern) {
  SessionIo& io = s.io();
  Catalog& c = TheCatalog(s);
  const uint32_t count = std::min(ValueOrFatal(c.Count()), kQuickIndexSlots);
  FatalIfError(c.RefreshIndex(count));
  int matches = 0, done = 0;
  for (uint32_t n = 1; n < count; ++n) {
    if (!msgbase::MatchFileName(c.Slot(n).FileName(), pattern)) continue;
    ++matches;
    // The match used the index, but the record is read from disk before it is changed. That read
    // also renews the slot which Catalog::Write compares with the disk.
    CatalogRecord rec = ValueOrFatal(c.Read(n));
    const std::string file_name = rec.FileName();
    const std::string dir = LocateFile(s, file_name);
    if (dir.empty()) {
      io.SendLine("Error - File " + file_name + " could not find on disk");
      continue;
    }
    const std::string old_path = JoinDosPath(dir, PlainName(file_name));
    const std::string new_path = JoinDosPath(dir, rec.name + "." + conv.new_ext);
    // Must be asked before the tool runs, since afterwards the new file is expected to be there.
    const bool target_exists = s.fs().Exists(new_path);
    if (target_exists && conv.refuses_existing(rec)) {
      io.SendLine(conv.exists_text + file_name + conv.exists_suffix);
      continue;
    }
    io.SendText(std::string(conv.doing) + file_name + ": Original size - " +
                std::to_string(rec.size));
    // The target comes first and the source second. For OLD.ARC to ZIP the arguments are "ZA", the
    // path of OLD.ZIP and the path of OLD.ARC.
    Result<int> code = RunArchiveBatch(s, conv.verb(rec.extension),
                                       {s.fs().RealPath(new_path), s.fs().RealPath(old_path)});
    platform::DirEntry st;
    // Exit code 0 alone is not enough: the target must also be a file with something in it. The
    // order matters, as *code may be read only when the run gave a result, and st is filled only
    // by a successful Stat.
    const bool made = code.ok() && *code == 0 && s.fs().Stat(new_path, &st).ok() && !st.is_dir &&
                      st.size > 0;
    if (!made) {
      io.SendLine(" Error - new arc file not found - aborting");
      continue;
    }
    io.SendLine(" New size - " + std::to_string(st.size));
    // Has to be worked out before the next line overwrites the extension.
    const bool same_file = rec.extension == conv.new_ext;
    rec.extension = conv.new_ext;
    // The record's size is a signed 32-bit number, so a larger file is entered as INT32_MAX
    // instead of wrapping to a negative size.
    rec.size = static_cast<int32_t>(std::min<uint64_t>(st.size, INT32_MAX));
    Status w = c.Write(n, rec);
    if (!w.ok()) {
      // The catalog still names the old file; the old file stays.
      ReportCatalogFailure(s, w);
      continue;
    }
    // When a ZIP is repacked as a ZIP, old and new path are the same file, and removing the old
    // one would delete the result.
    if (!same_file && s.fs().Exists(old_path)) (void)s.fs().Remove(old_path);
    ++done;
  }
  io.SendLine(std::to_string(matches) + " matches found, " + std::to_string(done) +
              conv.done_word);
}

// The second letter tells the tool what it has to unpack first. ZF covers extensions without a
// letter of their own, such as TXT. ZOO can be converted although ArchiveLetter does not know it
// for viewing.
std::string ZipVerb(const std::string& ext) {
  if (ext == "ARC") return "ZA";
  if (ext == "PAK") return "ZP";
  if (ext == "ZOO") return "ZO";
  if (ext == "LZH") return "ZL";
  if (ext == "ZIP") return "ZZ";
  return "ZF";
}

Conversion ZipConversion(bool always_refuse_existing) {
  Conversion c;
  c.prompt = "Filename to zip (wildcards allowed) : ";
  c.new_ext = "ZIP";
  c.doing = "Zipping ";
  c.exists_text = "Error when zipping ";
  c.exists_suffix = " - ZIP already exists.";
  c.done_word = " zipped.";
  c.verb = ZipVerb;
  // With the flag false, DOCS.ZIP may be repacked over itself, while NOTES.TXT is refused when
  // NOTES.ZIP exists. With the flag true an existing target refuses both, so an uploaded ZIP is
  // left as it is.
  c.refuses_existing = [always_refuse_existing](const CatalogRecord& r) {
    return always_refuse_existing || r.extension != "ZIP";
  };
  return c;
}

Conversion ArcConversion() {
  Conversion c;
  c.prompt = "Filename to arc (wildcards allowed) : ";
  c.new_ext = "ARC";
  c.doing = "Archiving ";
  c.exists_text = "Error when archiving ";
  c.exists_suffix = " - Archive already exists.";
  c.done_word = " archived.";
  c.verb = [](const std::string&) { return std::string("AA"); };
  // An ARC record is its own target, so it is refused too and no ARC is packed again.
  c.refuses_existing = [](const CatalogRecord&) { return true; };
  return c;
}

void ConvertCommand(Session& s, const Conversion& conv) {
  const std::string pattern = AskFileName(s, conv.prompt);
  if (pattern.empty()) return;
  ConvertMatching(s, conv, pattern);
}

}  // namespace

// The node number keeps nodes that run the tool at the same time from overwriting each other's
// listing.
std::string ArchiveListingFile(const Session& s) {
  return "KITEARC" + std::to_string(s.node) + ".TMP";
}

char ArchiveLetter(const std::string& ext) {
  if (ext == "ARC") return 'A';
  if (ext == "PAK") return 'P';
  if (ext == "ZIP") return 'Z';
  if (ext == "LZH") return 'L';
  return 0;
}

Result<int> RunArchiveBatch(Session& s, const std::string& verb,
                            const std::vector<std::string>& args) {
  // A listing left by an earlier run must never pass for this one's.
  (void)s.fs().Remove(ArchiveListingFile(s));
  ExternalRunner* runner = s.Service<ExternalRunner>();
  if (runner == nullptr) {
    SayColored(s, 12, "Archive tools are not available on this board.");
    s.Log("   no outside-program runner for " + std::string(kArchiveBatch));
    return Status::NotSupported("no runner");
  }
  if (!s.fs().Exists(kArchiveBatch)) {
    SayColored(s, 12, "The archive tool KITEARC.BAT is missing. Please inform the sysop.");
    s.Log("   KITEARC.BAT is missing");
    return Status::NotFound(kArchiveBatch);
  }
  ExternalCommand cmd;
  // The quoted "$@" hands each argument on as one word, so spaces or shell characters in a file
  // name are not interpreted by the shell.
  cmd.shell = std::string("exec sh ./") + kArchiveBatch + " \"$@\"";
  cmd.argv.push_back(verb);
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.what = kArchiveBatch;
  // A tool that ran and failed still gives a result, with its exit code inside; an error means
  // that it did not run. Callers therefore have to look at both.
  Result<int> code = runner->RunExternal(s, cmd);
  if (!code.ok()) {
    SayColored(s, 12, "The archive tool could not be started. Please inform the sysop.");
    s.Log(std::string("   ") + kArchiveBatch + ": " + code.status().ToString());
  }
  return code;
}

void ShowArchive(Session& s, char verb, const std::string& path, const std::string& file_name) {
  std::string base, ext;
  msgbase::SplitFileName(file_name, &base, &ext);
  const char letter = ArchiveLetter(ext);
  if (letter == 0) {
    s.io().SendLine(file_name +
                    (verb == 'V' ? " is not a know archive type!" : " is not a known archive type!"));
    return;
  }
  Result<int> code = RunArchiveBatch(s, std::string(1, verb) + letter,
                                     {s.fs().RealPath(path), "*.*", ArchiveListingFile(s)});
  if (code.ok()) ShowListing(s, *code);
}

void AutoZip(Session& s, const std::string& file_name) {
  std::string base, ext;
  msgbase::SplitFileName(file_name, &base, &ext);
  if (ext.empty()) return;
  const auto& exts = s.config().zip_exts;
  // The upload's extension is raised to upper case but the configured ones are not, so only
  // entries in capitals can match.
  if (std::find(exts.begin(), exts.end(), msgbase::UpperCase(ext)) == exts.end()) return;
  // The name serves as the pattern, so the upload must already have its catalog record when this
  // is called.
  ConvertMatching(s, ZipConversion(true), file_name);
}

void RunArchiveCommand(Session& s, int number) {
  switch (number) {
    case 106: ViewOrTest(s, 'V'); break;
    case 107: ViewOrTest(s, 'T'); break;
    case 108: ReadMember(s); break;
    case 112: ConvertCommand(s, ArcConversion()); break;
    case 132: ConvertCommand(s, ZipConversion(false)); break;
    default: break;
  }
}

}  // namespace kite::host
