// Work left for the FidoNet mailer in its outbound folder: file requests,
// file attaches and polls, and the listing of what is queued.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido/outbound.h"
#include "platform/status.h"

namespace kite::host {

class Session;

// Each operation refuses (InvalidArgument / Busy, with the reason as the
// message) rather than write something the mailer would misread: no
// outbound folder set, the mailer in session with that node (its .BSY
// flag), a name with control characters, spaces or one of the mailer's line
// marks. Attaches take only an existing file, named by an absolute path,
// inside one of the folders of ATTACHPATH.
Status QueueRequest(Session& s, std::string_view file_name, const msgbase::FtnAddress& to,
                    msgbase::Flavour flavour);
Status QueueAttach(Session& s, std::string_view path, const msgbase::FtnAddress& to,
                   msgbase::Flavour flavour);
Status QueuePoll(Session& s, const msgbase::FtnAddress& to, msgbase::Flavour flavour);

// The attach checks alone: OK when `path` may be attached (the file exists);
// NotFound when it is a permitted path with no file yet.
Status CheckAttachPath(Session& s, std::string_view path);

struct OutboundEntry {
  std::string name;  // the line's first word, up to 80 characters
  int net = 0;
  int node = 0;
};
inline constexpr size_t kMaxOutboundEntries = 100;

struct OutboundTables {
  std::vector<OutboundEntry> requests;  // at most kMaxOutboundEntries
  std::vector<OutboundEntry> attaches;
};
// Reads every *.REQ and *.?LO file of our zone's outbound folder.
Status ScanOutbound(Session& s, OutboundTables* out);

// The listing rows of `attaches` or `requests`, numbered; ARCmail bundles
// are left out of the attach list (their numbers are skipped).
std::vector<std::string> OutboundListing(const std::vector<OutboundEntry>& entries, bool attaches);

}  // namespace kite::host
