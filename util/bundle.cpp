#include "util/bundle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "msgbase/util/bytes.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"

namespace kite::util {
namespace {

constexpr const char* kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

std::string Hex4(uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

std::string Hex2(int v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

Status RunArchiver(platform::Platform& p, const std::vector<std::string>& argv,
                   platform::RunOptions opt) {
  opt.stdio = platform::ChildStdio::kNull;
  opt.discard_stdout = true;  // its file list is not our output
  Result<int> rc = p.runner->RunArgv(argv, opt);
  if (!rc.ok()) return rc.status();
  if (*rc != 0) {
    return Status::IOError(argv[0] + " exited with status " + std::to_string(*rc), 0);
  }
  return Status::OK();
}

}  // namespace

std::string NetNodeFileName(uint16_t net, uint16_t node, std::string_view ext) {
  return Hex4(net) + Hex4(node) + "." + std::string(ext);
}

std::string PacketFileName(int day, int hour, int minute, int second) {
  return Hex2(day) + Hex2(hour) + Hex2(minute) + Hex2(second) + ".PKT";
}

std::string BundleFileName(uint16_t own_net, uint16_t own_node, uint16_t dest_net,
                           uint16_t dest_node, int weekday) {
  return Hex4(static_cast<uint16_t>(own_net - dest_net)) +
         Hex4(static_cast<uint16_t>(own_node - dest_node)) + "." +
         kDayCodes[((weekday % 7) + 7) % 7] + "0";
}

bool IsBundleName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot + 2 >= name.size() + 0 || dot + 3 > name.size())
    return false;
  char a = static_cast<char>(std::toupper(static_cast<unsigned char>(name[dot + 1])));
  char b = static_cast<char>(std::toupper(static_cast<unsigned char>(name[dot + 2])));
  for (const char* code : kDayCodes)
    if (a == code[0] && b == code[1]) return true;
  return false;
}

bool IsOutgoingBundleName(std::string_view name) {
  if (name.size() != 12 || name[8] != '.' || !IsBundleName(name)) return false;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return std::isalnum(static_cast<unsigned char>(name[11])) != 0;
}

BundleKind DetectBundleKind(std::string_view b) {
  if (b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
      ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6)))
    return BundleKind::kZip;
  // ARC: a 0x1A marker, then the method byte (1..9 and a few later ones; 0 ends an
  // empty archive).
  if (b.size() >= 2 && b[0] == 0x1A && static_cast<unsigned char>(b[1]) <= 20)
    return BundleKind::kArc;
  return BundleKind::kUnknown;
}

namespace {

// Reads up to `n` bytes at `off` (fewer at the end) from a bundle, so that
// the member listing is walked however large the file is.
using ReadAt = std::function<Status(uint64_t off, size_t n, std::string* out)>;

ReadAt FromMemory(std::string_view a) {
  return [a](uint64_t off, size_t n, std::string* out) {
    out->assign(off < a.size() ? a.substr(off, n) : std::string_view());
    return Status::OK();
  };
}

ReadAt FromFile(platform::File& f) {
  return [&f](uint64_t off, size_t n, std::string* out) {
    out->assign(n, '\0');
    size_t got = 0;
    KITE_RETURN_IF_ERROR(
        f.ReadAt(off, std::span<uint8_t>(reinterpret_cast<uint8_t*>(out->data()), n), &got));
    out->resize(got);
    return Status::OK();
  };
}

uint32_t U32(std::string_view b, size_t off) {
  return msgbase::GetU32LE(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()), off);
}
uint16_t U16(std::string_view b, size_t off) {
  return msgbase::GetU16LE(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()), off);
}

constexpr int kMaxMembers = 100000;

Status WalkArc(const ReadAt& read) {
  // Entry: 0x1A, method, name[13], compressed size u32, date, time, crc (u16
  // each), original size u32 (absent for method 1); then the data.
  uint64_t pos = 0;
  std::string h;
  for (int entries = 0; entries < kMaxMembers; ++entries) {
    KITE_RETURN_IF_ERROR(read(pos, 29, &h));
    if (h.size() < 2 || h[0] != 0x1A) return Status::Corruption("ARC header expected");
    const unsigned char method = static_cast<unsigned char>(h[1]);
    if (method == 0) return Status::OK();
    const size_t header = method == 1 ? 25 : 29;
    if (h.size() < header) return Status::Corruption("ARC header cut short");
    std::string_view name = std::string_view(h).substr(2, 13);
    name = name.substr(0, name.find('\0'));
    if (name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string_view::npos)
      return Status::Corruption("unsafe ARC member name");
    pos += header + U32(h, 15);
  }
  return Status::Corruption("too many ARC entries");
}

// What unzip would make of a member: from the Unix mode of an archive made
// on Unix, else from the DOS directory bit or a trailing "/".
enum class ZipType { kFile, kDirectory, kOther };

ZipType MemberType(std::string_view entry, std::string_view name) {
  const unsigned made_on = U16(entry, 4) >> 8;
  const uint32_t attributes = U32(entry, 38);
  const uint32_t mode = attributes >> 16;
  if (made_on == 3 && mode != 0) {  // Unix
    switch (mode & 0170000) {
      case 0100000:
        return ZipType::kFile;
      case 0040000:
        return ZipType::kDirectory;
      default:
        return ZipType::kOther;  // a link, device, pipe or socket
    }
  }
  if ((attributes & 0x10) != 0 || (!name.empty() && name.back() == '/')) return ZipType::kDirectory;
  return ZipType::kFile;
}

Status WalkZip(uint64_t size, const ReadAt& read) {
  // The end record (22 bytes and a comment of up to 64 KiB) says where the
  // central directory is; every member has an entry there.
  const uint64_t tail_at = size > 65557 ? size - 65557 : 0;
  std::string tail;
  KITE_RETURN_IF_ERROR(read(tail_at, static_cast<size_t>(size - tail_at), &tail));
  size_t end = tail.size() >= 22 ? tail.size() - 22 : std::string::npos;
  while (end != std::string::npos && tail.compare(end, 4, "PK\x05\x06") != 0) {
    end = end == 0 ? std::string::npos : end - 1;
  }
  if (end == std::string::npos) return Status::Corruption("ZIP end record missing");
  const std::string_view eocd = std::string_view(tail).substr(end);
  const uint16_t count = U16(eocd, 10);
  const uint32_t dir_size = U32(eocd, 12);
  const uint32_t dir_at = U32(eocd, 16);
  if (count == 0xFFFF || dir_size == 0xFFFFFFFF || dir_at == 0xFFFFFFFF)
    return Status::Corruption("ZIP64 bundles are not taken");
  if (uint64_t{dir_at} + dir_size > size)
    return Status::Corruption("ZIP directory out of the file");
  uint64_t pos = dir_at;
  std::string entry, name;
  for (int n = 0; n < count; ++n) {
    KITE_RETURN_IF_ERROR(read(pos, 46, &entry));
    if (entry.size() < 46 || entry.compare(0, 4, "PK\x01\x02") != 0)
      return Status::Corruption("ZIP directory entry expected");
    const uint16_t name_len = U16(entry, 28);
    KITE_RETURN_IF_ERROR(read(pos + 46, name_len, &name));
    if (name.size() != name_len) return Status::Corruption("ZIP directory cut short");
    const bool unsafe_char = std::any_of(name.begin(), name.end(), [](char c) {
      return static_cast<unsigned char>(c) < 32 || c == 127;
    });
    if (name.empty() || unsafe_char) return Status::Corruption("unsafe ZIP member name");
    if (MemberType(entry, name) == ZipType::kOther) {
      return Status::Corruption("ZIP member " + name +
                                " is a symbolic link or special file, not a packet");
    }
    pos += 46 + name_len + U16(entry, 30) + U16(entry, 32);
  }
  // Members beyond the count would be unpacked without having been looked at.
  if (pos != uint64_t{dir_at} + dir_size)
    return Status::Corruption("ZIP directory does not match its end record");
  return Status::OK();
}

}  // namespace

Status CheckArcMemberNames(std::string_view a) { return WalkArc(FromMemory(a)); }

Status CheckZipMembers(std::string_view a) { return WalkZip(a.size(), FromMemory(a)); }

Status UnpackBundle(platform::Platform& p, std::string_view bundle, std::string_view dir) {
  BundleKind kind = BundleKind::kUnknown;
  {
    // Through a link the bundle could be any file of the system.
    auto f = p.fs->OpenNoFollow(bundle);
    if (!f.ok()) return f.status();
    uint64_t size = 0;
    KITE_RETURN_IF_ERROR((*f)->Size(&size));
    const ReadAt read = FromFile(**f);
    std::string head;
    KITE_RETURN_IF_ERROR(read(0, 4, &head));
    kind = DetectBundleKind(head);
    // Every bundle's listing is checked before the archiver sees it, whatever
    // its size: read a piece at a time, never whole.
    if (kind == BundleKind::kArc) KITE_RETURN_IF_ERROR(WalkArc(read));
    if (kind == BundleKind::kZip) KITE_RETURN_IF_ERROR(WalkZip(size, read));
  }
  std::string real = p.fs->RealPath(bundle);
  std::string real_dir = p.fs->RealPath(dir);
  switch (kind) {
    case BundleKind::kArc:
      // arc extracts into its working directory; it stores bare file names only.
      return RunArchiver(p, {"arc", "xo", real}, {.cwd = real_dir});
    case BundleKind::kZip:
      // -j: no directories from the archive, so no name can climb out of `dir`.
      // unzip has no switch against making links, so a bundle listing one never
      // gets here, and the tosser takes only regular files from `dir`.
      return RunArchiver(p, {"unzip", "-o", "-j", "-qq", real, "-d", real_dir}, {.cwd = real_dir});
    case BundleKind::kUnknown:
      break;
  }
  return Status::NotSupported("neither ARC nor ZIP content");
}

Status AddPacketToBundle(platform::Platform& p, std::string_view bundle, std::string_view packet,
                         BundleKind kind, std::string_view temp_dir) {
  std::string real_bundle = p.fs->RealPath(bundle);
  std::string real_packet = p.fs->RealPath(packet);
  platform::RunOptions opt;
  // Both archivers write the new archive under a temporary name first; in our
  // folder, what a killed one leaves is ours to clear.
  // (arc takes ARCTEMP before TMPDIR).
  if (!temp_dir.empty()) {
    for (const char* var : {"ARCTEMP", "TMPDIR"}) opt.env.emplace_back(var, p.fs->RealPath(temp_dir));
  }
  if (kind == BundleKind::kZip) {
    return RunArchiver(p, {"zip", "-j", "-q", real_bundle, real_packet}, opt);
  }
  return RunArchiver(p, {"arc", "a", real_bundle, real_packet}, opt);
}

}  // namespace kite::util
