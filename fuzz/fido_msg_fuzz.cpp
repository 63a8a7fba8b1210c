// The *.MSG reader on arbitrary file contents: no crash, and the lines it gives
// keep the in-memory limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "msgbase/fido/fido_message.h"
#include "platform/fake/mem_file_system.h"

using namespace kite::msgbase;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckLines(const MessageHeader& h) {
  Check(h.line_count >= 0 && h.line_count <= kMaxFidoTextLines + 1);
  for (int i = 0; i < h.line_count; ++i) {
    Check(h.lines[i].size() <= kMaxLineLength);
    Check(h.lines[i].find('\r') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kite::platform::MemFileSystem fs;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(fs.WriteFile("AREA\\1.MSG", bytes).ok());
  MessageHeader h;
  Check(ReadFidoMessage(fs, "AREA\\1.msg", &h).ok());
  CheckLines(h);
  const bool deleted = size < kFidoMsgHeaderSize;
  Check(h.IsDeleted() == (deleted || h.from == "DELETED"));
  MessageHeader header_only;
  Check(ReadFidoHeader(fs, "AREA\\1.msg", &header_only).ok());
  Check(header_only.from == h.from && header_only.subject == h.subject);

  // Writing what was read and reading it again keeps the header fields.
  if (!deleted) {
    Check(WriteFidoMessage(fs, "AREA\\2.msg", h).ok());
    MessageHeader again;
    Check(ReadFidoMessage(fs, "AREA\\2.msg", &again).ok());
    CheckLines(again);
    Check(again.from == h.from && again.to == h.to && again.date == h.date);
    Check(again.reply_to == h.reply_to && again.next_reply == h.next_reply);
    // The text after the header stays as it was when only the header is rewritten.
    Check(UpdateFidoHeader(fs, "AREA\\1.msg", h).ok());
    auto after = fs.ReadFile("AREA\\1.msg");
    Check(after.ok() && after->substr(kFidoMsgHeaderSize) == bytes.substr(kFidoMsgHeaderSize));
  }
  return 0;
}
