#include "util/bundle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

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
                   std::string_view cwd) {
  platform::RunOptions opt;
  opt.cwd = std::string(cwd);
  opt.stdio = platform::ChildStdio::kNull;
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

Status CheckArcMemberNames(std::string_view a) {
  // Entry: 0x1A, method, name[13], compressed size u32, date, time, crc (u16
  // each), original size u32 (absent for method 1); then the data.
  size_t pos = 0;
  for (int entries = 0; entries < 100000; ++entries) {
    if (pos + 2 > a.size() || a[pos] != 0x1A) return Status::Corruption("ARC header expected");
    const unsigned char method = static_cast<unsigned char>(a[pos + 1]);
    if (method == 0) return Status::OK();
    const size_t header = method == 1 ? 25 : 29;
    if (pos + header > a.size()) return Status::Corruption("ARC header cut short");
    std::string_view name = a.substr(pos + 2, 13);
    name = name.substr(0, name.find('\0'));
    if (name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string_view::npos)
      return Status::Corruption("unsafe ARC member name");
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(a[pos + 15 + i]);
    pos += header + size;
  }
  return Status::Corruption("too many ARC entries");
}

Status UnpackBundle(platform::Platform& p, std::string_view bundle, std::string_view dir) {
  auto f = p.fs->Open(bundle, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!f.ok()) return f.status();
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR((*f)->Size(&size));
  // Bundles are small; the whole file is read to walk ARC headers before arc runs.
  constexpr uint64_t kMaxBundle = 64ull << 20;
  std::string bytes(std::min(size, kMaxBundle), '\0');
  size_t got = 0;
  KITE_RETURN_IF_ERROR((*f)->ReadAt(
      0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), &got));
  bytes.resize(got);
  f->reset();
  BundleKind kind = DetectBundleKind(bytes);
  if (kind == BundleKind::kArc && size <= kMaxBundle)
    KITE_RETURN_IF_ERROR(CheckArcMemberNames(bytes));
  std::string real = p.fs->RealPath(bundle);
  std::string real_dir = p.fs->RealPath(dir);
  switch (kind) {
    case BundleKind::kArc:
      // arc extracts into its working directory; it stores bare file names only.
      return RunArchiver(p, {"arc", "xo", real}, real_dir);
    case BundleKind::kZip:
      // -j: no directories from the archive, so no name can climb out of `dir`.
      return RunArchiver(p, {"unzip", "-o", "-j", "-qq", real, "-d", real_dir}, real_dir);
    case BundleKind::kUnknown:
      break;
  }
  return Status::NotSupported("neither ARC nor ZIP content");
}

Status AddPacketToBundle(platform::Platform& p, std::string_view bundle, std::string_view packet,
                         BundleKind kind) {
  std::string real_bundle = p.fs->RealPath(bundle);
  std::string real_packet = p.fs->RealPath(packet);
  if (kind == BundleKind::kZip) {
    return RunArchiver(p, {"zip", "-j", "-m", "-q", real_bundle, real_packet}, "");
  }
  return RunArchiver(p, {"arc", "m", real_bundle, real_packet}, "");
}

}  // namespace kite::util
