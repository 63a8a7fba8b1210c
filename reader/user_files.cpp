/*
 * Keeps each user's definition and lastread numbers on disk and moves them to and from the area
 * list. FindUdf or CreateUdf yields the number n that names both n.UDF and n.LST.
 * LoadUserLastreads then fills the areas from the list and, for a KITE3 user, from the host's user
 * record; LoadAreaLastread reads an area's own LASTREAD file for the lastread-file kind.
 * SaveUserLastreads takes the same routes back, relying on the opened and host_ignored marks in
 * the shared areas. RenumberLastreads works on the list files alone, and notes kept in them stop a
 * map from being applied twice.
 */
#include "reader/user_files.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "msgbase/config/control_file.h"
#include "msgbase/records/file_locks.h"
#include "msgbase/records/user_record.h"
#include "msgbase/util/bytes.h"

namespace kite::reader {
namespace {

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : SplitLines(text)) out.emplace_back(line);
  return out;
}

// Anything but an optional minus and digits gives 0, so "12a" is 0 and not 12. The limit is tested
// after each digit, which keeps the next multiplication by ten well within 64 bits.
int64_t ParseNumber(std::string_view s) {
  std::string t = TrimBlanks(s);
  if (t.empty()) return 0;
  bool neg = t[0] == '-';
  size_t i = neg ? 1 : 0;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return 0;
    v = v * 10 + (t[i] - '0');
    if (v > (int64_t{1} << 40)) return 0;
  }
  return neg ? -v : v;
}

// Written behind the eight data lines. ParseUdf reads by position and does not skip comments, so
// these must never move in front.
const char* const kUdfComments[] = {
    ";",
    ";xx.UDF files are \"user definition files\". Used to get lastreads, autologon",
    ";people, etc.",
    ";",
    ";Line 1: User name",
    ";Line 2: Password (leave blank for no pw required)",
    ";Line 3: Reserved",
    ";Line 4: Reserved",
    ";Line 5: Reserved",
    ";Line 6: BBS type (KITE3, LASTREAD, etc)",
    ";",
    ";",
    ";if Line 6 is \"KITE3\"",
    ";Line 7: Path to Kite-3 subdirectory",
    ";Line 8: Node number of CTL file to load",
};

// Adds a backslash only when the directory does not already end in a separator; an empty directory
// gives the bare name.
std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (!p.empty() && p.back() != '\\' && p.back() != '/') p += '\\';
  return p + std::string(name);
}

std::string LastreadPath(const ReaderArea& area) { return JoinPath(area.path, "LASTREAD"); }

// The host's user record for `name`: its number, or NotFound.
Result<uint64_t> FindHostUser(platform::File& file, std::string_view name) {
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(file.Size(&size));
  const std::string want = UpperCase(name);
  std::array<uint8_t, msgbase::kUserRecordSize> buf{};
  // Only whole records are visited; a partial one at the end of the file is ignored.
  for (uint64_t n = 0; (n + 1) * msgbase::kUserRecordSize <= size; ++n) {
    size_t got = 0;
    KITE_RETURN_IF_ERROR(file.ReadAt(n * msgbase::kUserRecordSize, buf, &got));
    if (got < buf.size()) break;
    std::string record_name = msgbase::GetPascal(buf, msgbase::user_layout::kName, 30);
    // The stored name is trimmed but the wanted one is not, so callers pass a trimmed name, as
    // ParseUdf produces.
    if (UpperCase(TrimBlanks(record_name)) == want) return n;
  }
  return Status::NotFound("user record");
}

struct HostAccess {
  std::unique_ptr<platform::File> users;
  msgbase::AreaTable table;
};

Status OpenHost(LastreadContext& ctx, const UdfFile& udf, platform::Access access,
                HostAccess* out) {
  // With host path C:\KITE and node 1 this is C:\KITE\KITE-1.CTL.
  std::string ctl = udf.host_path + "\\KITE-" + TrimBlanks(udf.host_node) + ".CTL";
  auto text = ReadTextFile(*ctx.fs, ctl);
  if (!text.ok()) return text.status();
  std::vector<std::string> warnings;
  out->table = msgbase::ParseReaderAreaTable(*text, &warnings);
  auto users = ctx.fs->Open(udf.host_path + "\\USERS.KT3", access, platform::Create::kOpenExisting);
  if (!users.ok()) return users.status();
  out->users = std::move(users.value());
  return Status::OK();
}

// The first entry with the tag wins, and null means the host has no such area. The pointer leads
// into the table, so it is good only while that table lives unchanged.
const msgbase::AreaEntry* HostArea(const msgbase::AreaTable& table, std::string_view tag) {
  const std::string want = UpperCase(tag);
  for (const msgbase::AreaEntry& e : table) {
    if (UpperCase(TrimBlanks(e.base_name)) == want) return &e;
  }
  return nullptr;
}

}  // namespace

LastreadKind UdfFile::Kind() const {
  std::string k = UpperCase(TrimBlanks(kind));
  if (k == "KITE3") return LastreadKind::kKite3;
  if (k == "NONE") return LastreadKind::kNone;
  // Every other word, a blank line included, means LASTREAD files.
  return LastreadKind::kLastreadFile;
}

bool UdfFile::PasswordIsHashed() const {
  // Both the mark and the exact total length must fit; otherwise the field is taken as a plain
  // password.
  return password.size() == kHashedPasswordMark.size() + kPasswordHashWidth &&
         password.compare(0, kHashedPasswordMark.size(), kHashedPasswordMark) == 0;
}

UdfFile ParseUdf(std::string_view text) {
  std::vector<std::string> lines = TextLines(text);
  // A short file is padded with empty lines, so the fixed indexes below are valid even for empty
  // text.
  lines.resize(std::max<size_t>(lines.size(), 8));
  UdfFile u;
  u.name = UpperCase(TrimBlanks(lines[0]));
  u.password = TrimBlanks(lines[1]);
  u.kind = TrimBlanks(lines[5]);
  u.host_path = TrimBlanks(lines[6]);
  u.host_node = TrimBlanks(lines[7]);
  return u;
}

std::string FormatUdf(const UdfFile& udf) {
  std::string out;
  auto line = [&out](std::string_view s) { out.append(s).append("\r\n"); };
  line(UpperCase(udf.name));
  line(udf.password);
  line("Reserved");
  line("Reserved");
  line("Reserved");
  line(udf.kind);
  if (udf.Kind() == LastreadKind::kKite3) {
    line(udf.host_path);
    // A KITE3 user without a node number is written with node 1.
    line(udf.host_node.empty() ? "1" : udf.host_node);
  } else {
    // Placeholders keep the data at eight lines for every kind, so the comments cannot slide into
    // a position that ParseUdf reads.
    line("Reserved");
    line("Reserved");
  }
  for (const char* c : kUdfComments) line(c);
  return out;
}

// An empty password stays an empty field, which stands for no password. Otherwise password and
// name are both put in upper case before hashing; CheckUdfPassword does the same, and the two must
// stay in step or stored hashes no longer match.
std::string HashUdfPassword(platform::PasswordHasher& hasher, std::string_view name,
                            std::string_view password) {
  if (password.empty()) return "";
  return std::string(kHashedPasswordMark) +
         hasher.Hash(UpperCase(password), UpperCase(name), kPasswordHashWidth);
}

bool CheckUdfPassword(platform::PasswordHasher& hasher, const UdfFile& udf,
                      std::string_view typed) {
  if (!udf.HasPassword()) return true;
  // Once a password is set, empty input is refused before any comparison.
  if (typed.empty()) return false;
  if (udf.PasswordIsHashed()) {
    return hasher.Verify(UpperCase(typed), UpperCase(udf.name),
                         std::string_view(udf.password).substr(kHashedPasswordMark.size()));
  }
  // A password stored as plain text is compared without regard to case, like a hashed one.
  return UpperCase(typed) == UpperCase(udf.password);
}

std::string UdfFileName(int n) { return std::to_string(n) + ".UDF"; }
std::string LstFileName(int n) { return std::to_string(n) + ".LST"; }

Status FindUdf(platform::FileSystem& fs, std::string_view dir, std::string_view name,
               UdfSearch* out) {
  *out = UdfSearch();
  std::vector<platform::DirEntry> entries;
  Status s = fs.List(dir, "*.UDF", &entries);
  // A listing that finds nothing is a valid result: number and highest stay as UdfSearch starts
  // them.
  if (s.IsNotFound()) return Status::OK();
  KITE_RETURN_IF_ERROR(s);
  const std::string want = UpperCase(TrimBlanks(name));
  for (const platform::DirEntry& e : entries) {
    if (e.is_dir) continue;
    size_t dot = e.name.find('.');
    std::string digits = e.name.substr(0, dot);
    // Only names that are all digits before the first dot count: 12.UDF is read, A1.UDF is passed
    // over.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    // Six digits at most, so std::stoi cannot go out of range.
    if (digits.size() > 6) continue;
    int n = std::stoi(digits);
    // Counted before the name is compared, so the highest number covers other users' files too.
    out->highest = std::max(out->highest, n);
    auto text = ReadTextFile(fs, dir == "." ? e.name : JoinPath(dir, e.name));
    // One unreadable file ends the search with its error, rather than reporting a user as absent
    // who may be in that file.
    if (!text.ok()) return text.status();
    // The first match in listing order is kept, but the loop runs on to finish the highest number.
    if (out->number == 0 && ParseUdf(*text).name == want) out->number = n;
  }
  return Status::OK();
}

Status ReadUdf(platform::FileSystem& fs, int n, UdfFile* out) {
  auto text = ReadTextFile(fs, UdfFileName(n));
  if (!text.ok()) return text.status();
  *out = ParseUdf(*text);
  return Status::OK();
}

Status WriteUdf(platform::FileSystem& fs, int n, const UdfFile& udf) {
  return ReplaceFile(fs, UdfFileName(n), FormatUdf(udf));
}

// Claims a number by creating its file. With first = 5 the numbers 5 to 1004 are tried; a first
// below 1 starts at 1.
Result<int> CreateUdf(platform::FileSystem& fs, int first, const UdfFile& udf) {
  const std::string text = FormatUdf(udf);
  for (int n = std::max(first, 1); n < first + 1000; ++n) {
    // kCreateNew makes the test and the claim one step, so two readers running at once cannot both
    // take the same number.
    auto file = fs.Open(UdfFileName(n), platform::Access::kReadWrite, platform::Create::kCreateNew);
    if (!file.ok()) {
      if (file.status().IsAlreadyExists()) continue;
      return file.status();
    }
    KITE_RETURN_IF_ERROR((*file)->WriteAt(
        0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    KITE_RETURN_IF_ERROR((*file)->Sync());
    return n;
  }
  return Status::Busy("no free UDF number");
}

std::vector<LstEntry> ParseLst(std::string_view text) {
  std::vector<std::string> lines = TextLines(text);
  std::vector<LstEntry> out;
  // Lines come in pairs of tag and number: "GAMES" and "12" make one entry. A last tag without a
  // number is dropped. A blank tag is skipped together with its number, so the pairs after it stay
  // aligned.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    LstEntry e;
    e.tag = UpperCase(TrimBlanks(lines[i]));
    e.number = ParseNumber(lines[i + 1]);
    if (!e.tag.empty()) out.push_back(std::move(e));
  }
  return out;
}

std::string FormatLst(const std::vector<LstEntry>& entries) {
  std::string out;
  for (const LstEntry& e : entries) {
    out += UpperCase(e.tag) + "\r\n" + std::to_string(e.number) + "\r\n";
  }
  return out;
}

// Replaces the characters that would act as an extension, drive or directory mark in a file name:
// "ECHO.FOUR" becomes "ECHO$FOUR".
std::string VxStem(std::string_view tag) {
  std::string s(tag);
  for (char& c : s) {
    if (c == '.' || c == '/' || c == ':' || c == '\\') c = '$';
  }
  return s;
}

void LoadAreaLastread(platform::FileSystem& fs, LastreadKind kind, ReaderArea* area) {
  if (area->lastread_loaded || kind != LastreadKind::kLastreadFile) return;
  // Set before the file is opened, so an area without a LASTREAD file is tried only once.
  area->lastread_loaded = true;
  auto file =
      fs.Open(LastreadPath(*area), platform::Access::kRead, platform::Create::kOpenExisting);
  if (!file.ok()) return;
  std::array<uint8_t, 2> b{};
  size_t got = 0;
  // Only a full two-byte read counts; otherwise the value already in the area, such as the one
  // from the list file, stays.
  if ((*file)->ReadAt(0, b, &got).ok() && got == 2) area->lastread = msgbase::GetU16LE(b, 0);
}

// The list file comes first and the host record second, so for a KITE3 user the host's numbers
// replace the list's wherever the host knows the area.
Status LoadUserLastreads(LastreadContext& ctx, int n, UdfFile* udf) {
  ctx.status("Loading UDF file number " + std::to_string(n));
  KITE_RETURN_IF_ERROR(ReadUdf(*ctx.fs, n, udf));
  ctx.status("Loading user lastreads from " + LstFileName(n));
  // A user without a list file yet is no error; the areas keep their values.
  if (ctx.fs->Exists(LstFileName(n))) {
    auto text = ReadTextFile(*ctx.fs, LstFileName(n));
    if (!text.ok()) return text.status();
    for (const LstEntry& e : ParseLst(*text)) {
      for (ReaderArea& a : *ctx.areas) {
        if (UpperCase(a.tag) == e.tag) a.lastread = static_cast<uint16_t>(e.number);
      }
    }
  }
  if (udf->Kind() != LastreadKind::kKite3) return Status::OK();

  ctx.status("Scanning KITE-3 userbase for additional lastreads.");
  HostAccess host;
  Status s = OpenHost(ctx, *udf, platform::Access::kRead, &host);
  // A failed OpenHost is carried into the record result, so a missing host file and an unknown
  // user take the same path below: the list's numbers stay and the load succeeds.
  Result<uint64_t> record = s.ok() ? FindHostUser(*host.users, udf->name) : Result<uint64_t>(s);
  if (!record.ok()) {
    ctx.status("User record not found!");
    return Status::OK();
  }
  ctx.status("Kite-3 User record found. Getting Lastreads");
  std::array<uint8_t, msgbase::kUserRecordSize> buf{};
  size_t got = 0;
  KITE_RETURN_IF_ERROR(host.users->ReadAt(*record * msgbase::kUserRecordSize, buf, &got));
  for (ReaderArea& a : *ctx.areas) {
    const msgbase::AreaEntry* e = HostArea(host.table, a.tag);
    // The number picks a word inside the record, so it must be in range before the offset is
    // computed.
    bool usable = e && e->number >= 1 && e->number <= msgbase::kMaxLastreadArea;
    if (ctx.host_mark) ctx.host_mark(a.tag, usable);
    if (!usable) continue;
    uint16_t word = msgbase::GetU16LE(buf, msgbase::user_layout::LastReadOffset(e->number));
    // With an ignore offset of K, a stored K + 12 means ignored with lastread 12. The mark is
    // taken off here so that the rest of the reader sees a plain message number.
    a.host_ignored = word >= msgbase::kIgnoredLastreadOffset;
    a.lastread = a.host_ignored ? word - msgbase::kIgnoredLastreadOffset : word;
    a.lastread_loaded = true;
  }
  return Status::OK();
}

// Reads the definition file again, writes to the place its kind names, and then writes the list
// file for every kind. A missing host record is only reported, so the numbers still reach the
// list.
Status SaveUserLastreads(LastreadContext& ctx, int n) {
  ctx.status("Loading UDF file number " + std::to_string(n));
  UdfFile udf;
  KITE_RETURN_IF_ERROR(ReadUdf(*ctx.fs, n, &udf));
  if (udf.Kind() == LastreadKind::kKite3) {
    ctx.status("Scanning KITE-3 userbase to save lastreads.");
    HostAccess host;
    Status s = OpenHost(ctx, udf, platform::Access::kReadWrite, &host);
    Result<uint64_t> record = s.ok() ? FindHostUser(*host.users, udf.name) : Result<uint64_t>(s);
    if (!record.ok()) {
      ctx.status("User record not found!");
    } else {
      ctx.status("Kite-3 User record found. Writing Lastreads");
      const uint64_t off = *record * msgbase::kUserRecordSize;
      // The board rewrites the record at logoff: hold its range for the read-modify-write.
      msgbase::RangeLock lock(*host.users, off, msgbase::kUserRecordSize, platform::Wait::kRetry);
      KITE_RETURN_IF_ERROR(lock.status());
      std::array<uint8_t, msgbase::kUserRecordSize> buf{};
      size_t got = 0;
      Status io = host.users->ReadAt(off, buf, &got);
      // The record goes back whole, so it is written only after a full read; a partial buffer
      // would put zeros over the user's other data.
      if (io.ok() && got == buf.size()) {
        for (const ReaderArea& a : *ctx.areas) {
          const msgbase::AreaEntry* e = HostArea(host.table, a.tag);
          // The same range test as on loading, as here a wrong offset would change other fields of
          // the record.
          if (!e || e->number < 1 || e->number > msgbase::kMaxLastreadArea) continue;
          uint16_t word = a.lastread;
          // Puts back the mark that LoadUserLastreads took off. A value already at or above the
          // offset is left alone, so the offset is not added twice.
          if (a.host_ignored && word < msgbase::kIgnoredLastreadOffset) {
            word = static_cast<uint16_t>(word + msgbase::kIgnoredLastreadOffset);
          }
          msgbase::PutU16LE(buf, msgbase::user_layout::LastReadOffset(e->number), word);
        }
        io = host.users->WriteAt(off, buf);
      }
      // An error returned here ends the save before the list file is touched.
      KITE_RETURN_IF_ERROR(lock.ReleaseWith(io));
    }
  } else if (udf.Kind() == LastreadKind::kLastreadFile) {
    ctx.status("Writing lastread files...");
    for (const ReaderArea& a : *ctx.areas) {
      // An area that was not entered may hold a number that never came from its own LASTREAD file,
      // and writing it would overwrite that file's value.
      if (!a.opened) continue;
      std::array<uint8_t, 2> b{};
      msgbase::PutU16LE(b, 0, a.lastread);
      // An area whose directory cannot take the file is skipped.
      ReplaceFile(*ctx.fs, LastreadPath(a), std::string_view(reinterpret_cast<char*>(b.data()), 2))
          .ok();
    }
  }
  ctx.status("Writing lastread file, " + LstFileName(n));
  // The notes of applied renumber maps stay with the file.
  std::vector<LstEntry> entries;
  if (ctx.fs->Exists(LstFileName(n))) {
    auto text = ReadTextFile(*ctx.fs, LstFileName(n));
    if (text.ok()) {
      for (LstEntry& e : ParseLst(*text)) {
        // Without these notes RenumberLastreads would take an old map for a new one and renumber
        // the numbers a second time.
        if (e.tag.starts_with(kAppliedMapPrefix)) entries.push_back(std::move(e));
      }
    }
  }
  for (const ReaderArea& a : *ctx.areas) entries.push_back({UpperCase(a.tag), a.lastread});
  return ReplaceFile(*ctx.fs, LstFileName(n), FormatLst(entries));
}

// Goes through every numbered list file and, for each tag with a .RNM map in the message path,
// replaces the old message number by the new one. The map's modification time is noted in the same
// list, which makes a repeated run harmless.
Status RenumberLastreads(platform::FileSystem& fs, const ReaderSettings& settings,
                         const StatusSink& status) {
  std::vector<platform::DirEntry> lists;
  Status s = fs.List(".", "*.LST", &lists);
  if (s.IsNotFound()) return Status::OK();
  KITE_RETURN_IF_ERROR(s);
  for (const platform::DirEntry& list : lists) {
    // Only names that begin with a digit are taken, as LstFileName builds them.
    if (list.is_dir || list.name.empty() || !std::isdigit(static_cast<unsigned char>(list.name[0])))
      continue;
    auto text = ReadTextFile(fs, list.name);
    if (!text.ok()) return text.status();
    std::vector<LstEntry> entries = ParseLst(*text);
    std::vector<LstEntry> notes;
    // Notes are gathered first because a note may stand anywhere in the list, before or after its
    // area.
    for (const LstEntry& e : entries) {
      if (e.tag.starts_with(kAppliedMapPrefix)) notes.push_back(e);
    }
    bool changed = false;
    for (LstEntry& e : entries) {
      if (e.tag.starts_with(kAppliedMapPrefix)) continue;
      std::string map_path = settings.message_path + VxStem(e.tag) + ".RNM";
      platform::DirEntry info;
      if (!fs.Stat(map_path, &info).ok()) continue;
      const std::string note_tag = std::string(kAppliedMapPrefix) + e.tag;
      auto note = std::find_if(notes.begin(), notes.end(),
                               [&](const LstEntry& x) { return x.tag == note_tag; });
      // The times are compared for equality, so a map with any other time, even an older one,
      // counts as new.
      if (note != notes.end() && note->number == info.mtime) continue;  // applied already
      auto map = ReadTextFile(fs, map_path);
      // The map holds 1000 two-byte numbers, so fewer than 2000 bytes cannot be complete. No note
      // is made, and a repaired map is still applied later.
      if (!map.ok() || map->size() < 2000) {
        status("Renumber map " + map_path + " is damaged; " + e.tag + " left alone.");
        continue;
      }
      if (e.number >= 1 && e.number <= 1000) {
        auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(map->data()), 2000);
        // The entry for message n is at byte 2 * (n - 1): lastread 5 reads bytes 8 and 9, and if
        // they hold 3 it becomes 3. Negative entries become 0. A number outside 1 to 1000 is left
        // as it is, but the map is still noted as applied.
        int16_t mapped = msgbase::GetI16LE(bytes, 2 * (e.number - 1));
        e.number = std::max<int16_t>(mapped, 0);
      }
      if (note != notes.end()) {
        note->number = info.mtime;
      } else {
        // This may move the vector's storage and invalidate the iterator, which is why the note is
        // looked up afresh for each entry.
        notes.push_back({note_tag, info.mtime});
      }
      changed = true;
    }
    if (!changed) continue;
    std::vector<LstEntry> out;
    for (const LstEntry& e : entries) {
      if (!e.tag.starts_with(kAppliedMapPrefix)) out.push_back(e);
    }
    // All notes go in front, including those for areas without a map in this run.
    out.insert(out.begin(), notes.begin(), notes.end());
    // New numbers and notes go out in one replacement, so a crash cannot leave renumbered values
    // without their note. If a later list fails, those already done are skipped on the next run.
    KITE_RETURN_IF_ERROR(ReplaceFile(fs, list.name, FormatLst(out)));
  }
  return Status::OK();
}

}  // namespace kite::reader
