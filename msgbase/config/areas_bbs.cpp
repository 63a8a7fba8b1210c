/*
 * Turns the text of an area list into an AreasBbs and answers address questions about the result.
 * ReadAreasBbs loads the text and hands it to ParseAreasBbs, which takes the origin line first and
 * then passes the later lines through SplitAreasBbsLine, the keyword chain, the caller's hook and
 * finally the area branch. Order in the text matters, because area kind and day settings act on
 * the area lines below them. The lookups scan the parsed vectors, and the pointers they return
 * point into those vectors, so changing or destroying the AreasBbs ends them.
 */
#include "msgbase/config/areas_bbs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "msgbase/util/files.h"
#include "msgbase/util/strings.h"

namespace kite::msgbase {
namespace {

constexpr size_t kFieldWidth = 70;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }


// Only a backslash counts as the closing separator: "/out/" becomes "/OUT/\". FlowDirectoryFor
// relies on that last character being there to strip.
std::string DirValue(std::string_view v) {
  std::string r = UpperCase(v);
  if (r.empty() || r.back() != '\\') r += '\\';
  return r;
}


}  // namespace

long ParseSettingNumber(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  long v = 0;
  for (char c : s) {
    // A blank after the digits also gives 0, since only leading blanks are skipped.
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // 1000000000 still passes and 1000000001 gives 0, so the casts to int in ParseAreasBbs keep
    // the value.
    if (v > 1000000000L) return 0;
  }
  return neg ? -v : v;
}

// Zone and point are not compared: a node listed as 2:100/5.3 answers to 100/5.
bool AreaConfig::HasLink(uint16_t net, uint16_t node) const {
  for (const FtnAddress& l : nodes)
    if (l.net == net && l.node == node) return true;
  return false;
}

// The first matching -PASSWORD line wins when a link is listed twice; zone and point play no part.
const std::string* AreasBbs::PasswordFor(uint16_t net, uint16_t node) const {
  for (const LinkPassword& p : passwords)
    if (p.link.net == net && p.link.node == node) return &p.password;
  return nullptr;
}

std::string AreasBbs::FlowDirectoryFor(uint16_t zone) const {
  const std::string& base = FlowDirectory();
  // Zone 0 on either side means unknown. An empty base or a lone "\" has no directory name that
  // could carry a suffix.
  if (zone == 0 || own_zone == 0 || zone == own_zone || base.empty() || base == "\\") return base;
  // Takes off the closing backslash so the suffix joins the name: "OUT\" and zone 26 give
  // "OUT.01a\".
  std::string dir = base.substr(0, base.size() - 1);
  // Three digits is a minimum width; the largest zone gives ".ffff\", which needs 7 bytes with its
  // terminator.
  char hex[8];
  std::snprintf(hex, sizeof hex, ".%03x\\", zone);
  return dir + hex;
}

// Area lists are searched before -PASSWORD lines and those before -UPLINK. Point addresses are
// passed over, so a link known only as 1:100/5.3 comes back as plain 100/5 with zone 0.
FtnAddress AreasBbs::LinkAddress(uint16_t net, uint16_t node) const {
  for (const AreaConfig& a : areas)
    for (const FtnAddress& l : a.nodes)
      if (l.net == net && l.node == node && l.point == 0) return l;
  for (const LinkPassword& p : passwords)
    if (p.link.net == net && p.link.node == node && p.link.point == 0) return p.link;
  if (uplink.net == net && uplink.node == node && uplink.point == 0) return uplink;
  return FtnAddress{net, node, 0, 0};
}

bool AreasBbs::IsLink(const FtnAddress& x) const {
  // A zone of 0 on either side matches any zone: 100/5 equals 2:100/5, while 1:100/5 and 2:100/5
  // differ. The point must agree exactly.
  auto same = [&](const FtnAddress& l) {
    return l.net == x.net && l.node == x.node && l.point == x.point &&
           (l.zone == 0 || x.zone == 0 || l.zone == x.zone);
  };
  for (const AreaConfig& a : areas)
    for (const FtnAddress& l : a.nodes)
      if (same(l)) return true;
  for (const LinkPassword& p : passwords)
    if (same(p.link)) return true;
  // An uplink of 0/0 counts as not set, so it must not match an address of 0/0.
  return uplink.net != 0 || uplink.node != 0 ? same(uplink) : false;
}

const AreaConfig* AreasBbs::FindArea(std::string_view tag) const {
  std::string want = UpperCase(tag);
  for (const AreaConfig& a : areas)
    if (UpperCase(a.tag) == want) return &a;
  return nullptr;
}

AreasBbsLine SplitAreasBbsLine(std::string_view line) {
  AreasBbsLine out;
  size_t i = 0;
  // Takes the word at i and moves i past the blanks behind it. The calls must stay in field order,
  // because after two of them i marks where the third field starts.
  auto word = [&]() {
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    std::string_view w = line.substr(start, i - start);
    while (i < line.size() && IsBlank(line[i])) ++i;
    return w;
  };
  // The whole word is consumed before it is cut, so characters past the limit are dropped and do
  // not spill into field2.
  out.field1 = Cut(word(), kFieldWidth);
  out.field2 = Cut(word(), kFieldWidth);
  // The node list is kept whole: a link cut off the end of a long line would
  // silently stop getting its echomail.
  out.field3 = std::string(line.substr(i));
  return out;
}

void ParseAreasBbs(std::string_view text, AreasBbs* out, const ExtraOptionHook& hook) {
  *out = AreasBbs();
  // Days for the next area line only; 0 means none are waiting, so "-DAYS 0" cancels an earlier
  // value.
  int pending_days = 0;
  bool default_days_given = false;
  AreaKind kind = AreaKind::kVx;
  bool have_origin = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view raw = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!have_origin) {
      // Tested before trimming, so an indented ";" line is taken as the origin, and so is an empty
      // first line.
      if (!raw.empty() && raw.front() == ';') continue;
      out->origin = std::string(Trim(raw, kBlanks));
      have_origin = true;
      continue;
    }
    std::string_view line = Trim(raw, kBlanks);
    if (line.empty() || line.front() == ';') continue;
    AreasBbsLine f = SplitAreasBbsLine(line);
    std::string key = UpperCase(f.field1);
    std::string value = UpperCase(f.field2);
    if (key == "-INPACKETPATH") {
      out->in_packet_path = DirValue(value);
    } else if (key == "-NETMAIL") {
      out->netmail = DirValue(value);
    } else if (key == "-INARCMAILPATH") {
      out->in_arcmail_path = DirValue(value);
    } else if (key == "-TEMPPATH") {
      out->temp_path = DirValue(value);
    } else if (key == "-OUTPACKETPATH") {
      out->out_packet_path = DirValue(value);
    } else if (key == "-MESSAGEPATH") {
      out->message_path = DirValue(value);
    } else if (key == "-OUTBOUND") {
      out->outbound = DirValue(value);
    } else if (key == "-ARCHIVER") {
      out->archiver = value;
    } else if (key == "-DEFAULTDAYS") {
      out->default_days = static_cast<int>(ParseSettingNumber(value));
      default_days_given = true;
    } else if (key == "-DAYS") {
      pending_days = static_cast<int>(ParseSettingNumber(value));
    } else if (key == "-NODE") {
      FtnAddress own = ParseNetNode(value);
      out->own_zone = own.zone;
      out->own_net = own.net;
      out->own_node = own.node;
      out->own_point = own.point;
    } else if (key == "-UPLINK") {
      out->uplink = ParseNetNode(value);
    } else if (key == "-ATTACHPATH") {
      out->attach_paths.push_back(DirValue(value));
    } else if (key == "-PASSWORD") {
      LinkPassword p;
      p.link = ParseNetNode(value);
      // The password is in field3 because field2 holds the address. As field3 is the rest of the
      // line, a blank among its first 8 characters belongs to the password.
      p.password = UpperCase(f.field3.substr(0, std::min<size_t>(f.field3.size(), 8)));
      out->passwords.push_back(std::move(p));
    } else if (key == "-ZONEGATE") {
      out->zone_gate = f.field2;
    } else if (key == "-POINTNET") {
      out->point_net = f.field2;
    } else if (key == "-BOSSNODE") {
      out->boss_node = f.field2;
    } else if (key == "-VX") {
      kind = AreaKind::kVx;
    } else if (key == "-FIDO") {
      kind = AreaKind::kFido;
    } else if (hook && hook(f)) {
      continue;
    } else if (!f.field1.empty() && !f.field2.empty()) {
      // Path and tag come from the fields as written, not from the upper-cased key and value used
      // for options.
      AreaConfig a;
      a.path = f.field1;
      a.tag = f.field2;
      a.kind = kind;
      if (pending_days != 0) {
        a.days = pending_days;
        a.days_given = true;
        pending_days = 0;
      } else {
        // Uses the default as it stands at this line; a later -DEFAULTDAYS does not reach back to
        // this area.
        a.days = out->default_days;
        a.days_given = default_days_given;
      }
      std::string_view rest = f.field3;
      size_t i = 0;
      while (i < rest.size()) {
        while (i < rest.size() && IsBlank(rest[i])) ++i;
        size_t start = i;
        while (i < rest.size() && !IsBlank(rest[i])) ++i;
        // Blanks at the end of the list leave no word to read.
        if (i == start) break;
        FtnAddress l = ParseNetNode(rest.substr(start, i - start));
        // A link is a node: the zone goes where the mailer needs it, SEEN-BY
        // stays net/node.
        if (l.net != 0 || l.node != 0) a.nodes.push_back(l);
      }
      out->areas.push_back(std::move(a));
    }
  }
}

Status ReadAreasBbs(platform::FileSystem& fs, std::string_view path, AreasBbs* out,
                    const ExtraOptionHook& hook) {
  auto text = ReadWholeFile(fs, path);
  // *out is untouched on this path, so earlier settings survive a failed read.
  if (!text.ok()) return text.status();
  ParseAreasBbs(*text, out, hook);
  return Status::OK();
}

}  // namespace kite::msgbase
