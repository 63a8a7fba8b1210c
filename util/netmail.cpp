#include "util/netmail.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "msgbase/fido/fido_message.h"
#include "msgbase/util/strings.h"
#include "platform/clock.h"
#include "util/packet.h"

namespace kite::util {
namespace {

using msgbase::FtnAddress;

// The value of the first ^A kludge line `name` (e.g. "INTL"), or nullopt.
std::optional<std::string> Kludge(std::string_view text, std::string_view name) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    if (line.size() > name.size() + 1 && line[0] == '\x01' && line.substr(1, name.size()) == name &&
        (line[name.size() + 1] == ' ' || line[name.size() + 1] == ':')) {
      std::string_view v = line.substr(name.size() + 2);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      return std::string(v);
    }
    pos = eol + 1;
  }
  return std::nullopt;
}

std::string Hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

bool SameSystem(const FtnAddress& a, const FtnAddress& b) {
  return a.net == b.net && a.node == b.node && a.point == b.point &&
         (a.zone == 0 || b.zone == 0 || a.zone == b.zone);
}

FtnAddress Full(FtnAddress a, uint16_t own_zone) {
  if (a.zone == 0) a.zone = own_zone;
  return a;
}

// A file a file-attach message sends, and the flow-file prefix that says what
// the mailer does with it once sent.
struct Attachment {
  std::string path;
  char prefix = 0;
};

struct Outgoing {
  int32_t number = 0;
  std::string path;
  msgbase::MessageHeader header;
  std::string text;
  NetmailAddresses addr;
  bool passing = false;  // not written here: forwarded, then removed
  std::vector<Attachment> files;
};

// The real folder a directory setting names, without its last "/".
std::string RealFolder(platform::FileSystem& fs, const std::string& dir) {
  std::string real = fs.RealPath(dir);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  return real;
}

std::string BareNames(const std::vector<Attachment>& files) {
  std::string names;
  for (const Attachment& f : files) {
    if (!names.empty()) names += ' ';
    names += f.path.substr(f.path.find_last_of('/') + 1);
  }
  return names;
}

// The files of a file-attach message: each word of its subject names one. A
// subject comes from whoever wrote the message (a caller, another system), so
// only a regular file inside an -ATTACHPATH folder is sent; `*why` says what
// is wrong with the first one that is not.
Status AttachedFiles(ExportContext& c, const Outgoing& m, std::vector<Attachment>* out,
                     std::string* why) {
  const std::string& subject = m.header.subject;
  if (std::any_of(subject.begin(), subject.end(),
                  [](char ch) { return static_cast<unsigned char>(ch) < 32 || ch == 127; })) {
    *why = "the subject holds control characters";
    return Status::OK();
  }
  // ^AFLAGS KFS: kill the file once sent; TFS: truncate it.
  const std::string flags = msgbase::UpperCase(Kludge(m.text, "FLAGS").value_or(""));
  const char prefix = flags.find("KFS") != std::string::npos   ? '^'
                      : flags.find("TFS") != std::string::npos ? '#'
                                                               : 0;
  size_t pos = 0;
  while (pos < subject.size()) {
    size_t end = subject.find(' ', pos);
    if (end == std::string::npos) end = subject.size();
    const std::string word = subject.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    if (c.cfg.attach_paths.empty()) {
      *why = "no -ATTACHPATH in AREAS.BBS names a folder files may be sent from";
      return Status::OK();
    }
    size_t at = 0;
    for (;;) {
      const size_t sep = word.find_first_of("/\\", at);
      if (word.substr(at, sep == std::string::npos ? sep : sep - at) == "..") {
        *why = word + " climbs out of its folder";
        return Status::OK();
      }
      if (sep == std::string::npos) break;
      at = sep + 1;
    }
    platform::DirEntry e;
    Status st = c.p.fs->Stat(word, &e);
    if (st.IsNotFound()) {
      *why = word + " does not exist";
      return Status::OK();
    }
    KITE_RETURN_IF_ERROR(st);
    // Stat follows a link; opening without following tells one apart.
    Result<std::unique_ptr<platform::File>> f =
        e.is_dir || e.other_type ? Status::InvalidArgument(word) : c.p.fs->OpenNoFollow(word);
    if (f.status().IsInvalidArgument()) {
      *why = word + " is not a regular file";
      return Status::OK();
    }
    if (!f.ok()) {
      *why = word + " cannot be read (" + f.status().ToString() + ")";
      return Status::OK();
    }
    const std::string real = c.p.fs->RealPath(word);
    const bool inside = std::any_of(
        c.cfg.attach_paths.begin(), c.cfg.attach_paths.end(), [&](const std::string& dir) {
          const std::string folder = RealFolder(*c.p.fs, dir);
          return real.size() > folder.size() + 1 && real.compare(0, folder.size(), folder) == 0 &&
                 real[folder.size()] == '/';
        });
    if (!inside) {
      *why = word + " is not inside an -ATTACHPATH folder";
      return Status::OK();
    }
    out->push_back({real, prefix});
  }
  if (out->empty()) *why = "the subject names no file";
  return Status::OK();
}

char Flavour(uint16_t attribute) {
  if (attribute & msgbase::attr::kCrash) return 'C';
  if (attribute & msgbase::attr::kHold) return 'H';
  return 'F';
}

}  // namespace

NetmailAddresses AddressesOf(const msgbase::MessageHeader& h, std::string_view text,
                             uint16_t own_zone) {
  NetmailAddresses a;
  a.from = FtnAddress{static_cast<uint16_t>(h.orig_net), static_cast<uint16_t>(h.orig_node),
                      own_zone, 0};
  a.to = FtnAddress{static_cast<uint16_t>(h.dest_net), static_cast<uint16_t>(h.dest_node), own_zone,
                    0};
  if (std::optional<std::string> intl = Kludge(text, "INTL")) {
    // "dest-zone:net/node orig-zone:net/node"
    size_t sp = intl->find(' ');
    FtnAddress to = msgbase::ParseNetNode(intl->substr(0, sp));
    FtnAddress from =
        sp == std::string::npos ? FtnAddress{} : msgbase::ParseNetNode(intl->substr(sp + 1));
    if (to.zone != 0) a.to = FtnAddress{to.net, to.node, to.zone, 0};
    if (from.zone != 0) a.from = FtnAddress{from.net, from.node, from.zone, 0};
  }
  if (auto p = Kludge(text, "FMPT")) a.from.point = static_cast<uint16_t>(msgbase::ParseSettingNumber(*p));
  if (auto p = Kludge(text, "TOPT")) a.to.point = static_cast<uint16_t>(msgbase::ParseSettingNumber(*p));
  return a;
}

FtnAddress RouteFor(const msgbase::AreasBbs& cfg, const FtnAddress& dest) {
  const FtnAddress own = cfg.Own();
  FtnAddress boss = dest;
  boss.point = 0;
  // A point of ours, or a link: straight there.
  if (dest.point != 0 && SameSystem(boss, FtnAddress{own.net, own.node, own.zone, 0})) return dest;
  if (cfg.IsLink(dest)) return Full(dest, own.zone);
  if (dest.point != 0 && cfg.IsLink(boss)) return Full(boss, own.zone);
  if (cfg.uplink.net != 0 || cfg.uplink.node != 0) return Full(cfg.uplink, own.zone);
  return FtnAddress{};
}

std::string NetmailWireText(std::string_view text, const NetmailAddresses& a, const FtnAddress& own,
                            uint32_t serial, std::string_view via_time) {
  std::string head;
  if (!Kludge(text, "INTL")) {
    head += "\x01INTL " + msgbase::FormatFtnAddress(FtnAddress{a.to.net, a.to.node, a.to.zone, 0}) +
            " " + msgbase::FormatFtnAddress(FtnAddress{a.from.net, a.from.node, a.from.zone, 0}) +
            "\r";
  }
  if (a.from.point != 0 && !Kludge(text, "FMPT")) head += "\x01FMPT " + std::to_string(a.from.point) + "\r";
  if (a.to.point != 0 && !Kludge(text, "TOPT")) head += "\x01TOPT " + std::to_string(a.to.point) + "\r";
  if (!Kludge(text, "MSGID")) {
    head += "\x01MSGID: " + msgbase::FormatFtnAddress(a.from) + " " + Hex8(serial) + "\r";
  }
  std::string out = head + std::string(text.substr(0, text.find('\0')));
  if (!out.empty() && out.back() != '\r' && out.back() != '\n') out += '\r';
  out += "\x01Via " + msgbase::FormatFtnAddress(own) + " @" + std::string(via_time) +
         " Kite-3 vxutil\r";
  return out;
}

Status SendNetmail(ExportContext& c, int* unrouted) {
  *unrouted = 0;
  const FtnAddress own = c.cfg.Own();
  const std::string& dir = c.cfg.netmail;
  Result<int32_t> top = msgbase::HighestFidoMessage(*c.p.fs, dir);
  if (!top.ok()) return top.status();
  const platform::DateTime now = c.p.clock->Now();
  char via_time[32];
  std::snprintf(via_time, sizeof via_time, "%04d%02d%02d.%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  const uint32_t serial_base = static_cast<uint32_t>(
      (platform::DaysFromCivil(now.year, now.month, now.day) * 86400 + now.hour * 3600 +
       now.minute * 60 + now.second) << 4);

  // Route (zone, net, node, point) -> the messages it takes.
  std::map<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>, std::vector<Outgoing>> routes;
  int found = 0;
  for (int32_t n = 1; n <= *top; ++n) {
    Outgoing m;
    m.number = n;
    m.path = msgbase::FidoMessagePath(dir, n);
    KITE_RETURN_IF_ERROR(msgbase::ReadFidoRawMessage(*c.p.fs, m.path, &m.header, &m.text));
    const msgbase::MessageHeader& h = m.header;
    if (h.IsDeleted() || (h.attribute & msgbase::attr::kSent)) continue;
    // The file-attach messages of our own bundles: the flow files send those.
    if ((h.attribute & msgbase::attr::kFileAttached) && msgbase::UpperCase(h.from) == "VXUTIL") {
      continue;
    }
    m.addr = AddressesOf(h, m.text, own.zone);
    if (SameSystem(m.addr.to, own)) continue;  // ours: it stays to be read
    const bool local = h.attribute & msgbase::attr::kLocal;
    if (!local) {
      if (h.attribute & msgbase::attr::kReceived) continue;
      m.passing = true;
    }
    if (h.attribute & msgbase::attr::kFileAttached) {
      std::string why;
      KITE_RETURN_IF_ERROR(AttachedFiles(c, m, &m.files, &why));
      if (!why.empty()) {
        c.out << "File attach of netmail " << n << " refused: " << why << "; left in place.\n";
        ++*unrouted;
        continue;
      }
    }
    const FtnAddress route = RouteFor(c.cfg, m.addr.to);
    if (route.net == 0 && route.node == 0) {
      c.out << "No route for netmail " << n << " to " << msgbase::FormatFtnAddress(m.addr.to)
            << " (not a link, and no -UPLINK): left in place.\n";
      ++*unrouted;
      continue;
    }
    ++found;
    routes[{route.zone, route.net, route.node, route.point}].push_back(std::move(m));
  }
  if (found == 0) {
    c.out << "No netmail to send.\n";
    return Status::OK();
  }

  uint32_t serial = serial_base;
  KITE_RETURN_IF_ERROR(CleanWorkDirectory(c));
  for (auto& [key, messages] : routes) {
    const FtnAddress route{std::get<1>(key), std::get<2>(key), std::get<0>(key), std::get<3>(key)};
    Result<std::string> name = FreePacketName(c);
    if (!name.ok()) return name.status();
    Result<WorkPacket> wp = CreateWorkPacket(c, *name);
    if (!wp.ok()) return wp.status();
    PacketHeader ph = NewPacketHeader(c.cfg, route, now);
    // A point, ours or theirs, is told apart only by a type-2+ header.
    if (own.point != 0 || route.point != 0) SetTypeTwoPlus(&ph, own.point, route.point);
    PacketWriter w(wp->file.get());
    KITE_RETURN_IF_ERROR(w.WriteHeader(ph));
    char flavour = 'F';
    for (const Outgoing& m : messages) {
      const msgbase::MessageHeader& h = m.header;
      c.out << "Netmail " << m.number << " from " << msgbase::FormatFtnAddress(m.addr.from)
            << " to " << msgbase::FormatFtnAddress(m.addr.to) << " via "
            << msgbase::FormatFtnAddress(route) << (m.passing ? " (forwarded)" : "") << '\n';
      PackedMessage pm;
      pm.orig_net = m.addr.from.net;
      pm.orig_node = m.addr.from.node;
      pm.dest_net = m.addr.to.net;
      pm.dest_node = m.addr.to.node;
      pm.cost = static_cast<uint16_t>(h.cost);
      pm.attribute = h.attribute & kForeignAttributeMask;
      if (!m.files.empty()) {
        // The far side finds the files in its inbound under their bare names.
        pm.attribute |= msgbase::attr::kFileAttached;
      }
      pm.date = h.date;
      pm.to = h.to;
      pm.from = h.from;
      pm.subject = m.files.empty() ? h.subject : BareNames(m.files);
      pm.text = NetmailWireText(m.text, m.addr, own, ++serial, via_time);
      KITE_RETURN_IF_ERROR(w.WriteMessage(pm));
      if (Flavour(h.attribute) == 'C') flavour = 'C';
    }
    KITE_RETURN_IF_ERROR(w.Finish());
    // Only a whole packet comes into the mailer's sight.
    Result<std::string> packet_path = PublishPacket(c, *wp);
    if (!packet_path.ok()) return packet_path.status();
    KITE_RETURN_IF_ERROR(AddToFlowFile(c, route, flavour, *packet_path));
    for (const Outgoing& m : messages) {
      for (const Attachment& f : m.files) {
        KITE_RETURN_IF_ERROR(AddToFlowFile(c, route, flavour, f.path, f.prefix));
        c.out << "  Attached " << f.path << '\n';
      }
    }
    // Only now, with the packet safe in the mailer's hands, do the messages go.
    for (const Outgoing& m : messages) {
      if (m.passing || (m.header.attribute & msgbase::attr::kKillSent)) {
        KITE_RETURN_IF_ERROR(c.p.fs->Remove(m.path));
      } else {
        KITE_RETURN_IF_ERROR(msgbase::RewriteFidoHeader(*c.p.fs, m.path, [](msgbase::FidoMsgHeader& fh) {
          fh.attribute |= msgbase::attr::kSent;
          return Status::OK();
        }));
      }
    }
    c.out << "Packet " << *packet_path << " for " << msgbase::FormatFtnAddress(route) << ": "
          << messages.size() << " message(s).\n";
  }
  return Status::OK();
}

}  // namespace kite::util
