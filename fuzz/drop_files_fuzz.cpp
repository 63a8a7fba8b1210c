// The drop files a door reads, from whatever the caller's record holds: every
// file keeps its line count, no line carries a control byte (a door shows
// them, and a line break would shift every later line), the numbers are the
// numbers given, and the caller's name is on its line.
//
// Input: 12 bytes of numbers and switches, then the texts (bbs, sysop, user,
// alias, city, state, voice and data phone, last call date) separated by 0x00.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/nodes/drop_files.h"
#include "host/nodes/node_text.h"

using namespace kite::host;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The files end each line with CR LF: with no CR, LF or other control byte
// inside a line, the written file has exactly these lines.
void CheckLines(const std::vector<std::string>& lines, size_t want) {
  Check(lines.size() == want);
  for (const std::string& l : lines) {
    for (char c : l) {
      Check(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 126);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  DropInfo d;
  d.node = data[0];
  d.local = (data[1] & 1) != 0;
  d.telnet = (data[1] & 2) != 0;
  d.expert = (data[1] & 4) != 0;
  d.port = data[2] % 9;
  d.port_speed = static_cast<long>(data[3]) * 2400;
  d.line_fd = static_cast<int8_t>(data[4]);
  d.graphics_mode = data[5] % 4;
  d.access_level = data[6];
  d.minutes_left = static_cast<int8_t>(data[7]);
  d.user_number = data[8];
  d.logons = data[9];
  d.uploads = data[10];
  d.downloads = data[11];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 12, size - 12);
  std::string* texts[] = {&d.bbs_name,   &d.sysop_name,  &d.user_name,  &d.alias,
                          &d.city,       &d.state,       &d.voice_phone, &d.data_phone,
                          &d.last_call_date};
  size_t pos = 0;
  for (std::string* t : texts) {
    if (pos > rest.size()) break;
    const size_t end = std::min(rest.find('\0', pos), rest.size());
    *t = std::string(rest.substr(pos, end - pos));
    pos = end + 1;
  }

  CheckLines(DorinfoLines(d), 12);
  CheckLines(Door32Lines(d), 11);
  const std::vector<std::string> door_sys = DoorSysLines(d);
  CheckLines(door_sys, 52);
  Check(door_sys[3] == std::to_string(d.node));
  Check(door_sys[9] == Printable(d.user_name));
  Check(door_sys[13].empty());  // never the password
  Check(door_sys[14] == std::to_string(d.access_level));
  const std::vector<std::string> door32 = Door32Lines(d);
  Check(door32[5] == Printable(d.user_name));
  Check(door32[10] == std::to_string(d.node));
  const auto [first, last] = SplitName(Printable(d.user_name));
  const std::vector<std::string> dorinfo = DorinfoLines(d);
  Check(dorinfo[6] == first && dorinfo[7] == last);
  return 0;
}
