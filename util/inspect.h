// What the inspection verbs share: the name and line rules of the listings, and
// the checks that a message number names a stored message.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "msgbase/text/message_header.h"
#include "msgbase/util/strings.h"
#include "util/verb.h"

namespace kite::util {

// The name before the last of the markers " AT ", " @ ", " OF " (searched in
// this order in the upper-cased name) that is found; the name itself without
// any: "JOHN SMITH OF ACME" -> "JOHN SMITH".
std::string StripNameSuffix(std::string_view name);

// False for a control line: the upper-cased line holds ^A, " * ORIGIN",
// "SEEN-BY", "SEEN_BY", "PATH", "AREA" or "---" starting within its first 4
// characters.
bool IsDisplayLine(std::string_view line);

// `s` cut or padded with spaces to `width`.
using msgbase::Fit;

// The six header lines of DUMP and SHOW ("    Num: " ... 37 dashes).
void WriteMessageHead(std::ostream& out, int32_t number, const msgbase::MessageHeader& h);

// A stored text line as printed: without the CR and LF bytes a line may carry.
std::string PrintedLine(std::string_view line);

// The number in argument `arg` when it names a message of the tag's area (the
// area is opened); otherwise writes why not, makes the run end refused and
// returns 0. A deleted message is refused too unless `deleted_ok`. A Status
// only for an input/output failure.
Result<int32_t> StoredMessageNumber(VerbContext& c, std::string_view tag, size_t arg,
                                    bool deleted_ok);

// StoredMessageNumber for a message that is not deleted, and its whole text.
Result<int32_t> ReadStoredMessage(VerbContext& c, std::string_view tag, size_t arg,
                                  std::string* text);

}  // namespace kite::util
