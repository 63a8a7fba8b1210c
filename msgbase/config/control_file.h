// Kite-<node>.CTL: a node's scalar settings (HostConfig) and its fifteen tables.
//
// The file is read once at start-up; every table is read-only afterwards and is
// kept in file order, which is the order of lookups and listings. Reading never
// fails on content: malformed numbers read as 0, short rows get empty fields,
// and anything that would be unsafe or would write outside a record's fields is
// refused or made strict and reported in `warnings` (start-up shows them on the
// console and writes them to the caller log).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

// An access level plus flags A..H. Passed by a caller with at least `level` who
// holds every flag named.
struct AccessSpec {
  uint8_t level = 0;
  std::array<bool, 8> flags{};  // A..H

  bool Admits(int caller_level, const std::array<bool, 8>& caller_flags) const;
  bool operator==(const AccessSpec&) const = default;
};

struct HostConfig {
  std::string bbs_name = "KITE-3 BBS";
  std::string sysop_name = "Ashdown";
  std::string origin = "The Not-Yet-Named BBS";
  int zone = 8;
  int net = 9999;
  int node = 99;
  std::string msg_path = "K:\\MESSAGE\\";
  bool vxms = false;
  std::string user_file = "Users.kt3";
  std::string catalog_file = "Filecat.kt3";
  std::string new_user_file = "Newuser.kt3";
  std::string prelog_file = "Prelog.kt3";
  std::string graphics_help_file = "Grafhelp.kt3";
  std::string unval_menu = "ZZZZZZ";
  // Slots 1..20 ([0] unused), filled in order by MENUS lines.
  std::array<std::string, 21> menu_names{};
  int screen_size = 25;
  bool color = false;
  int lock_baud = 255;  // 255: no lock
  std::string home_code = "602";
  bool long_dist_callback = false;
  int post_gen = 0;
  int forward_access = 100;
  int kill_msg_access = 100;             // byte
  int read_val_access = 100;             // byte
  std::string comment_name = "Ashdown";  // 20
  int comment_area = 1;                  // byte
  int days_to_del = 60;
  bool use_lastreads = false;
  bool shell_to_confmail = false;
  bool log_verbose = false;  // LOGLEVEL VERBOSE
  std::string dir_info_path = "c:\\kite3\\dirinfo";
  std::string playpen;
  // The mailer's outbound folder for our own zone (binkd's `outbound`); other
  // zones are its ".<zzz>" siblings. Empty: nothing can be queued.
  std::string outbound;
  // Folders whose files the sysop may attach: every value of every
  // ATTACHPATH line.
  std::vector<std::string> attach_paths;
  // The folder of the CD-ROM lists (CDROM.DIR, CDROM1..4.DIR, CDFILES.LST).
  std::string cdrom_path = "I:\\CDROM\\";
  std::vector<std::string> zip_exts;  // at most 20, 3 characters each
  bool no_upload_time = false;
  int chat_sound = 1;
  int message_header_color = 11;
  int message_text_color = 15;
  int hilight_color = 15;
  int prompt_color = 11;
  int scan_bar_color = 14;
  int scan_line_color = 15;
  int chat_sysop_color = 14;
  int chat_user_color = 10;
  int area_line_color = 11;
  int board_desc_color = 11;
  int area_desc_color = 11;
  int menu_line_color = 3;
  int top_upload_time = 0;
  int top_post_time = 0;
  int top_caller_time = 0;
  int top_x_uploader = 7;
  int top_x_poster = 7;
  int top_x_caller = 7;
  int max_top_time = 255;
  // The user list shows where callers live only to the sysop and to callers
  // of at least this level.
  int user_list_level = 255;  // byte
  // Validating a user raises a lower level to this one (0: the level stays).
  int validated_level = 0;  // byte
};

enum class Audience : char { kAll = 'A', kValidated = 'V', kUnvalidated = 'U' };

struct MenuEntry {
  uint8_t menu = 0;
  char key = 0;  // upper case; 0 for none
  AccessSpec access;
  Audience audience = Audience::kAll;
  bool pause = false;  // clear before, wait for a key after
  bool post_ratio_check = false;
  bool upload_ratio_check = false;
  int command = 0;
  std::string description;  // 60

  bool Admits(bool validated) const;  // the audience test only
};

inline constexpr int kAreaKindEcho = 0, kAreaKindNet = 1, kAreaKindB = 2, kAreaKindAuto = 3;

struct AreaEntry {
  int number = 0;
  std::string base_name;  // 25, upper case: VX file name
  std::string name;       // 25, '_' shown as space
  std::string path;       // 60, upper case: Fido directory
  int kind = kAreaKindEcho;
  bool international = false;
  char privacy = 0;   // 'Y' private, 'A' aliases, 'B' both
  char reserved = 0;  // column 7, kept only
  AccessSpec access;
  int purge_count = 0;
  std::string description;  // 60, from DESCTABLE

  bool private_allowed() const { return privacy == 'Y' || privacy == 'B'; }
  bool alias_allowed() const { return privacy == 'A' || privacy == 'B'; }
  // `path` without its trailing "\" or "/": the folder as the message base
  // takes it, and the one a file name is joined to with a "\".
  std::string Folder() const;
};

inline constexpr size_t kMaxConferenceAreas = 25;

struct ConferenceEntry {
  uint8_t number = 0;
  std::string name;  // 30
  int first_area = 0;
  uint8_t file_area = 0;
  AccessSpec access;
  std::string welcome_file;  // 60
  uint8_t welcome_count = 0;
  std::string bulletin_file;  // 60
  uint8_t bulletin_count = 0;
  std::string sigop = "None";        // 30, CON2TABLE
  std::string menu_file = "None";    // 60, CON2TABLE
  std::string help_file = "None";    // 60, CON2TABLE
  std::string description = "None";  // 60, CON3TABLE
  std::vector<uint8_t> areas;        // at most 25
};

struct DoorEntry {
  char id = 0;  // upper case
  AccessSpec access;
  char mode = 0;            // 'E': the host ends and the outer batch file runs the door
  std::string command;      // 60
  std::string description;  // 60
};

struct AccessEntry {
  uint8_t level = 0;
  std::string name;  // 30
  uint8_t post_ratio = 0;
  uint8_t upload_ratio = 0;
  uint8_t logon_conference = 0;
  uint8_t time_limit = 0;  // minutes per day
  std::string file_area_list_file;
  std::string area_list_file;
  std::string door_list_file;
};

struct DirEntry {
  uint8_t number = 0;
  uint8_t second = 0;  // kept only
  bool upload = false;
  std::string path;  // 60
};

struct ProtocolEntry {
  char letter = 0;             // upper case
  std::string name;            // 20
  bool batch = false;          // 'Y' or 'B'
  bool bidirectional = false;  // 'B'
  double efficiency = 0;
  std::string description;  // 60
};

struct FileAreaEntry {
  uint8_t number = 0;
  AccessSpec access;
  std::string name;         // 20
  std::string description;  // 60
};

struct ComputerEntry {
  uint8_t number = 0;
  std::string name;  // 40
};

struct TopicEntry {
  uint8_t number = 0;
  std::string name;       // 25
  std::string text_file;  // 255
  uint8_t area = 0;
  uint8_t vote = 0;
  std::string description;  // 80
};

struct VoteEntry {
  uint8_t number = 0;
  std::string name;  // 20
  bool mandatory = false;
  std::string text_file;                  // 80
  std::string description;                // 80
  std::array<std::string, 11> answers{};  // [1..10], 60 each
};

using MenuTable = std::vector<MenuEntry>;
using AreaTable = std::vector<AreaEntry>;
using ConferenceTable = std::vector<ConferenceEntry>;
using DoorTable = std::vector<DoorEntry>;
using AccessTable = std::vector<AccessEntry>;
using DirTable = std::vector<DirEntry>;
using ProtocolTable = std::vector<ProtocolEntry>;
using FileAreaTable = std::vector<FileAreaEntry>;
using ComputerTable = std::vector<ComputerEntry>;
using TopicTable = std::vector<TopicEntry>;
using VoteTable = std::vector<VoteEntry>;

struct ControlFile {
  HostConfig config;
  MenuTable menus;
  AreaTable areas;
  ConferenceTable conferences;
  DoorTable doors;
  AccessTable access;
  DirTable dirs;
  ProtocolTable protocols;
  FileAreaTable file_areas;
  ComputerTable computers;
  TopicTable topics;
  VoteTable votes;
  // What the sysop should fix, one line each.
  std::vector<std::string> warnings;

  // Lookups. Areas: the last row with the number wins; the others: the first.
  const AreaEntry* FindArea(int number) const;
  const ConferenceEntry* FindConference(int number) const;
  const VoteEntry* FindVote(int number) const;
  const TopicEntry* FindTopic(int number) const;
  const FileAreaEntry* FindFileArea(int number) const;
  const DoorEntry* FindDoor(char id) const;              // letter case ignored
  const ProtocolEntry* FindProtocol(char letter) const;  // letter case ignored
  // The entry for (menu, key) whose audience admits the caller; the last such
  // row wins. Level and flags are checked by the caller.
  const MenuEntry* FindMenuEntry(int menu, char key, bool validated) const;
  // The row with the greatest level in 1..level (the first of equal rows); an
  // all-zero entry when none qualifies.
  AccessEntry ApplicableAccess(int level) const;
};

// "Kite-" + node + ".CTL".
std::string ControlFileName(int node);

// Parses the text of a control file.
ControlFile ParseControlFile(std::string_view text);
// Reads and parses `path`. IOError/NotFound from the file system.
Result<ControlFile> LoadControlFile(platform::FileSystem& fs, std::string_view path);

// vxreader's view of the file: the rows between a line that is exactly
// "AREATABLE" and "ENDAREATABLE", column 8 read as a plain level (letters make
// it invalid: sysop-only), no descriptions; every other line is ignored.
AreaTable ParseReaderAreaTable(std::string_view text, std::vector<std::string>* warnings);

// The pieces, for the fuzz target and tests.
// Splits a keyword line: at most 10 values of at most 75 characters.
std::vector<std::string> SplitKeywordLine(std::string_view line);
// Splits a row into `columns` columns; the last takes the rest of the line.
std::vector<std::string> SplitRow(std::string_view line, size_t columns);
// The ordinary text-to-number conversion: 0 for text that is not a number.
long TextToNumber(std::string_view text);
// False when the text is no AccessSpec (then *spec is sysop-only, level 255).
bool ParseAccessSpec(std::string_view text, AccessSpec* spec);

}  // namespace kite::msgbase

// The board's commands use these names as their own.
namespace kite::host {
using msgbase::AccessSpec;
using msgbase::HostConfig;
using msgbase::Audience;
using msgbase::MenuEntry;
using msgbase::AreaEntry;
using msgbase::ConferenceEntry;
using msgbase::DoorEntry;
using msgbase::AccessEntry;
using msgbase::DirEntry;
using msgbase::ProtocolEntry;
using msgbase::FileAreaEntry;
using msgbase::ComputerEntry;
using msgbase::TopicEntry;
using msgbase::VoteEntry;
using msgbase::ControlFile;
using msgbase::AreaTable;
using msgbase::MenuTable;
using msgbase::ConferenceTable;
using msgbase::DoorTable;
using msgbase::AccessTable;
using msgbase::DirTable;
using msgbase::ProtocolTable;
using msgbase::FileAreaTable;
using msgbase::ComputerTable;
using msgbase::TopicTable;
using msgbase::VoteTable;
using msgbase::ControlFileName;
using msgbase::ParseControlFile;
using msgbase::LoadControlFile;
using msgbase::ParseReaderAreaTable;
using msgbase::SplitKeywordLine;
using msgbase::SplitRow;
using msgbase::TextToNumber;
using msgbase::ParseAccessSpec;
using msgbase::kMaxConferenceAreas;
using msgbase::kAreaKindEcho;
using msgbase::kAreaKindNet;
using msgbase::kAreaKindB;
using msgbase::kAreaKindAuto;
}  // namespace kite::host
