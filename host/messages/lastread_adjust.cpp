// After the message areas were packed or renumbered, every caller's lastread
// pointers are moved to the new numbers (command 60 and the /M switch).
#include <algorithm>
#include <string>
#include <vector>

#include "host/core/services/external_runner.h"
#include "host/messages/mail_commands.h"
#include "host/messages/message_util.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"
#include "msgbase/vx/vx_base.h"

namespace kite::host {

namespace {

constexpr int kFidoMapSize = 2000;
constexpr uint64_t kMaxMapBytes = 2 * 65536;

Result<std::string> ReadSmallFile(platform::FileSystem& fs, const std::string& name,
                                  uint64_t limit) {
  auto f = fs.Open(name, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!f.ok()) return f.status();
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR((*f)->Size(&size));
  if (size > limit) return Status::Corruption(name + ": larger than a renumber map");
  std::string text(size, '\0');
  size_t got = 0;
  KITE_RETURN_IF_ERROR(
      (*f)->ReadAt(0, {reinterpret_cast<uint8_t*>(text.data()), text.size()}, &got));
  text.resize(got);
  return text;
}

Status WriteSmallFile(platform::FileSystem& fs, const std::string& name, std::string_view text) {
  auto f = fs.Open(name, platform::Access::kReadWrite, platform::Create::kTruncate);
  if (!f.ok()) return f.status();
  KITE_RETURN_IF_ERROR(
      (*f)->WriteAt(0, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
  return (*f)->Sync();
}

// What identifies one map file: a map is applied once, and a new pack
// writes a new map (another time, size or content).
std::string MapIdentity(platform::FileSystem& fs, const std::string& name,
                        const std::string& bytes) {
  platform::DirEntry e;
  (void)fs.Stat(name, &e);
  return std::to_string(e.mtime) + " " + std::to_string(bytes.size()) + " " +
         std::to_string(msgbase::Crc16(bytes));
}

// map[k] is the new number of old message k (index 0 unused); a map entry of
// 0 means the message is gone.
using Map = std::vector<int>;

// The Fido renumber tool gives the messages present the numbers 1, 2, 3...
Map FidoMap(Session& s, const AreaEntry& a) {
  Map map(kFidoMapSize + 1, 0);
  std::vector<platform::DirEntry> files;
  if (!s.fs().List(a.Folder(), "*.MSG", &files).ok()) return map;
  std::vector<int> numbers;
  for (const auto& f : files) {
    const std::string stem = f.name.substr(0, f.name.find('.'));
    const long n = TypedNumber(stem);
    if (n >= 1 && n <= kFidoMapSize) numbers.push_back(static_cast<int>(n));
  }
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i)
    map[static_cast<size_t>(numbers[i])] = static_cast<int>(i + 1);
  return map;
}

uint16_t Adjusted(const Map& map, uint16_t v) {
  const bool ignored = v > kIgnoreOffset;
  const int plain = ignored ? v - kIgnoreOffset : v;
  if (plain == 0 || v == kIgnoreOffset) return v;
  // A number the map does not cover keeps its pointer.
  if (plain >= static_cast<int>(map.size())) return v;
  return static_cast<uint16_t>(map[static_cast<size_t>(plain)] + (ignored ? kIgnoreOffset : 0));
}

// Rewrites area `number`'s lastread in every user record; only changed
// records are written.
Status ApplyMap(Session& s, int number, const Map& map) {
  if (number < 1 || number > msgbase::kMaxLastreadArea) return Status::OK();
  auto count = s.users->Count();
  if (!count.ok()) return count.status();
  for (uint32_t r = 1; r < *count; ++r) {
    auto u = s.users->Read(r);
    if (!u.ok()) return u.status();
    uint16_t& e = u->last_read[static_cast<size_t>(number)];
    const uint16_t to = Adjusted(map, e);
    if (to == e) continue;
    e = to;
    KITE_RETURN_IF_ERROR(s.users->Write(*u, r));
  }
  return Status::OK();
}

// The outside mail processor's passes over the Fido areas. Exit code 0
// only counts as done.
bool RunRenumberPass(Session& s, bool before) {
  ExternalRunner* runner = s.Service<ExternalRunner>();
  SessionIo& io = s.io();
  if (runner == nullptr) {
    io.ConsoleLine("No outside-program runner on this board: the renumber tool was not run.");
    return false;
  }
  const std::string name =
      std::string(before ? "CONFDEL" : "CONFREN") + std::to_string(s.node) + ".CMD";
  std::string text;
  for (const AreaEntry& a : s.control.areas) {
    if (before) {
      text += (a.kind == kAreaKindNet ? "RENUM -D " : "RENUM -S -E -Z -D ") +
              std::to_string(a.purge_count) + " " + a.path + "\r\n";
    } else {
      text += "RENUM -O -R " + a.path + "\r\n";
    }
  }
  if (Status st = WriteSmallFile(s.fs(), name, text); !st.ok()) {
    io.ConsoleLine(name + ": " + st.ToString());
    return false;
  }
  Result<int> code = runner->RunExternal(
      s, {.argv = {"CONFMAIL", "FILE", name}, .what = "renumber tool (" + name + ")"});
  (void)s.fs().Remove(name);
  if (!code.ok() || *code != 0) {
    io.ConsoleLine("The renumber tool failed (" +
                   (code.ok() ? "exit code " + std::to_string(*code) : code.status().ToString()) +
                   "): Fido lastreads are left as they are.");
    return false;
  }
  return true;
}

}  // namespace

void AdjustLastreads(Session& s) {
  SessionIo& io = s.io();
  // The sysop's screen; a batch run without one prints it.
  auto say = [&](std::string_view text = {}) {
    if (s.batch) {
      io.SendLine(text);
    } else {
      io.ConsoleLine(text);
    }
  };
  // A Fido map describes what the renumber tool is about to do: without its
  // delete pass having run, applying it would move pointers of messages that
  // keep their numbers.
  const bool fido_renumbered = s.config().shell_to_confmail && RunRenumberPass(s, true);
  const bool vx = s.vxms || s.config().vxms;
  for (const AreaEntry& a : s.control.areas) {
    say("Adjusting lastreads in dir #" + std::to_string(a.number) + " (" + a.path + ")");
    if (!vx) {
      if (fido_renumbered) FatalIfError(ApplyMap(s, a.number, FidoMap(s, a)));
      say();
      continue;
    }
    const std::string map_file = s.config().msg_path + msgbase::VxFileName(a.base_name) + ".RNM";
    const std::string stamp_file = s.config().msg_path + msgbase::VxFileName(a.base_name) + ".RNA";
    Result<std::string> bytes = ReadSmallFile(s.fs(), map_file, kMaxMapBytes);
    if (!bytes.ok()) {
      if (!bytes.status().IsNotFound()) say("   " + bytes.status().ToString());
      say();
      continue;
    }
    const std::string identity = MapIdentity(s.fs(), map_file, *bytes);
    Result<std::string> stamp = ReadSmallFile(s.fs(), stamp_file, 256);
    if (stamp.ok() && *stamp == identity) {
      say("   renumber map already applied");
      say();
      continue;
    }
    Map map(bytes->size() / 2 + 1, 0);
    for (size_t k = 1; k < map.size(); ++k) {
      map[k] = static_cast<uint8_t>((*bytes)[2 * (k - 1)]) |
               (static_cast<uint8_t>((*bytes)[2 * (k - 1) + 1]) << 8);
    }
    FatalIfError(ApplyMap(s, a.number, map));
    FatalIfError(WriteSmallFile(s.fs(), stamp_file, identity));
    say();
  }
  if (fido_renumbered) RunRenumberPass(s, false);
}

}  // namespace kite::host
