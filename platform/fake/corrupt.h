// Test corrupters over any FileSystem, for checking that damaged files give a
// clear error and lose nothing else. (MemFileSystem has its own, which also
// bypass its fault injection.)
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace kite::platform {

// Cuts the file to `size` bytes (a larger size leaves it alone).
Status TruncateTo(FileSystem& fs, std::string_view path, uint64_t size);
// Inverts every bit of the byte at `offset`; InvalidArgument past the end.
Status FlipByte(FileSystem& fs, std::string_view path, uint64_t offset);

}  // namespace kite::platform
