/*
 * Damages an existing file through the ordinary FileSystem calls, opening it for reading and
 * writing without creating it, so a mistyped path is an error and not a new file.
 */
#include "platform/fake/corrupt.h"

namespace kite::platform {

Status TruncateTo(FileSystem& fs, std::string_view path, uint64_t size) {
  auto f = fs.Open(path, Access::kReadWrite, Create::kOpenExisting);
  if (!f.ok()) return f.status();
  uint64_t now = 0;
  KITE_RETURN_IF_ERROR((*f)->Size(&now));
  return size < now ? (*f)->Truncate(size) : Status::OK();
}

Status FlipByte(FileSystem& fs, std::string_view path, uint64_t offset) {
  auto f = fs.Open(path, Access::kReadWrite, Create::kOpenExisting);
  if (!f.ok()) return f.status();
  uint8_t b = 0;
  size_t got = 0;
  KITE_RETURN_IF_ERROR((*f)->ReadAt(offset, {&b, 1}, &got));
  // An OK read may still deliver nothing, so the count decides.
  if (got != 1) return Status::InvalidArgument("flip past the end of " + std::string(path));
  // The XOR changes any value: 0x41 becomes 0xBE.
  b ^= 0xFF;
  return (*f)->WriteAt(offset, {&b, 1});
}

}  // namespace kite::platform
