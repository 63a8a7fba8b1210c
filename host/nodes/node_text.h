// Texts one node shows about another: names and lines that came from another
// caller, and the activity of a node record.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/config/control_file.h"
#include "msgbase/records/node_record.h"

namespace kite::host {

// `text` with every byte outside 32..126 shown as "." : what another caller
// typed reaches a screen only as printable characters, never as an escape
// sequence, a bell or a C1 control of an 8-bit terminal.
std::string Printable(std::string_view text);

// A name as other nodes show it: Printable, first letter and the one after
// the first blank in capitals, the rest in lower case.
std::string ShownName(std::string_view name);

// What a node record's activity code means ("reading messages", "at the
// Main menu", "Unknown" ...). The menu names (codes 501..600) come from `config`.
std::string ActivityText(const msgbase::NodeRecord& record, const msgbase::HostConfig& config);

}  // namespace kite::host
