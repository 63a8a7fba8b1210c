/*
 * Offers whole-file operations over a platform::FileSystem and runs shell commands through a
 * ProcessRunner. Failures travel back as the Status of the step that failed, except in FileExists,
 * which turns them into false. CopyFile depends on its order: fill the work file, close it, then
 * rename it over the target.
 */
#include "msgbase/util/files.h"

#include <string>
#include <vector>

namespace kite::msgbase {

using platform::Access;
using platform::Create;

bool FileExists(platform::FileSystem& fs, std::string_view name) {
  return fs.Open(name, Access::kRead, Create::kOpenExisting).ok();
}

Result<std::string> ReadWholeFile(platform::FileSystem& fs, std::string_view path) {
  auto file = fs.Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!file.ok()) return file.status();
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR((*file)->Size(&size));
  std::string text(size, '\0');
  size_t got = 0;
  KITE_RETURN_IF_ERROR((*file)->ReadAt(
      0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()), &got));
  // The read may deliver fewer bytes than Size reported; without the cut the text would end in
  // NULs.
  text.resize(got);
  return text;
}

Status EraseFile(platform::FileSystem& fs, std::string_view name) { return fs.Remove(name); }

Status CopyFile(platform::FileSystem& fs, std::string_view source, std::string_view target) {
  auto in = fs.Open(source, Access::kRead, Create::kOpenExisting);
  if (!in.ok()) return in.status();
  std::string work = std::string(target) + ".$CP";
  auto out = fs.Open(work, Access::kReadWrite, Create::kTruncate);
  if (!out.ok()) return out.status();

  Status s;
  std::vector<uint8_t> block(kCopyBlockSize);
  uint64_t off = 0;
  for (;;) {
    size_t got = 0;
    s = (*in)->ReadAt(off, block, &got);
    // A read of 0 bytes ends an empty source or one that fills its last block: 2048 bytes take one
    // full read and one empty one.
    if (!s.ok() || got == 0) break;
    s = (*out)->WriteAt(off, std::span<const uint8_t>(block.data(), got));
    if (!s.ok()) break;
    off += got;
    if (got < block.size()) break;  // the last, short block
  }
  // Closes the work file on success and failure alike, since some systems refuse to rename or
  // remove an open file.
  out->reset();
  // The rename's result goes into s too, so a failed rename also leads to the removal below.
  if (s.ok()) s = fs.Rename(work, target);
  if (!s.ok()) fs.Remove(work);  // best effort: the failure that matters is `s`
  return s;
}

Result<int> RunCommand(platform::ProcessRunner& runner, std::string_view command,
                       const std::function<void(std::string_view)>& show_line,
                       const platform::RunOptions& options) {
  // Calling an empty std::function throws, hence the test.
  if (show_line) show_line(command);
  return runner.RunShell(command, options);
}

}  // namespace kite::msgbase
