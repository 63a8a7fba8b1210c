/*
 * Builds the reader's configuration from the control file, the areas file and the description
 * lists. LoadReaderConfig runs the steps in order: ParseReaderControl fills the settings,
 * BuildAreas carries them into the areas file and makes the area list, and ApplyDescriptions then
 * adds texts to areas that already exist. Option lines from both files end up in
 * ApplyReaderOption, so they share one set of rules. ReplaceFile stands apart and swaps a file's
 * content by way of a temporary one.
 */
#include "reader/reader_config.h"

#include <algorithm>
#include <cctype>

#include "msgbase/util/files.h"
#include "msgbase/util/strings.h"

namespace kite::reader {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Ends the path with a backslash, so that a file name can be appended directly: c:\mail becomes
// C:\MAIL\.
std::string DirValue(std::string_view v) {
  std::string r = UpperCase(v);
  if (r.empty() || r.back() != '\\') r += '\\';
  return r;
}

// Gives -1 for a character that is no hex digit, which DecodeFunctionText uses to recognise an
// escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = msgbase::UpperChar(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string TrimBlanks(std::string_view s) {
  return msgbase::Trimmed(s, msgbase::kBlanks);
}

// Turns two escapes into single bytes: ^M gives 13, since 'M' is 0x4D and the mask keeps the low
// five bits, and \0x1B gives 27. An incomplete escape, or a ^ without a letter after it, is copied
// as plain text.
std::string DecodeFunctionText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '^' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
      out.push_back(
          static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])) & 0x1F));
      ++i;
    } else if (c == '\\' && i + 4 < text.size() && text[i + 1] == '0' &&
               (text[i + 2] == 'x' || text[i + 2] == 'X') && HexDigit(text[i + 3]) >= 0 &&
               HexDigit(text[i + 4]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 3]) * 16 + HexDigit(text[i + 4])));
      // Skips the four characters after the backslash; the loop steps over the backslash itself.
      i += 4;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Returns false for an unknown option. ParseReaderControl ignores that, while BuildAreas passes it
// back to the areas file parser. Values are turned to capitals before they are stored.
bool ApplyReaderOption(const msgbase::AreasBbsLine& line, ReaderSettings* s) {
  const std::string key = UpperCase(line.field1);
  const std::string value = UpperCase(line.field2);
  const std::string third = UpperCase(line.field3);
  auto number = [&](const std::string& v) {
    return static_cast<int>(msgbase::ParseSettingNumber(v));
  };
  if (key == "-BIOSVIDEO") {
    s->bios_video = true;
  } else if (key == "-EGAVGA") {
    s->ega_vga = true;
  } else if (key == "-AREASBBS") {
    s->areas_file = value;
  } else if (key == "-ECHOLIST") {
    s->echo_list = value;
  } else if (key == "-PRIVECHO") {
    s->private_descriptions = value;
  } else if (key == "-INPACKETPATH") {
    s->in_packet_path = DirValue(value);
  } else if (key == "-NETMAIL") {
    s->netmail = DirValue(value);
  } else if (key == "-INARCMAILPATH") {
    s->in_arcmail_path = DirValue(value);
  } else if (key == "-TEMPPATH") {
    s->temp_path = DirValue(value);
  } else if (key == "-OUTPACKETPATH") {
    s->out_packet_path = DirValue(value);
  } else if (key == "-MESSAGEPATH") {
    s->message_path = DirValue(value);
  } else if (key == "-DEFAULTDAYS") {
    s->default_days = number(value);
  } else if (key == "-DAYS") {
    s->oneshot_days = number(value);
  } else if (key == "-VX") {
    s->kind = msgbase::AreaKind::kVx;
  } else if (key == "-FIDO") {
    s->kind = msgbase::AreaKind::kFido;
  } else if (key == "-FUNCTION") {
    int n = number(value);
    // Scan codes are one byte: anything else names no key.
    if (n >= 1 && n <= 10) {
      // Keys 1 to 10 map to scan codes 59 to 68, F1 to F10.
      s->function_keys[static_cast<uint8_t>(58 + n)] = DecodeFunctionText(third);
    } else if (n > 10 && n + 73 <= 255) {
      // From 11 the codes go on at 84, where the shifted function keys begin. The highest number
      // that fits one byte is 182.
      s->function_keys[static_cast<uint8_t>(n + 73)] = DecodeFunctionText(third);
    }
  } else if (key == "-SYSNAME") {
    // The name may be split over two fields. TrimBlanks removes the blank left over when there is
    // just one. Login takes this name without asking.
    s->login_name = TrimBlanks(value + " " + third);
  } else if (key == "-NODE") {
    msgbase::FtnAddress own = msgbase::ParseNetNode(value);
    s->own_zone = own.zone;
    s->own_net = own.net;
    s->own_node = own.node;
    s->own_point = own.point;
  } else if (key == "-ZONEGATE" || key == "-PASSWORD" || key == "-POINTNET" || key == "-BOSSNODE" ||
             key == "-OUTBOUND") {
    // The utility's options: nothing for the reader.
  } else {
    return false;
  }
  return true;
}

// Text from the first '!' on is cut off, with the blanks before it. The address is added when '(',
// '/' or ')' is missing, so an origin that already carries one does not get a second.
std::string MakeOriginText(std::string_view origin_line, const msgbase::FtnAddress& own) {
  std::string text(origin_line);
  size_t bang = text.find('!');
  if (bang != std::string::npos) text.resize(bang);
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  if (text.find('(') == std::string::npos || text.find('/') == std::string::npos ||
      text.find(')') == std::string::npos) {
    // Tossers and mailers read the full address from the origin line.
    std::string address = std::to_string(own.net) + "/" + std::to_string(own.node);
    // Zone and point appear only when they are not 0: net 100, node 5 gives (100/5), and with zone
    // 2 and point 3 it gives (2:100/5.3).
    if (own.zone != 0) address = std::to_string(own.zone) + ":" + address;
    if (own.point != 0) address += "." + std::to_string(own.point);
    text += "(" + address + ")";
  }
  return text;
}

void ParseReaderControl(std::string_view text, ReaderSettings* settings) {
  std::vector<std::string_view> lines = SplitLines(text);
  // Starts at the second line: the first line of the control file is not read as an option.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = TrimBlanks(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    ApplyReaderOption(msgbase::SplitAreasBbsLine(line), settings);
  }
}

void BuildAreas(std::string_view areas_text, ReaderConfig* config) {
  ReaderSettings& s = config->settings;
  // The areas file continues from where VXREADER.CTL left the settings: its
  // option lines are put in front of the file's first setting line.
  std::string preamble;
  auto dir = [&](const char* option, const std::string& value) {
    // An empty path adds no line, so the parser is not handed an option without a value.
    if (!value.empty()) preamble += std::string(option) + " " + value + "\n";
  };
  dir("-INPACKETPATH", s.in_packet_path);
  dir("-NETMAIL", s.netmail);
  dir("-INARCMAILPATH", s.in_arcmail_path);
  dir("-TEMPPATH", s.temp_path);
  dir("-OUTPACKETPATH", s.out_packet_path);
  dir("-MESSAGEPATH", s.message_path);
  preamble += "-DEFAULTDAYS " + std::to_string(s.default_days) + "\n";
  preamble += "-NODE " + std::to_string(s.own_net) + "/" + std::to_string(s.own_node) + "\n";
  preamble += s.kind == msgbase::AreaKind::kVx ? "-VX\n" : "-FIDO\n";
  if (s.oneshot_days != 0) preamble += "-DAYS " + std::to_string(s.oneshot_days) + "\n";

  std::string text;
  std::vector<std::string_view> lines = SplitLines(areas_text);
  size_t i = 0;
  // Comment lines at the top and the first line after them keep their place. The preamble follows,
  // ahead of the rest, so an option further down in the file comes later than the control file's
  // value.
  while (i < lines.size() && !lines[i].empty() && lines[i][0] == ';') {
    text.append(lines[i]).append("\n");
    ++i;
  }
  if (i < lines.size()) text.append(lines[i++]).append("\n");
  text += preamble;
  for (; i < lines.size(); ++i) text.append(lines[i]).append("\n");

  msgbase::AreasBbs parsed;
  msgbase::ParseAreasBbs(text, &parsed, [&s](const msgbase::AreasBbsLine& line) {
    return ApplyReaderOption(line, &s);
  });
  // The parser has worked through the preamble and the file's own options, so its results replace
  // the settings it started from.
  s.in_packet_path = parsed.in_packet_path;
  s.netmail = parsed.netmail;
  s.in_arcmail_path = parsed.in_arcmail_path;
  s.temp_path = parsed.temp_path;
  s.out_packet_path = parsed.out_packet_path;
  s.message_path = parsed.message_path;
  s.default_days = parsed.default_days;
  s.own_zone = parsed.own_zone;
  s.own_net = parsed.own_net;
  s.own_node = parsed.own_node;
  s.own_point = parsed.own_point;
  // The value has already gone to the parser through the preamble and must not stay in the
  // settings after this load.
  s.oneshot_days = 0;
  s.origin = MakeOriginText(TrimBlanks(parsed.origin), {.net = s.own_net, .node = s.own_node, .zone = s.own_zone, .point = s.own_point});

  config->areas.clear();
  // The netmail area is not taken from the parsed list. It goes in first, at index 0, so the list
  // has an entry even when the file names no areas.
  ReaderArea netmail;
  netmail.tag = kNetmailTag;
  netmail.kind = msgbase::AreaKind::kFido;
  netmail.path = s.netmail;
  netmail.description = "Network message area";
  netmail.days = 999;
  config->areas.push_back(std::move(netmail));
  for (const msgbase::AreaConfig& a : parsed.areas) {
    // The limit includes the netmail area; further areas in the file are left out.
    if (config->areas.size() >= kMaxReaderAreas) break;
    ReaderArea r;
    r.tag = msgbase::Cut(a.tag, 20);
    r.path = msgbase::Cut(a.path, 80);
    r.days = a.days;
    r.kind = a.kind;
    r.links = a.nodes;
    if (r.links.size() > 100) r.links.resize(100);
    config->areas.push_back(std::move(r));
  }
}

// Finds the tag and the description in each list line: "*GARDEN  1 2 Growing things" gives GARDEN
// and "Growing things". Short lines, comments, the heading with SYMBOLIC and lines with a dash in
// the ninth column are passed over.
void ApplyDescriptions(std::string_view text, std::vector<ReaderArea>* areas) {
  for (std::string_view line : SplitLines(text)) {
    if (line.empty() || line[0] == ';' || line.size() <= 5) continue;
    if (line.find("SYMBOLIC") != std::string_view::npos) continue;
    if (line.size() >= 9 && line[8] == '-') continue;
    while (!line.empty() && (IsBlank(line.front()) || line.front() == '*' || line.front() == '+')) {
      line.remove_prefix(1);
    }
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    std::string tag = UpperCase(line.substr(0, end));
    std::string_view rest = line.substr(end);
    for (;;) {
      while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
      // Leading one-digit tokens are the echo list's columns, not the description.
      if (rest.size() >= 2 && rest[0] >= '1' && rest[0] <= '9' && IsBlank(rest[1])) {
        rest.remove_prefix(2);
        continue;
      }
      break;
    }
    if (tag.empty()) continue;
    std::string description = msgbase::Cut(TrimBlanks(rest), 80);
    for (ReaderArea& a : *areas) {
      // Overwrites an earlier text, so the list applied last decides.
      if (UpperCase(a.tag) == tag) a.description = description;
    }
  }
}

Result<std::string> ReadTextFile(platform::FileSystem& fs, std::string_view path) {
  return msgbase::ReadWholeFile(fs, path);
}

// Readers of path see the old content or the new, not a half-written file, because the data goes
// to a .$$$ file that is then renamed.
Status ReplaceFile(platform::FileSystem& fs, std::string_view path, std::string_view data) {
  std::string tmp = std::string(path) + ".$$$";
  {
    auto file = fs.Open(tmp, platform::Access::kReadWrite, platform::Create::kTruncate);
    if (!file.ok()) return file.status();
    KITE_RETURN_IF_ERROR((*file)->WriteAt(
        0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size())));
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    KITE_RETURN_IF_ERROR((*file)->Sync());
  }
  Status s = fs.Rename(tmp, path);
  // The old file is still in place here, so just the temporary one is removed, and the caller gets
  // the rename's error.
  if (!s.ok()) fs.Remove(tmp);
  return s;
}

Status LoadReaderConfig(platform::FileSystem& fs, ReaderConfig* config, const StatusSink& status) {
  ReaderSettings& s = config->settings;
  status("Loading VXReader.CTL file.");
  // A missing control file is no error: the settings keep their defaults. A missing areas file
  // stops the load.
  if (fs.Exists(kReaderControlFile)) {
    auto text = ReadTextFile(fs, kReaderControlFile);
    if (!text.ok()) return text.status();
    ParseReaderControl(*text, &s);
  } else {
    status("VXREADER.CTL not present. Loading from AREAS.BBS.");
  }
  status("Loading " + s.areas_file + " file.");
  if (!fs.Exists(s.areas_file)) {
    status(s.areas_file + " not present! Operation halted.");
    return Status::NotFound(s.areas_file);
  }
  auto areas = ReadTextFile(fs, s.areas_file);
  if (!areas.ok()) return areas.status();
  // Has to come before the descriptions, which need the areas. Option lines in the areas file may
  // also change the echo list and private description names used below.
  BuildAreas(*areas, config);

  // The echo list pattern may carry a directory in front of its name pattern.
  std::string pattern = s.echo_list;
  std::string dir = ".";
  size_t cut = pattern.find_last_of("\\/:");
  if (cut != std::string::npos) {
    dir = pattern.substr(0, cut + 1);
    pattern = pattern.substr(cut + 1);
  }
  std::vector<platform::DirEntry> found;
  // Descriptions are optional, so a failed listing or no match is passed over. A file that is
  // found but cannot be read does fail the load.
  if (fs.List(dir, pattern, &found).ok()) {
    for (const platform::DirEntry& e : found) {
      if (e.is_dir) continue;
      std::string name = dir == "." ? e.name : dir + e.name;
      status("Loading desctriptions from " + name + ".");
      auto text = ReadTextFile(fs, name);
      if (!text.ok()) return text.status();
      ApplyDescriptions(*text, &config->areas);
      // One echo list is enough: the first match that is no directory is used.
      break;
    }
  }
  // Read after the echo list, so that private descriptions replace public ones for the same tag.
  if (fs.Exists(s.private_descriptions)) {
    status("Loading private descriptions from " + s.private_descriptions + ".");
    auto text = ReadTextFile(fs, s.private_descriptions);
    if (!text.ok()) return text.status();
    ApplyDescriptions(*text, &config->areas);
  }
  return Status::OK();
}

}  // namespace kite::reader
