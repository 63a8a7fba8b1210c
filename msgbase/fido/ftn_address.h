// FidoNet addresses as the board, the utility and the reader read and write
// them: in AREAS.BBS, in control lines (INTL, MSGID), in the outbound's names
// and in what the sysop types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kite::msgbase {

// "net/node", or with zone and point "zone:net/node.point" (as binkd's and
// crashmail's files write them). Zone 0 means "not given" (this system's own
// zone).
struct FtnAddress {
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t zone = 0;
  uint16_t point = 0;
  bool operator==(const FtnAddress&) const = default;
};

enum class AddressRule {
  // What the sysop gives the board: every part decimal digits only and in
  // range (zone and net 1..32767, node and point 0..32767), a missing zone is
  // `default_zone` (which must then be 1 or more). Anything else is
  // refused and *out left untouched: text that is not a number is never read
  // as 0.
  kExact,
  // The settings files' old rule, which never fails on content: a part that
  // is not a number counts 0 ("/5" is 0/5), a missing zone is `default_zone`
  // (0: not given), an "@domain" after the node is ignored. Refused only
  // without a "/".
  kLenient,
};

// Reads "[zone:]net/node[.point]" by `rule`; false (and *out untouched) when
// the rule refuses the text.
bool ParseFtnAddress(std::string_view text, int default_zone, FtnAddress* out,
                     AddressRule rule = AddressRule::kExact);
// The lenient reading with no default zone, as a value: all 0 for a word
// without "/".
FtnAddress ParseNetNode(std::string_view word);
// "zone:net/node.point", leaving out a zone or point of 0.
std::string FormatFtnAddress(const FtnAddress& a);

}  // namespace kite::msgbase
