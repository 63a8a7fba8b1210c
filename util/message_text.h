// The whole stored text of a VX message, and storing a changed text back.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/vx/vx_base.h"
#include "platform/status.h"

namespace kite::util {

// Record n of the current area and all of its text (not only the part readers
// show).
Status ReadWholeMessage(msgbase::VxBase& vx, int32_t n, msgbase::VxIndexRecord* record,
                        std::string* text);

// Appends `text` to the body file and points record n at it, its other fields as
// they stand on disk.
Status StoreChangedText(msgbase::VxBase& vx, int32_t n, std::string_view text);

}  // namespace kite::util
