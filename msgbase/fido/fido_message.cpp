#include "msgbase/fido/fido_message.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "msgbase/records/file_locks.h"
#include "msgbase/text/body_text.h"
#include "msgbase/util/bytes.h"

namespace kite::msgbase {

using platform::Access;
using platform::Create;

namespace {

constexpr uint8_t kSoftCr = 0x8D;

bool EndsInSeparator(std::string_view dir) {
  return !dir.empty() && (dir.back() == '\\' || dir.back() == '/' || dir.back() == ':');
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!dir.empty() && !EndsInSeparator(dir)) path.push_back('\\');
  path.append(name);
  return path;
}

void MarkDeleted(MessageHeader* out) {
  out->from = std::string(kDeletedName);
  out->line_count = 0;
}

// The message body as WriteFidoMessage lays it out: the lines, soft ends as a
// space, then the NUL.
std::string LinesText(const MessageHeader& in) {
  std::string text;
  const int count = std::clamp<int>(in.line_count, 0, kMaxMessageLines);
  for (int i = 0; i < count; ++i) {
    const std::string& line = in.lines[i];
    text.append(line);
    if (line.empty() || line.back() != kCr) text.push_back(' ');
  }
  text.push_back('\0');
  return text;
}

std::string RawText(std::string_view text) {
  std::string out(text.substr(0, text.find('\0')));
  out.push_back('\0');
  return out;
}

std::vector<uint8_t> FileImage(const MessageHeader& in, std::string_view body) {
  std::vector<uint8_t> buf(kFidoMsgHeaderSize + body.size());
  EncodeFidoMsgHeader(FidoHeaderFor(in),
                      std::span<uint8_t, kFidoMsgHeaderSize>(buf.data(), kFidoMsgHeaderSize));
  std::memcpy(buf.data() + kFidoMsgHeaderSize, body.data(), body.size());
  return buf;
}

// Written over the old file and then cut, under the header lock: a reader never
// finds the file empty, and a concurrent header rewrite (a reply being linked)
// cannot interleave with the replacement.
Status WriteImage(platform::FileSystem& fs, std::string_view path,
                  const std::vector<uint8_t>& image) {
  auto file = fs.Open(path, Access::kReadWrite, Create::kOpenOrCreate);
  if (!file.ok()) return file.status();
  platform::File& f = **file;
  RangeLock lock(f, 0, kFidoMsgHeaderSize);
  KITE_RETURN_IF_ERROR(lock.status());
  Status s = f.WriteAt(0, image);
  if (s.ok()) s = f.Truncate(image.size());
  return lock.ReleaseWith(s);
}

// Opens for reading; false (not an error) when the file cannot be opened.
bool OpenForRead(platform::FileSystem& fs, std::string_view path,
                 std::unique_ptr<platform::File>* file) {
  auto f = fs.Open(path, Access::kRead, Create::kOpenExisting);
  if (!f.ok()) return false;
  *file = std::move(f.value());
  return true;
}

// The text lines of a stored message body: CR ends a line, LF and the soft CR
// are skipped, a line reaching 79 characters wraps (at its last space when that
// lies past column 60), and after 98 lines the rest gives way to an error line.
//
// The lines are the text as written: a CR closing the text, or closing a line
// that just wrapped, starts no line of its own. Otherwise a message read and
// written back would grow by an empty line every time.
void ParseFidoText(std::span<const uint8_t> text, MessageHeader* out) {
  for (std::string& line : out->lines) line.clear();
  size_t i = 0;          // 0-based index of the current line
  bool wrapped = false;  // the line before was just wrapped with nothing carried
  for (uint8_t c : text) {
    if (c == '\0') break;
    if (c == kCr) {
      if (!wrapped) ++i;
      wrapped = false;
    } else if (c != kLf && c != kSoftCr) {
      wrapped = false;
      std::string& line = out->lines[i];
      line.push_back(static_cast<char>(c));
      if (line.size() == kFidoLineWidth) {
        size_t space = line.rfind(' ');
        if (space != std::string::npos && space + 1 > kFidoWrapColumn) {
          out->lines[i + 1] = line.substr(space + 1);
          line.resize(space);
        } else {
          wrapped = true;
        }
        ++i;
      }
    }
    if (i >= static_cast<size_t>(kMaxFidoTextLines)) {
      out->lines[kMaxFidoTextLines] = std::string(kFidoTooManyLines);
      out->line_count = static_cast<int16_t>(kMaxFidoTextLines + 1);
      return;
    }
  }
  // The empty line after the text's last line end is no line.
  out->line_count = static_cast<int16_t>(i > 0 && out->lines[i].empty() ? i : i + 1);
}

// The whole file (at most kMaxFidoFileRead bytes) with its header decoded into
// *out; false when it is missing or shorter than a header (still being created,
// or damaged), *out then reading as deleted.
Result<bool> ReadWholeFile(platform::FileSystem& fs, std::string_view path, MessageHeader* out,
                           std::vector<uint8_t>* buf) {
  std::unique_ptr<platform::File> file;
  if (!OpenForRead(fs, path, &file)) {
    MarkDeleted(out);
    return false;
  }
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(file->Size(&size));
  buf->resize(static_cast<size_t>(std::min<uint64_t>(size, kMaxFidoFileRead)));
  size_t got = 0;
  KITE_RETURN_IF_ERROR(file->ReadAt(0, *buf, &got));
  buf->resize(got);
  if (got < kFidoMsgHeaderSize) {
    MarkDeleted(out);
    return false;
  }
  CopyHeaderFields(DecodeFidoMsgHeader(std::span<const uint8_t, kFidoMsgHeaderSize>(
                       buf->data(), kFidoMsgHeaderSize)),
                   out);
  return true;
}

}  // namespace

std::string FidoMessagePath(std::string_view dir, int32_t n) {
  return JoinPath(dir, std::to_string(n) + ".msg");
}

FidoMsgHeader FidoHeaderFor(const MessageHeader& in) {
  FidoMsgHeader h;
  CopyHeaderFields(in, &h);
  h.times_read = 1;
  return h;
}

Status ReadFidoMessage(platform::FileSystem& fs, std::string_view path, MessageHeader* out) {
  std::vector<uint8_t> buf;
  Result<bool> whole = ReadWholeFile(fs, path, out, &buf);
  if (!whole.ok()) return whole.status();
  if (*whole) {
    ParseFidoText(std::span<const uint8_t>(buf).subspan(kFidoMsgHeaderSize), out);
  }
  return Status::OK();
}

Status ReadFidoRawMessage(platform::FileSystem& fs, std::string_view path, MessageHeader* out,
                          std::string* text) {
  text->clear();
  std::vector<uint8_t> buf;
  Result<bool> whole = ReadWholeFile(fs, path, out, &buf);
  if (!whole.ok()) return whole.status();
  out->line_count = 0;
  if (*whole) {
    std::string_view body(reinterpret_cast<const char*>(buf.data()) + kFidoMsgHeaderSize,
                          buf.size() - kFidoMsgHeaderSize);
    *text = std::string(body.substr(0, body.find('\0')));
  }
  return Status::OK();
}

Status ReadFidoHeader(platform::FileSystem& fs, std::string_view path, MessageHeader* out) {
  std::unique_ptr<platform::File> file;
  if (!OpenForRead(fs, path, &file)) {
    MarkDeleted(out);
    return Status::OK();
  }
  std::array<uint8_t, kFidoMsgHeaderSize> buf{};
  size_t got = 0;
  KITE_RETURN_IF_ERROR(file->ReadAt(0, buf, &got));
  if (got < buf.size()) {
    MarkDeleted(out);
    return Status::OK();
  }
  CopyHeaderFields(DecodeFidoMsgHeader(buf), out);
  out->line_count = 0;
  return Status::OK();
}

Status WriteFidoMessage(platform::FileSystem& fs, std::string_view path, const MessageHeader& in) {
  return WriteImage(fs, path, FileImage(in, LinesText(in)));
}

Status WriteFidoRawMessage(platform::FileSystem& fs, std::string_view path, const MessageHeader& in,
                           std::string_view text) {
  return WriteImage(fs, path, FileImage(in, RawText(text)));
}

Status RewriteFidoHeader(platform::FileSystem& fs, std::string_view path,
                         const std::function<Status(FidoMsgHeader&)>& edit) {
  auto opened = fs.Open(path, Access::kReadWrite, Create::kOpenExisting);
  if (!opened.ok()) return opened.status();
  platform::File& file = **opened;
  RangeLock lock(file, 0, kFidoMsgHeaderSize);
  KITE_RETURN_IF_ERROR(lock.status());
  std::array<uint8_t, kFidoMsgHeaderSize> buf{};
  size_t got = 0;
  // Erased between the open and the lock: the rewrite would only reach a file
  // nobody can see any more, and the caller is told it is gone.
  Status s = fs.Exists(path) ? file.ReadAt(0, buf, &got)
                             : Status::NotFound(std::string(path) + ": erased meanwhile");
  if (s.ok() && got < buf.size()) s = Status::NotFound(std::string(path) + ": no whole header");
  FidoMsgHeader h;
  if (s.ok()) {
    h = DecodeFidoMsgHeader(buf);
    s = edit(h);
  }
  if (s.ok()) {
    EncodeFidoMsgHeader(h, buf);
    s = file.WriteAt(0, buf);
  }
  return lock.ReleaseWith(s);
}

Status UpdateFidoHeader(platform::FileSystem& fs, std::string_view path, const MessageHeader& in) {
  return RewriteFidoHeader(fs, path, [&in](FidoMsgHeader& h) {
    h = FidoHeaderFor(in);
    return Status::OK();
  });
}

Result<int32_t> HighestFidoMessage(platform::FileSystem& fs, std::string_view dir) {
  std::vector<platform::DirEntry> entries;
  Status s = fs.List(dir.empty() ? std::string_view(".") : dir, "*.MSG", &entries);
  if (s.IsNotFound()) return 0;
  KITE_RETURN_IF_ERROR(s);
  int32_t highest = 0;
  for (const platform::DirEntry& e : entries) {
    if (e.is_dir) continue;
    std::string_view stem = std::string_view(e.name).substr(0, e.name.find('.'));
    int32_t n = 0;
    auto [ptr, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), n);
    if (ec != std::errc() || ptr != stem.data() + stem.size() || n <= 0) continue;
    highest = std::max(highest, n);
  }
  return highest;
}

namespace {

// The other letter cases of ".msg" than FidoMessagePath's own.
constexpr std::string_view kOtherCases[] = {"MSG", "Msg", "mSg", "msG", "MSg", "MsG", "mSG"};

// Whether number n is taken under another letter case of its extension.
bool TakenInOtherCase(platform::FileSystem& fs, std::string_view dir, int32_t n) {
  const std::string stem = FidoMessagePath(dir, n);  // "...\<n>.msg"
  std::string name = stem.substr(0, stem.size() - 3);
  for (std::string_view ext : kOtherCases) {
    if (fs.ExistsAsWritten(name + std::string(ext))) return true;
  }
  return false;
}

bool Taken(platform::FileSystem& fs, std::string_view dir, int32_t n) {
  return fs.ExistsAsWritten(FidoMessagePath(dir, n)) || TakenInOtherCase(fs, dir, n);
}

// The highest number from a sound hint, -1 when it is not sound.
int32_t HighestFromHint(platform::FileSystem& fs, std::string_view dir, int32_t hint) {
  if (hint <= 0 || hint > kMaxMessageNumber || !Taken(fs, dir, hint)) return -1;
  int32_t top = hint;
  for (int32_t n = top + 1, misses = 0; misses < kFidoProbeGap && n <= kMaxMessageNumber; ++n) {
    if (Taken(fs, dir, n)) {
      top = n;
      misses = 0;
    } else {
      ++misses;
    }
  }
  return top;
}

// 0 for a new or damaged hint: nothing to go by.
Result<int32_t> ReadFidoHint(platform::File& file) {
  std::array<uint8_t, kFidoHintSize> buf{};
  size_t got = 0;
  KITE_RETURN_IF_ERROR(file.ReadAt(0, buf, &got));
  if (got < buf.size()) return 0;
  const uint32_t n = GetU32LE(buf, 0);
  return n > static_cast<uint32_t>(kMaxMessageNumber) ? 0 : static_cast<int32_t>(n);
}

}  // namespace

Result<int32_t> HighestFidoMessageHinted(platform::FileSystem& fs, std::string_view dir) {
  auto file = fs.Open(JoinPath(dir, kFidoHintFile), Access::kRead, Create::kOpenExisting);
  if (file.ok()) {
    RangeLock lock(**file, 0, kFidoHintSize, platform::Wait::kBlock, platform::LockMode::kShared);
    if (lock.status().ok()) {
      Result<int32_t> hint = ReadFidoHint(**file);
      const int32_t top = hint.ok() ? HighestFromHint(fs, dir, *hint) : -1;
      if (top >= 0) return top;
    }
  }
  return HighestFidoMessage(fs, dir);
}

namespace {

Status AreaFull(std::string_view dir) {
  return Status::Full("Fido area " + std::string(dir) + " is full (" +
                      std::to_string(kMaxMessageNumber) + " messages)");
}

// The hint's bytes after message n was stored. The message is stored: a hint
// left unwritten costs the next writer a listing.
void WriteFidoHint(platform::File* hint_file, int32_t n) {
  if (!hint_file) return;
  std::array<uint8_t, kFidoHintSize> buf{};
  PutU32LE(buf, 0, static_cast<uint32_t>(n));
  (void)hint_file->WriteAt(0, buf);
}

// Where the file system cannot rename without replacing: the number is taken
// by exclusive create of "<n>.msg" and the message written into it in one
// write, so a reader sees the file shorter than a header (deleted) or whole;
// a writer killed between the two leaves the short file.
Result<int32_t> WriteNewInPlace(platform::FileSystem& fs, std::string_view dir, int32_t top,
                                const std::vector<uint8_t>& image, platform::File* hint_file) {
  for (int32_t n = top + 1; n <= kMaxMessageNumber; ++n) {
    const std::string path = FidoMessagePath(dir, n);
    auto file = fs.CreateNewAsWritten(path);
    if (!file.ok()) {
      // Taken by another writer (or by anything else of that name).
      if (file.status().IsAlreadyExists() || fs.Exists(path)) continue;
      return file.status();
    }
    if (TakenInOtherCase(fs, dir, n)) {
      // Another program's message of this number: ours must not stand beside it.
      file->reset();
      fs.Remove(path);
      continue;
    }
    Status s = (*file)->WriteAt(0, image);
    if (!s.ok()) {
      file->reset();
      fs.Remove(path);
      return s;
    }
    WriteFidoHint(hint_file, n);
    return n;
  }
  return AreaFull(dir);
}

// The file the new message is written to before it gets its number, opened
// for writing, empty; *path is its name. Under the hint's lock it is always
// kFidoNewFile: whatever is found there was left by a writer that died, and
// is removed first (not cut: on a file system that links instead of
// renaming it may still be a second name of a stored message). Without the
// hint, writers are not kept apart, and each takes a name of its own by
// exclusive create.
Result<std::unique_ptr<platform::File>> CreateNewMessageFile(platform::FileSystem& fs,
                                                             std::string_view dir, bool hinted,
                                                             std::string* path) {
  if (hinted) {
    *path = JoinPath(dir, kFidoNewFile);
    Status gone = fs.Remove(*path);
    if (!gone.ok() && !gone.IsNotFound()) return gone;
    return fs.CreateNewAsWritten(*path);
  }
  for (int k = 0; k < kFidoUnhintedNewFiles; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", kFidoUnhintedNewStem.data(), k);
    *path = JoinPath(dir, name);
    auto file = fs.CreateNewAsWritten(*path);
    if (file.ok() || !file.status().IsAlreadyExists()) return file;
  }
  return Status::Busy("no free name for a new message in " + std::string(dir));
}

}  // namespace

Result<int32_t> WriteNewFidoMessage(platform::FileSystem& fs, std::string_view dir,
                                    const MessageHeader& in, const std::string* raw_text) {
  const std::vector<uint8_t> image = FileImage(in, raw_text ? RawText(*raw_text) : LinesText(in));
  // The hint's lock makes this program's writers take turns; others are kept
  // apart by the exclusive rename alone. Without a hint file (a directory we
  // may not write), every number comes from a listing.
  std::unique_ptr<platform::File> hint_file;
  if (auto f = fs.Open(JoinPath(dir, kFidoHintFile), Access::kReadWrite, Create::kOpenOrCreate);
      f.ok()) {
    hint_file = std::move(f.value());
  }
  std::optional<RangeLock> lock;
  int32_t top = -1;
  if (hint_file) {
    lock.emplace(*hint_file, 0, kFidoHintSize);
    KITE_RETURN_IF_ERROR(lock->status());
    Result<int32_t> hint = ReadFidoHint(*hint_file);
    if (!hint.ok()) return hint.status();
    top = HighestFromHint(fs, dir, *hint);
  }
  if (top < 0) {
    Result<int32_t> listed = HighestFidoMessage(fs, dir);
    if (!listed.ok()) return listed.status();
    top = *listed;
  }
  // The whole message is written and made durable under a name no program
  // reads as a message, and only then given its number: a writer killed on
  // the way (or a power cut) never leaves an empty or partial "<n>.msg".
  std::string new_path;
  auto file = CreateNewMessageFile(fs, dir, hint_file != nullptr, &new_path);
  if (!file.ok()) return file.status();
  Status s = (*file)->WriteAt(0, image);
  if (s.ok()) s = (*file)->Sync();
  file->reset();
  if (!s.ok()) {
    fs.Remove(new_path);
    return s;
  }
  for (int32_t n = top + 1; n <= kMaxMessageNumber; ++n) {
    const std::string path = FidoMessagePath(dir, n);
    s = fs.RenameNoReplace(new_path, path);
    if (s.IsAlreadyExists()) continue;
    if (s.IsNotSupported()) {
      fs.Remove(new_path);
      return WriteNewInPlace(fs, dir, n - 1, image, hint_file.get());
    }
    if (!s.ok()) {
      fs.Remove(new_path);
      return s;
    }
    if (TakenInOtherCase(fs, dir, n) && fs.RenameNoReplace(path, new_path).ok()) {
      // Another program's message of this number: ours must not stand beside
      // it. (Should the name have been taken meanwhile, ours stays there:
      // beside theirs, with nothing written over.)
      continue;
    }
    WriteFidoHint(hint_file.get(), n);
    return n;
  }
  fs.Remove(new_path);
  return AreaFull(dir);
}

Result<uint16_t> ReadFidoLastread(platform::FileSystem& fs, std::string_view dir) {
  const std::string path = JoinPath(dir, "lastread");
  auto file = fs.Open(path, Access::kRead, Create::kOpenExisting);
  if (!file.ok()) return file.status();
  std::array<uint8_t, 2> buf{};
  size_t got = 0;
  KITE_RETURN_IF_ERROR((*file)->ReadAt(0, buf, &got));
  if (got < buf.size()) return Status::Corruption(path, 0);
  return GetU16LE(buf, 0);
}

Status WriteFidoLastread(platform::FileSystem& fs, std::string_view dir, uint16_t number) {
  auto file = fs.Open(JoinPath(dir, "lastread"), Access::kReadWrite, Create::kOpenOrCreate);
  if (!file.ok()) return file.status();
  std::array<uint8_t, 2> buf{};
  PutU16LE(buf, 0, number);
  // Written over the old value before cutting, so a reader never finds it empty.
  KITE_RETURN_IF_ERROR((*file)->WriteAt(0, buf));
  return (*file)->Truncate(buf.size());
}

}  // namespace kite::msgbase
