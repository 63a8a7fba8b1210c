#include "host/nodes/drop_files.h"

#include <algorithm>
#include <string_view>

#include "host/core/session.h"
#include "host/nodes/node_text.h"
#include "msgbase/records/board_file_names.h"
#include "platform/serial_line.h"

namespace kite::host {

namespace {

// "MMDDYY" as "MM/DD/YY"; anything else as "01/01/80".
std::string SlashedDate(const std::string& mmddyy) {
  const bool digits = std::all_of(mmddyy.begin(), mmddyy.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  if (mmddyy.size() != 6 || !digits) return "01/01/80";
  return mmddyy.substr(0, 2) + "/" + mmddyy.substr(2, 2) + "/" + mmddyy.substr(4, 2);
}

// The texts as a door may read them: the names come from the user file, and
// what a door shows must not drive its terminal, and a line break would
// shift every later line of the file.
DropInfo Clean(DropInfo d) {
  for (std::string* text : {&d.bbs_name, &d.sysop_name, &d.user_name, &d.alias, &d.city,
                            &d.state, &d.voice_phone, &d.data_phone}) {
    *text = Printable(*text);
  }
  return d;
}

Status WriteLines(platform::FileSystem& fs, const std::string& path,
                  const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kTruncate);
  if (!f.ok()) return f.status();
  return (*f)->WriteAt(
      0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::pair<std::string, std::string> SplitName(const std::string& name) {
  const size_t blank = name.find(' ');
  if (blank == std::string::npos) return {name, ""};
  std::string last;
  for (char c : name.substr(blank + 1)) {
    if (c != ' ') last += c;
  }
  return {name.substr(0, blank), last};
}

DropInfo DropInfoFromSession(Session& s) {
  DropInfo d;
  const HostConfig& c = s.config();
  d.bbs_name = c.bbs_name;
  d.sysop_name = c.sysop_name;
  d.node = s.node;
  d.local = s.local || !s.has_io() || s.io().local();
  d.port = d.local ? 0 : s.port;
  d.port_speed = d.local ? 0 : s.port_speed;
  if (!d.local && s.has_io() && s.io().line() != nullptr) {
    d.telnet = s.io().line()->kind() == platform::LineKind::kTelnet;
    d.line_fd = s.io().line()->fd();
  }
  const UserRecord& u = s.user;
  d.user_name = u.name;
  d.alias = u.alias;
  d.city = u.city;
  d.state = u.state;
  d.voice_phone = u.voice_phone;
  d.data_phone = u.data_phone;
  d.last_call_date = u.last_call_date;
  d.graphics_mode = u.graphics_mode;
  d.access_level = u.access_level;
  d.minutes_left = s.has_io() ? std::max(0, s.io().MinutesLeft()) : 0;
  d.user_number = s.user_number;
  d.logons = u.logons;
  d.uploads = u.uploads;
  d.downloads = u.downloads;
  d.screen_lines = 24;
  d.expert = u.expert();
  d.conference = s.conference.number;
  return d;
}

std::vector<std::string> DorinfoLines(const DropInfo& raw) {
  const DropInfo d = Clean(raw);
  const auto [sysop_first, sysop_last] = SplitName(d.sysop_name);
  const auto [first, last] = SplitName(d.user_name);
  return {
      d.bbs_name,
      sysop_first,
      sysop_last,
      d.local ? "COM0" : "COM" + std::to_string(d.port),
      // Door kits read a number here; a local caller has speed 0.
      (d.local ? std::string("0") : std::to_string(d.port_speed)) + " BAUD,N,8,1",
      " 0",
      first,
      last,
      d.city + "," + d.state,
      std::to_string(d.graphics_mode),
      std::to_string(d.access_level),
      std::to_string(d.minutes_left),
  };
}

std::vector<std::string> Door32Lines(const DropInfo& raw) {
  const DropInfo d = Clean(raw);
  const int comm_type = d.local ? 0 : (d.telnet ? 2 : 1);
  return {
      std::to_string(comm_type),
      std::to_string(d.local ? 0 : std::max(0, d.line_fd)),
      std::to_string(d.local ? 0 : d.port_speed),
      "Kite-3 2.4",
      std::to_string(d.user_number),
      d.user_name,
      d.alias.empty() ? d.user_name : d.alias,
      std::to_string(d.access_level),
      std::to_string(d.minutes_left),
      d.graphics_mode >= 2 ? "1" : "0",
      std::to_string(d.node),
  };
}

std::vector<std::string> DoorSysLines(const DropInfo& raw) {
  const DropInfo d = Clean(raw);
  const auto yn = [](bool b) { return std::string(b ? "Y" : "N"); };
  const std::string speed = std::to_string(d.local ? 0 : d.port_speed);
  return {
      d.local ? "COM0:" : "COM" + std::to_string(d.port) + ":",  // 1 port
      speed,                                                     // 2 caller's speed
      "8",                                                       // 3 data bits
      std::to_string(d.node),                                    // 4 node
      speed,                                                     // 5 port speed
      "Y",                                                       // 6 screen shown
      "N",                                                       // 7 printer
      "Y",                                                       // 8 page bell
      "Y",                                                       // 9 caller alarm
      d.user_name,                                               // 10
      d.city + ", " + d.state,                                   // 11 calling from
      d.voice_phone,                                             // 12
      d.data_phone,                                              // 13
      "",  // 14 password: never handed to an outside program
      std::to_string(d.access_level),            // 15
      std::to_string(d.logons),                  // 16 times on
      SlashedDate(d.last_call_date),             // 17 last call
      std::to_string(d.minutes_left * 60),       // 18 seconds left
      std::to_string(d.minutes_left),            // 19 minutes left
      d.graphics_mode >= 2 ? "GR" : "NG",        // 20 graphics
      std::to_string(d.screen_lines),            // 21 page length
      yn(d.expert),                              // 22 expert
      std::to_string(d.conference),              // 23 conferences
      std::to_string(d.conference),              // 24 conference of the door
      "12/31/99",                                // 25 expiry: none
      std::to_string(d.user_number),             // 26 user record
      "Z",                                       // 27 protocol
      std::to_string(d.uploads),                 // 28
      std::to_string(d.downloads),               // 29
      "0",                                       // 30 K downloaded today
      "9999",                                    // 31 K limit a day
      "01/01/80",                                // 32 birth date: not kept
      ".",                                       // 33 main folder
      ".",                                       // 34 general folder
      d.sysop_name,                              // 35
      d.alias.empty() ? d.user_name : d.alias,   // 36
      "00:00",                                   // 37 event time
      "Y",                                       // 38 error-correcting link
      d.graphics_mode >= 2 ? "Y" : "N",          // 39 ANSI in the NG mode
      "Y",                                       // 40 record locking
      "7",                                       // 41 default colour
      "0",                                       // 42 time credits
      SlashedDate(d.last_call_date),             // 43 last new-files scan
      "00:00",                                   // 44 time of this call
      "00:00",                                   // 45 time of last call
      "9999",                                    // 46 files a day
      "0",                                       // 47 files today
      "0",                                       // 48 K uploaded
      "0",                                       // 49 K downloaded
      "",                                        // 50 comment
      "0",                                       // 51 doors opened
      "0",                                       // 52 messages left
  };
}

std::string NodeDropFolder(int node) { return "NODE" + std::to_string(node); }

Status WriteDropFiles(Session& s) {
  platform::FileSystem& fs = s.fs();
  const DropInfo d = DropInfoFromSession(s);
  KITE_RETURN_IF_ERROR(WriteLines(fs, msgbase::DorinfoFileName(s.node), DorinfoLines(d)));
  const std::vector<std::string> door32 = Door32Lines(d);
  const std::vector<std::string> door_sys = DoorSysLines(d);
  KITE_RETURN_IF_ERROR(WriteLines(fs, msgbase::kDoor32FileName, door32));
  KITE_RETURN_IF_ERROR(WriteLines(fs, msgbase::kDoorSysFileName, door_sys));
  const std::string folder = NodeDropFolder(s.node);
  KITE_RETURN_IF_ERROR(fs.MakeDir(folder));
  KITE_RETURN_IF_ERROR(WriteLines(fs, folder + "/" + msgbase::kDoor32FileName, door32));
  return WriteLines(fs, folder + "/" + msgbase::kDoorSysFileName, door_sys);
}

}  // namespace kite::host
