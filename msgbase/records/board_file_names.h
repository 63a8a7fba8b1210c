// Names of the per-node files the board, its front ends and its outside
// programs hand each other. One place, so that kite3 and kite-telnetd can never
// disagree on a name.
#pragma once

#include <string>

#include "msgbase/records/node_record.h"

namespace kite::msgbase {

// "KITEDOR7.BAT": the command an exit door leaves for the front end to run.
inline std::string DoorFileName(int node) { return "KITEDOR" + std::to_string(node) + ".BAT"; }
// "dorinfo7.def": the classic drop file of a door.
inline std::string DorinfoFileName(int node) { return "dorinfo" + std::to_string(node) + ".def"; }
// "SERV612.BAT": the sysop's batch file of service command 612.
inline std::string ServiceFileName(int command) {
  return "SERV" + std::to_string(command) + ".BAT";
}
// The modern drop files, written beside dorinfo<node>.def in the board folder.
inline constexpr char kDoor32FileName[] = "DOOR32.SYS";
inline constexpr char kDoorSysFileName[] = "DOOR.SYS";
// "KITECON7.SCK": the Unix socket of node 7's console, for kite-console.
inline std::string ConsoleSocketName(int node) {
  return "KITECON" + std::to_string(node) + ".SCK";
}
// The file whose byte n a front end locks while node n serves one of its calls.
inline constexpr char kNodeClaimFile[] = "TELNETD.LCK";

}  // namespace kite::msgbase
