// NETMAIL: the netmail directory's outbound messages into packets for the
// mailer, routed through the links of AREAS.BBS or the -UPLINK.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/text/message_header.h"
#include "util/export.h"

namespace kite::util {

// Sender and destination of a netmail message: the header's net/node words
// with the zones of its ^AINTL line and the points of ^AFMPT / ^ATOPT. A zone
// not given is `own_zone`.
struct NetmailAddresses {
  msgbase::FtnAddress from;
  msgbase::FtnAddress to;
};
NetmailAddresses AddressesOf(const msgbase::MessageHeader& h, std::string_view text,
                             uint16_t own_zone);

// The system a message for `dest` is handed to: `dest` itself when it is a
// link (or a point of ours), its boss node when that is a link, else the
// uplink. net and node 0 when there is no route.
msgbase::FtnAddress RouteFor(const msgbase::AreasBbs& cfg, const msgbase::FtnAddress& dest);

// The wire text of a netmail message: ^AINTL, ^AFMPT/^ATOPT and ^AMSGID put in
// front when missing (the MSGID serial is `serial`), and this system's ^AVia
// line appended (`via_time` "YYYYMMDD.HHMMSS").
std::string NetmailWireText(std::string_view text, const NetmailAddresses& a,
                            const msgbase::FtnAddress& own, uint32_t serial,
                            std::string_view via_time);

// Packs every netmail message that leaves this system: written here (local)
// and not yet sent, or passing through (for another system). One packet per
// route, named in the route's flow file; then each message is marked sent, or
// removed when it carries kill/sent or was passing through. A message without
// a route stays, with a line saying so (*unrouted counts them).
Status SendNetmail(ExportContext& c, int* unrouted);

}  // namespace kite::util
