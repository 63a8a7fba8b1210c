// AREASTATS: how much space an area takes, against the same messages as *.MSG.
#include <cmath>

#include "msgbase/util/strings.h"
#include "util/verb.h"

namespace kite::util {
namespace {

constexpr uint64_t kFidoCluster = 2048;

// 100 - 100 * part / whole, rounded; 0 when there is nothing to compare with.
long PercentLess(uint64_t part, uint64_t whole) {
  if (whole == 0) return 0;
  // The result goes negative when part is larger than whole: 3000 against 2048 gives 100 - 146.48,
  // rounded to -46. A base larger than its Fido equivalent is therefore printed as a negative
  // saving.
  return std::lround(100.0 - 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace

Status RunAreaStats(VerbContext& c) {
  const std::string tag = c.Arg(1);
  const std::string stem = msgbase::VxFileName(tag);
  // ReadVxIndex below is given a number but no tag, so it depends on the area c.vx has open. Keep
  // this call, which names the tag, ahead of the loop.
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  uint64_t used = 0, fido = 0;
  msgbase::VxIndexRecord r;
  for (int32_t n = 1; n <= *top; ++n) {
    KITE_RETURN_IF_ERROR(c.vx.ReadVxIndex(n, &r));
    used += r.body_length;
    // Body plus one index record, rounded up to whole clusters: a sum of 2048 stays 2048, while
    // 2049 becomes 4096. A record with no body is still charged for its header.
    fido += (r.body_length + msgbase::kVxIndexRecordSize + kFidoCluster - 1) / kFidoCluster *
            kFidoCluster;
  }
  platform::DirEntry idx, bdy;
  KITE_RETURN_IF_ERROR(c.p.fs->Stat(c.cfg.message_path + stem + ".IDX", &idx));
  KITE_RETURN_IF_ERROR(c.p.fs->Stat(c.cfg.message_path + stem + ".BDY", &bdy));
  // Rounded down, so a partial record at the end of the file is not counted.
  const uint64_t index_bytes = idx.size / msgbase::kVxIndexRecordSize * msgbase::kVxIndexRecordSize;
  const uint64_t body_bytes =
      (bdy.size + msgbase::kVxBlockSize - 1) / msgbase::kVxBlockSize * msgbase::kVxBlockSize;
  // With no messages, used is 0 and any body file left over would be reported as 100 percent
  // wasted; such an area prints 0 instead.
  const bool empty = *top == 0;
  c.out << "Message Area Statistics for " << msgbase::UpperCase(stem) << ".\n\n"
        << "Total messages present.......... " << *top << '\n'
        << "Bytes occupied by index file.... " << index_bytes << '\n'
        << "Actual bytes used by messages... " << used << '\n'
        << "Bytes occupied by BODY file..... " << body_bytes << '\n'
        << "Percentage of space wasted...... " << (empty ? 0 : PercentLess(used, body_bytes))
        << "%\n"
        << "Total space occupied by base.... " << index_bytes + body_bytes << "\n\n"
        << "Space used by equiv FIDO system. " << fido << '\n'
        << "Space savings over FIDO system.. " << PercentLess(index_bytes + body_bytes, fido)
        << "%\n";
  return Status::OK();
}

}  // namespace kite::util
