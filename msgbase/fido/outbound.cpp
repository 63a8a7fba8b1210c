/*
 * Turns an FTN address into the names of its outbound files and adds lines to them. The folder and
 * file names are built from fixed-width hex numbers, and the busy check uses the same path builder
 * as the other files of an address. The two functions that write take a finished path, make its
 * parent folder first and do not look at the busy flag, so callers must ask MailerBusy themselves.
 */
#include "msgbase/fido/outbound.h"

#include <memory>

#include "msgbase/records/file_locks.h"
#include "msgbase/util/strings.h"

namespace kite::msgbase {

namespace {

// Fills the digits from the right, four bits at a time: 250 in 4 digits gives "00FA". Bits that do
// not fit the width are dropped.
std::string Hex(unsigned value, int digits, bool upper) {
  const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = table[value & 15];
    value >>= 4;
  }
  return out;
}

}  // namespace

Flavour FlavourFromLetter(char letter) {
  switch (letter) {
    case 'C':
      return Flavour::kCrash;
    case 'D':
      return Flavour::kDirect;
    case 'H':
      return Flavour::kHold;
    default:
      return Flavour::kNormal;
  }
}

const char* FlowExtension(Flavour f) {
  // Indexed by the enum's value, so the order must stay that of Flavour.
  static const char* const kExt[] = {"CLO", "DLO", "FLO", "HLO"};
  return kExt[static_cast<int>(f)];
}

std::string OutboundBaseName(int net, int node) {
  return Hex(static_cast<unsigned>(net), 4, true) + Hex(static_cast<unsigned>(node), 4, true);
}

std::string OutboundFolder(std::string_view outbound, int our_zone, const FtnAddress& a) {
  // The separator has to go before the zone suffix is added: "OUT\" for zone 1 becomes "OUT.001\",
  // not "OUT\.001\".
  std::string dir(TrimRight(outbound, "\\/"));
  if (a.zone != our_zone) dir += "." + Hex(static_cast<unsigned>(a.zone), 3, false);
  dir += "\\";
  if (a.point != 0) dir += OutboundBaseName(a.net, a.node) + ".PNT\\";
  return dir;
}

std::string OutboundFile(std::string_view outbound, int our_zone, const FtnAddress& a,
                         std::string_view ext) {
  // A point's folder already carries net and node, so its file is named by the point number alone:
  // 7 gives "00000007".
  const std::string base =
      a.point != 0 ? Hex(static_cast<unsigned>(a.point), 8, true) : OutboundBaseName(a.net, a.node);
  return OutboundFolder(outbound, our_zone, a) + base + "." + std::string(ext);
}

bool MailerBusy(platform::FileSystem& fs, std::string_view outbound, int our_zone,
                const FtnAddress& a) {
  return fs.Exists(OutboundFile(outbound, our_zone, a, "BSY"));
}

namespace {

Status ParentFolder(platform::FileSystem& fs, const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut == 0) return Status::OK();
  return fs.MakeDir(path.substr(0, cut));
}

}  // namespace

Status AppendOutboundLine(platform::FileSystem& fs, const std::string& path,
                          std::string_view line) {
  KITE_RETURN_IF_ERROR(ParentFolder(fs, path));
  auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  if (!f.ok()) return f.status();
  RangeLock lock(**f, kWholeFileLockByte, 1, platform::Wait::kRetry);
  KITE_RETURN_IF_ERROR(lock.status());
  // The size is read only under the lock; read earlier, two writers could get the same end and
  // overwrite each other's line.
  uint64_t end = 0;
  Status s = (*f)->Size(&end);
  std::string text(line);
  text += "\r\n";
  if (s.ok()) {
    s = (*f)->WriteAt(end, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  if (s.ok()) s = (*f)->Sync();
  return lock.ReleaseWith(s);
}

Status TouchOutboundFile(platform::FileSystem& fs, const std::string& path) {
  KITE_RETURN_IF_ERROR(ParentFolder(fs, path));
  // Opening is enough to create the file; no byte is written, so the append lock is not needed.
  auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  return f.ok() ? Status::OK() : f.status();
}

}  // namespace kite::msgbase
