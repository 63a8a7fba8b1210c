#include "msgbase/fido/msgid.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "msgbase/records/file_locks.h"
#include "msgbase/text/body_text.h"
#include "msgbase/util/bytes.h"

namespace kite::msgbase {

uint32_t ClockSerial(const platform::DateTime& now) {
  const int64_t seconds = platform::DaysFromCivil(now.year, now.month, now.day) * 86400 +
                          now.hour * 3600 + now.minute * 60 + now.second;
  return static_cast<uint32_t>(std::max<int64_t>(seconds, 1));
}

Result<uint32_t> NextMsgidSerial(platform::FileSystem& fs, std::string_view path,
                                 uint32_t clock_serial) {
  auto opened = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  if (!opened.ok()) return opened.status();
  platform::File& file = **opened;
  RangeLock lock(file, kWholeFileLockByte, 1);
  KITE_RETURN_IF_ERROR(lock.status());
  std::array<uint8_t, 4> buf{};
  size_t got = 0;
  Status s = file.ReadAt(0, buf, &got);
  uint32_t serial = clock_serial;
  if (s.ok()) {
    const uint32_t last = got == buf.size() ? GetU32LE(buf, 0) : 0;
    // Past the largest serial the count starts again from the clock.
    if (last != UINT32_MAX && last + 1 > serial) serial = last + 1;
    PutU32LE(buf, 0, serial);
    s = file.WriteAt(0, buf);
  }
  s = lock.ReleaseWith(s);
  if (!s.ok()) return s;
  return serial;
}

std::string MsgidLine(const FtnAddress& origin, uint32_t serial) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", serial);
  return std::string(1, kCtrlA) + "MSGID: " + FormatFtnAddress(origin) + " " + hex;
}

std::string KludgeValue(std::span<const std::string> lines, std::string_view name) {
  for (std::string_view line : lines) {
    if (!line.starts_with(kCtrlA) || !line.substr(1).starts_with(name)) continue;
    std::string_view value = line.substr(1 + name.size());
    while (!value.empty() && (value.back() == kCr || value.back() == ' ')) value.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return {};
}

}  // namespace kite::msgbase
