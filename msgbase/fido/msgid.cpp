/*
 * Numbers messages and puts control lines into their text. NextMsgidSerial draws a serial from a
 * small file and MsgidLine joins it with the origin address. PutWrittenHereKludges sets a whole
 * group of lines in front of a message, while GiveOwnMsgid replaces just the MSGID line. Both draw
 * the serial before checking for room, so a refused message still uses up a number. For a reply,
 * KludgeValue reads the original's control lines to find the zone, point and REPLY value.
 */
#include "msgbase/fido/msgid.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/records/file_locks.h"
#include "msgbase/text/body_text.h"
#include "msgbase/util/bytes.h"

namespace kite::msgbase {

uint32_t ClockSerial(const platform::DateTime& now) {
  const int64_t seconds = platform::DaysFromCivil(now.year, now.month, now.day) * 86400 +
                          now.hour * 3600 + now.minute * 60 + now.second;
  // A negative count becomes 1 here; the cast alone would turn -5 into 4294967291, close to the
  // end of the serials.
  return static_cast<uint32_t>(std::max<int64_t>(seconds, 1));
}

Result<uint32_t> NextMsgidSerial(platform::FileSystem& fs, std::string_view path,
                                 uint32_t clock_serial) {
  auto opened = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  if (!opened.ok()) return opened.status();
  platform::File& file = **opened;
  // The lock is held from the read to the write, so that two callers cannot both see the same last
  // serial and hand out the same next one.
  RangeLock lock(file, kWholeFileLockByte, 1);
  KITE_RETURN_IF_ERROR(lock.status());
  std::array<uint8_t, 4> buf{};
  size_t got = 0;
  Status s = file.ReadAt(0, buf, &got);
  uint32_t serial = clock_serial;
  if (s.ok()) {
    // A file with fewer than 4 bytes, such as a newly created one, counts as last serial 0, and
    // the clock then decides. With the clock at 1000, a last serial of 900 gives 1000 and one of
    // 1000 gives 1001.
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
  // Eight hex digits and the NUL: serial 255 becomes "000000ff". The line gets no CR here; the
  // callers add it.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", serial);
  return std::string(1, kCtrlA) + "MSGID: " + FormatFtnAddress(origin) + " " + hex;
}

// The name is matched as a prefix right after the Ctrl-A, and the first match decides, even if its
// value is empty. Trailing CRs and spaces are dropped, so a value can be put into a new line that
// gets its own CR.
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

namespace {

// The clamp keeps a negative or too large line_count from reaching outside the lines. The result
// is a view into m, so use LinesOf for text that must outlast a SetLines on the same message.
std::span<const std::string> TextOf(const MessageHeader& m) {
  return {m.lines.data(),
          static_cast<size_t>(std::clamp<int>(m.line_count, 0, kMaxMessageLines))};
}

std::vector<std::string> LinesOf(const MessageHeader& m) {
  const std::span<const std::string> text = TextOf(m);
  return {text.begin(), text.end()};
}

void SetLines(MessageHeader* m, const std::vector<std::string>& lines) {
  const size_t n = std::min(lines.size(), kMaxMessageLines);
  // Slots past the new text are emptied too, so no old line stays behind the count.
  for (size_t i = 0; i < kMaxMessageLines; ++i) m->lines[i] = i < n ? lines[i] : "";
  m->line_count = static_cast<int16_t>(n);
}

Result<uint32_t> NextSerial(const MsgidSource& source) {
  return NextMsgidSerial(source.fs, kMsgidSerialFile, ClockSerial(source.now));
}

bool IsMsgidLine(const std::string& line) { return line.starts_with("\x01MSGID:"); }

}  // namespace

FtnAddress NetmailDestination(const MessageHeader& m, const MessageHeader* original,
                              const FtnAddress& own) {
  FtnAddress to{static_cast<uint16_t>(m.dest_net), static_cast<uint16_t>(m.dest_node), own.zone,
                0};
  if (original == nullptr) return to;
  const std::string intl = KludgeValue(TextOf(*original), "INTL");
  const size_t space = intl.find(' ');
  if (space != std::string::npos) {
    // The second address on the original's INTL line is its sender, which is where a reply goes.
    // From "2:250/3 1:100/2" the zone becomes 1; net and node still come from m.
    const FtnAddress from = ParseNetNode(intl.substr(space + 1));
    if (from.zone != 0) to.zone = from.zone;
  }
  to.point = static_cast<uint16_t>(ParseSettingNumber(KludgeValue(TextOf(*original), "FMPT")));
  return to;
}

std::vector<std::string> WrittenHereKludges(const MessageHeader& m, const MessageHeader* original,
                                            const FtnAddress& own, bool netmail, uint32_t serial) {
  std::vector<std::string> lines;
  // An INTL line names both zones; without ours it would be a broken one.
  if (netmail && own.zone != 0) {
    const FtnAddress to = NetmailDestination(m, original, own);
    // INTL is written without points, which get lines of their own. From 2:250/3.7 to 1:100/2.4
    // this gives "INTL 1:100/2 2:250/3", "FMPT 7" and "TOPT 4".
    lines.push_back("\x01INTL " + FormatFtnAddress({to.net, to.node, to.zone, 0}) + " " +
                    FormatFtnAddress({own.net, own.node, own.zone, 0}));
    // The literal is split because F is a hex digit and would otherwise be read as part of the
    // \x01 escape.
    if (own.point != 0) lines.push_back("\x01" "FMPT " + std::to_string(own.point));
    if (to.point != 0) lines.push_back("\x01TOPT " + std::to_string(to.point));
  }
  lines.push_back(MsgidLine(own, serial));
  if (original != nullptr) {
    const std::string reply_to = KludgeValue(TextOf(*original), "MSGID:");
    if (!reply_to.empty()) lines.push_back("\x01REPLY: " + reply_to);
  }
  for (std::string& line : lines) line += kCr;
  return lines;
}

Status PutWrittenHereKludges(const MsgidSource& source, bool netmail, const MessageHeader* original,
                             MessageHeader* m) {
  Result<uint32_t> serial = NextSerial(source);
  if (!serial.ok()) return serial.status();
  std::vector<std::string> lines = WrittenHereKludges(*m, original, source.own, netmail, *serial);
  // Refusing here leaves the message unchanged, whereas SetLines would silently cut the end of the
  // text.
  if (m->line_count + lines.size() > kMaxMessageLines) {
    return Status::InvalidArgument("no room for its control lines");
  }
  const std::vector<std::string> text = LinesOf(*m);
  lines.insert(lines.end(), text.begin(), text.end());
  SetLines(m, lines);
  return Status::OK();
}

Status GiveOwnMsgid(const MsgidSource& source, MessageHeader* m) {
  std::vector<std::string> lines = LinesOf(*m);
  auto at = std::find_if(lines.begin(), lines.end(), IsMsgidLine);
  // Taken before the erase, which invalidates the iterator. The index stays right because no line
  // before the first MSGID line is removed; without one, the new line goes to the top.
  const size_t index = at == lines.end() ? 0 : static_cast<size_t>(at - lines.begin());
  std::erase_if(lines, IsMsgidLine);
  Result<uint32_t> serial = NextSerial(source);
  Status s = serial.status();
  // The old MSGID lines are already gone, so a full message that had one has room for its
  // replacement.
  if (s.ok() && lines.size() >= kMaxMessageLines) {
    s = Status::InvalidArgument("no room for its MSGID line");
  }
  if (s.ok()) {
    lines.insert(lines.begin() + static_cast<long>(index),
                 MsgidLine(source.own, *serial) + std::string(1, kCr));
  }
  // Runs on failure as well: the message then keeps its other lines but has no MSGID line.
  SetLines(m, lines);
  return s;
}

}  // namespace kite::msgbase
