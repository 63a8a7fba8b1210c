// The drop files a door reads to learn who the caller is: the classic
// dorinfo<node>.def, DOOR32.SYS (what door kits of the last decades read:
// comm type and the inherited connection descriptor) and the 52-line DOOR.SYS.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace kite::host {

class Session;

// What the drop files say, gathered from the session (FromSession) so that the
// texts are pure functions of it.
struct DropInfo {
  std::string bbs_name;
  std::string sysop_name;
  int node = 1;
  bool local = true;
  bool telnet = false;   // the line is a telnet socket (DOOR32.SYS comm type 2)
  int port = 0;          // 1-based serial port; 0 local
  long port_speed = 0;
  int line_fd = -1;      // the descriptor the door inherits as its connection
  std::string user_name;
  std::string alias;
  std::string city;
  std::string state;
  std::string voice_phone;
  std::string data_phone;
  std::string birth_date;      // "MMDDYY"
  std::string last_call_date;  // "MMDDYY"
  int graphics_mode = 0;       // 0 none, 1 ASCII, 2 colour, 3 music
  int access_level = 0;
  int minutes_left = 0;
  unsigned user_number = 0;
  int logons = 0;
  int uploads = 0;
  int downloads = 0;
  int screen_lines = 24;
  bool expert = false;
  int conference = 1;
};

DropInfo DropInfoFromSession(Session& s);

// The first word of a name and the rest without blanks: "John Q Public" ->
// {"John", "QPublic"}; a single word has an empty last name.
std::pair<std::string, std::string> SplitName(const std::string& name);

// Each list holds the file's lines; the files end every line with CR LF.
std::vector<std::string> DorinfoLines(const DropInfo& d);
std::vector<std::string> Door32Lines(const DropInfo& d);
std::vector<std::string> DoorSysLines(const DropInfo& d);

// The per-node folder ("NODE<n>") where a second copy of DOOR32.SYS and
// DOOR.SYS is written, so doors on two nodes never read each other's caller.
std::string NodeDropFolder(int node);

// Writes dorinfo<node>.def, DOOR32.SYS and DOOR.SYS in the board folder and
// DOOR32.SYS and DOOR.SYS in NodeDropFolder(node) too.
Status WriteDropFiles(Session& s);

}  // namespace kite::host
