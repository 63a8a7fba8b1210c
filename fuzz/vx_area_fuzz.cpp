// The VX reader on damaged ".IDX"/".BDY" files: reads never crash or write, and a
// message stored afterwards reads back exactly.
//
// Input: two bytes giving the index length, the index bytes, the body bytes.
//
// fuzz-flags: -entropic=0
// (the entropic schedule's bookkeeping took over half of this target's time:
// every input reads a few hundred messages, so each run touches many features)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "msgbase/message_base.h"
#include "platform/fake/mem_file_system.h"

using namespace kite::msgbase;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t idx_len = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  const std::string idx(reinterpret_cast<const char*>(data + 2), idx_len);
  const std::string bdy(reinterpret_cast<const char*>(data + 2 + idx_len), size - 2 - idx_len);
  kite::platform::MemFileSystem fs;
  Check(fs.WriteFile("MSG\\FUZZ.IDX", idx).ok());
  Check(fs.WriteFile("MSG\\FUZZ.BDY", bdy).ok());
  MessageBase base(fs);
  base.SetMessageBasePath("MSG\\");

  auto highest = base.HighestMessage("FUZZ", "");
  Check(highest.ok());
  Check(*highest == (idx.size() >= 2 * kVxIndexRecordSize
                         ? static_cast<int32_t>(idx.size() / kVxIndexRecordSize) - 1
                         : 0));
  const std::string bdy_after_open = *fs.ReadFile("MSG\\FUZZ.BDY");
  for (bool cache : {false, true}) {
    base.vx().SetIndexCache(cache);
    for (int32_t n = -1; n <= std::min(*highest, 300) + 1; ++n) {
      MessageHeader h;
      Check(base.ReadMessage("FUZZ", "", n, &h).ok());
      Check(h.line_count >= 0 && h.line_count <= static_cast<int>(kMaxMessageLines));
      for (int i = 0; i < h.line_count; ++i) Check(h.lines[i].size() <= kMaxLineLength);
      Check(base.ReadMessageHeader("FUZZ", "", n, &h).ok());
      Check(h.line_count == 0);
    }
  }
  // Reading changed nothing on disk.
  Check(*fs.ReadFile("MSG\\FUZZ.IDX") == idx);
  Check(*fs.ReadFile("MSG\\FUZZ.BDY") == bdy_after_open);

  MessageHeader in;
  in.from = "Fuzz";
  in.subject = "New";
  in.lines[0] = "first\r";
  in.lines[1] = "second";
  in.line_count = 2;
  auto n = base.WriteNewMessage("FUZZ", "", in);
  if (*highest >= kMaxMessageNumber) {
    Check(!n.ok());
    return 0;
  }
  Check(n.ok() && *n == *highest + 1);
  MessageHeader out;
  Check(base.ReadMessage("FUZZ", "", *n, &out).ok());
  Check(out.from == "Fuzz" && out.line_count == 2 && out.lines[0] == "first" &&
        out.lines[1] == "second");
  bool linked = false;
  Check(base.LinkReply("FUZZ", "", *n, 1, &linked).ok());
  Check(base.DeleteMessage("FUZZ", "", 1).ok());
  return 0;
}
