// Control files from a sysop's editor: any bytes must parse, and what the
// tables hold must stay inside the fields the records have.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "msgbase/config/control_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kite::host::ControlFile cf = kite::host::ParseControlFile(text);
  if (cf.config.screen_size < 25 || cf.config.screen_size > 60) std::abort();
  if (cf.config.kill_msg_access < 0 || cf.config.kill_msg_access > 255) std::abort();
  for (const auto& a : cf.areas) {
    if (a.number < 1 || a.number > 200) std::abort();
  }
  for (const auto& c : cf.conferences) {
    if (c.number < 1 || c.number > 188 || c.areas.size() > 25) std::abort();
    for (uint8_t a : c.areas) {
      if (a < 1 || a > 200) std::abort();
    }
  }
  for (const auto& v : cf.votes) {
    if (v.number < 1 || v.number > 11) std::abort();
  }
  std::vector<std::string> warnings;
  for (const auto& a : kite::host::ParseReaderAreaTable(text, &warnings)) {
    if (a.number < 1 || a.number > 200) std::abort();
  }
  return 0;
}
