// vxreader's settings and area list: VXREADER.CTL, the areas file, the echo
// list and the private descriptions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/util/strings.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::reader {

inline constexpr const char* kReaderControlFile = "VXREADER.CTL";
inline constexpr const char* kNetmailTag = "NETMAIL";
// The reader keeps every area line; this only guards memory against a runaway file.
inline constexpr size_t kMaxReaderAreas = 2000;

struct ReaderSettings {
  std::string areas_file = "AREAS.BBS";
  std::string echo_list = "ECHOLIST.*";
  std::string private_descriptions = "PRIVECHO.TXT";
  std::string netmail, message_path, in_packet_path, in_arcmail_path, temp_path,
      out_packet_path;  // each ends in "\" when set
  int default_days = 3;
  int oneshot_days = 0;
  msgbase::AreaKind kind = msgbase::AreaKind::kFido;
  bool bios_video = false;
  bool ega_vga = false;
  std::string login_name;
  uint16_t own_zone = 0, own_net = 0, own_node = 0, own_point = 0;  // zone 0: not given
  std::string origin;
  // Keyed by the PC scan code of the key (F1..F10 = 59..68, others n + 73).
  std::map<uint8_t, std::string> function_keys;
};

struct ReaderArea {
  std::string tag;          // up to 20
  std::string path;         // up to 80
  std::string description;  // up to 80
  int days = 0;
  msgbase::AreaKind kind = msgbase::AreaKind::kFido;
  bool lastread_loaded = false;
  bool opened = false;  // entered at least once this run
  uint16_t lastread = 0;
  // The host's user record marks this area ignored (its word carries the
  // board's ignore offset); the mark goes back with the lastread.
  bool host_ignored = false;
  std::vector<msgbase::FtnAddress> links;
};

struct ReaderConfig {
  ReaderSettings settings;
  std::vector<ReaderArea> areas;  // the netmail area first
};

// The status lines the start-up prints, in order.
using StatusSink = std::function<void(std::string_view)>;

// Applies one option line (already split) to the settings. False when the
// first word is no option of the reader.
bool ApplyReaderOption(const msgbase::AreasBbsLine& line, ReaderSettings* settings);

// The text of a -FUNCTION option: "^" + letter is that control character, "\0x"
// + two hex digits the character with that code.
std::string DecodeFunctionText(std::string_view text);

// The origin line text from the areas file's origin line: cut at "!", trailing
// blanks removed, "(net/node)" appended when any of "(", "/", ")" is missing.
std::string MakeOriginText(std::string_view origin_line, const msgbase::FtnAddress& own);

// Parses VXREADER.CTL text: the first line is skipped, every other line is an
// option line (area lines there are ignored).
void ParseReaderControl(std::string_view text, ReaderSettings* settings);

// Builds the area list from the areas file text, starting from `settings` as
// VXREADER.CTL left them.
void BuildAreas(std::string_view areas_text, ReaderConfig* config);

// Applies one description file (echo list or private descriptions).
void ApplyDescriptions(std::string_view text, std::vector<ReaderArea>* areas);

// The whole start-up up to the login: VXREADER.CTL when present, the areas
// file, the descriptions. NotFound when the areas file is missing (the status
// line saying so has been sent).
Status LoadReaderConfig(platform::FileSystem& fs, ReaderConfig* config, const StatusSink& status);

// Reads a whole text file.
Result<std::string> ReadTextFile(platform::FileSystem& fs, std::string_view path);

// Replaces `path` with `data` by writing a new file beside it and renaming it
// over the old one, so a crash leaves either the old or the new file.
Status ReplaceFile(platform::FileSystem& fs, std::string_view path, std::string_view data);

using msgbase::UpperCase;
std::string TrimBlanks(std::string_view s);
using msgbase::SplitLines;

}  // namespace kite::reader
