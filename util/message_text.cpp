/*
 * Reads and replaces the text of a message in the area vx has open.
 */
#include "util/message_text.h"

namespace kite::util {

Status ReadWholeMessage(msgbase::VxBase& vx, int32_t n, msgbase::VxIndexRecord* record,
                        std::string* text) {
  KITE_RETURN_IF_ERROR(vx.ReadVxIndex(n, record));
  return vx.ReadVxBody(record->body_offset, record->body_length, text);
}

Status StoreChangedText(msgbase::VxBase& vx, int32_t n, std::string_view text) {
  // The text is stored before the record points at it, so a failed append leaves the record on its
  // old text.
  Result<int32_t> offset = vx.AppendVxBody(text);
  if (!offset.ok()) return offset.status();
  return vx.RewriteVxIndex(n, [&](msgbase::VxIndexRecord& r) {
    r.body_offset = *offset;
    r.body_length = static_cast<uint16_t>(text.size());
    return Status::OK();
  });
}

}  // namespace kite::util
