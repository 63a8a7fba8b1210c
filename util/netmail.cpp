#include "util/netmail.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "msgbase/fido/fido_message.h"
#include "msgbase/fido/msgid.h"
#include "msgbase/util/files.h"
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

// What a packet of netmail is and how far it got, so that a run killed at any
// step is finished by the next one instead of sending its messages again or
// leaving the packet where no flow file names it. One file per packet,
// "<packet stem>.JNL" in the work folder's NETMAIL\ (the work folder's files
// are cleared at every run, its folders are not):
//   <state> <packet name>          P: being made; R: in the outbound;
//                                  F: named in the flow file
//   <zone> <net> <node> <point> <flavour>   the route
//   M <number> <S|K> <fingerprint>  a message: marked sent, or removed
//   A <prefix or -><path>           a file it sends
//   END
// The state is its first byte, changed in place by one synced write; a file
// without its END line was cut by a kill before the packet was made.
struct NetmailJournal {
  char state = 'P';
  std::string packet;
  FtnAddress route;
  char flavour = 'F';
  struct Message {
    int32_t number = 0;
    bool remove = false;
    std::string fingerprint;
  };
  std::vector<Message> messages;
  std::vector<Attachment> files;
};

std::string JournalFolder(const msgbase::AreasBbs& cfg) { return WorkDirectory(cfg) + "NETMAIL\\"; }

std::string JournalPathOf(const msgbase::AreasBbs& cfg, const std::string& packet) {
  return JournalFolder(cfg) + packet.substr(0, packet.find('.')) + ".JNL";
}

// Tells the message a journal line meant from one that took its number since
// (a removed message's number is given to the next one written).
std::string Fingerprint(const msgbase::MessageHeader& h) {
  uint64_t v = 1469598103934665603ull;
  auto add = [&](std::string_view s) {
    for (unsigned char ch : s) v = (v ^ ch) * 1099511628211ull;
    v = (v ^ 0xff) * 1099511628211ull;
  };
  add(h.from);
  add(h.to);
  add(h.subject);
  add(h.date);
  add(std::to_string(h.orig_net) + "/" + std::to_string(h.orig_node) + ">" +
      std::to_string(h.dest_net) + "/" + std::to_string(h.dest_node));
  char b[24];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

std::string JournalText(const NetmailJournal& j) {
  std::string t = std::string(1, j.state) + " " + j.packet + "\r\n" + std::to_string(j.route.zone) +
                  " " + std::to_string(j.route.net) + " " + std::to_string(j.route.node) + " " +
                  std::to_string(j.route.point) + " " + std::string(1, j.flavour) + "\r\n";
  for (const auto& m : j.messages) {
    t += "M " + std::to_string(m.number) + (m.remove ? " K " : " S ") + m.fingerprint + "\r\n";
  }
  for (const Attachment& f : j.files) {
    t += "A " + std::string(1, f.prefix ? f.prefix : '-') + f.path + "\r\n";
  }
  return t + "END\r\n";
}

// Nothing when the file is cut short or not one of ours.
std::optional<NetmailJournal> ParseJournal(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find("\r\n", pos);
    if (eol == std::string_view::npos) return std::nullopt;  // cut short
    lines.emplace_back(text.substr(pos, eol - pos));
    pos = eol + 2;
  }
  if (lines.size() < 3 || lines.back() != "END" || lines[0].size() < 3 || lines[0][1] != ' ') {
    return std::nullopt;
  }
  NetmailJournal j;
  j.state = lines[0][0];
  if (j.state != 'P' && j.state != 'R' && j.state != 'F') return std::nullopt;
  j.packet = lines[0].substr(2);
  unsigned zone = 0, net = 0, node = 0, point = 0;
  char flavour = 0;
  if (std::sscanf(lines[1].c_str(), "%u %u %u %u %c", &zone, &net, &node, &point, &flavour) != 5) {
    return std::nullopt;
  }
  j.route = FtnAddress{static_cast<uint16_t>(net), static_cast<uint16_t>(node),
                       static_cast<uint16_t>(zone), static_cast<uint16_t>(point)};
  j.flavour = flavour;
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.starts_with("M ")) {
      NetmailJournal::Message m;
      char what = 0;
      char fp[32] = {};
      if (std::sscanf(l.c_str() + 2, "%d %c %31s", &m.number, &what, fp) != 3) return std::nullopt;
      m.remove = what == 'K';
      m.fingerprint = fp;
      j.messages.push_back(std::move(m));
    } else if (l.starts_with("A ") && l.size() > 3) {
      j.files.push_back({l.substr(3), l[2] == '-' ? '\0' : l[2]});
    } else {
      return std::nullopt;
    }
  }
  return j;
}

Status WriteNetmailJournal(platform::FileSystem& fs, const std::string& path,
                           const NetmailJournal& j) {
  KITE_RETURN_IF_ERROR(fs.MakeDir(path.substr(0, path.find_last_of('\\'))));
  auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kTruncate);
  if (!f.ok()) return f.status();
  const std::string text = JournalText(j);
  KITE_RETURN_IF_ERROR(
      (*f)->WriteAt(0, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
  return (*f)->Sync();
}

std::string PacketPathOf(const msgbase::AreasBbs& cfg, const NetmailJournal& j) {
  return cfg.out_packet_path + j.packet;
}

// The packet is in the outbound: name it, and its files, in the route's flow
// file, unless the mailer is in session with the route (false then: the
// journal waits for a later run).
Result<bool> NameInFlowFile(ExportContext& c, const std::string& journal_path,
                            const NetmailJournal& j) {
  if (c.p.fs->Exists(BusyFlagPath(*c.p.fs, c.cfg, j.route))) {
    c.out << "Packet " << PacketPathOf(c.cfg, j) << " for " << msgbase::FormatFtnAddress(j.route)
          << " waits: the mailer is in session with it (" << BusyFlagPath(*c.p.fs, c.cfg, j.route)
          << "); the next run names it in the flow file.\n";
    return false;
  }
  KITE_RETURN_IF_ERROR(AddToFlowFile(c, j.route, j.flavour, PacketPathOf(c.cfg, j)));
  for (const Attachment& f : j.files) {
    KITE_RETURN_IF_ERROR(AddToFlowFile(c, j.route, j.flavour, f.path, f.prefix));
    c.out << "  Attached " << f.path << '\n';
  }
  KITE_RETURN_IF_ERROR(MarkJournal(*c.p.fs, journal_path, 'F'));
  return true;
}

// With the packet in the mailer's hands: each message marked sent, or removed
// when it carries kill/sent or was passing through. A number that holds
// another message by now is left alone.
Status MarkMessagesSent(ExportContext& c, const std::string& journal_path, const NetmailJournal& j) {
  for (const NetmailJournal::Message& m : j.messages) {
    const std::string path = msgbase::FidoMessagePath(c.cfg.netmail, m.number);
    msgbase::MessageHeader h;
    Status read = msgbase::ReadFidoHeader(*c.p.fs, path, &h);
    if (read.IsNotFound()) continue;
    KITE_RETURN_IF_ERROR(read);
    if (Fingerprint(h) != m.fingerprint) continue;
    if (m.remove) {
      KITE_RETURN_IF_ERROR(RemoveIfThere(*c.p.fs, path));
    } else if (!(h.attribute & msgbase::attr::kSent)) {
      KITE_RETURN_IF_ERROR(msgbase::RewriteFidoHeader(*c.p.fs, path, [](msgbase::FidoMsgHeader& fh) {
        fh.attribute |= msgbase::attr::kSent;
        return Status::OK();
      }));
    }
  }
  return c.p.fs->Remove(journal_path);
}

// Takes every journal a killed (or mailer-blocked) run left to its end. The
// messages of a journal that must wait go into *waiting, its packet's name
// into *names, so that this run neither packs them again nor reuses the name.
Status FinishJournals(ExportContext& c, std::set<int32_t>* waiting, std::set<std::string>* names) {
  const std::string dir = JournalFolder(c.cfg);
  std::vector<platform::DirEntry> files;
  Status ls = c.p.fs->List(dir, "*.JNL", &files);
  if (ls.IsNotFound()) return Status::OK();
  KITE_RETURN_IF_ERROR(ls);
  for (const auto& e : files) {
    if (e.is_dir) continue;
    const std::string path = dir + e.name;
    Result<std::string> text = msgbase::ReadWholeFile(*c.p.fs, path);
    if (!text.ok()) return text.status();
    std::optional<NetmailJournal> j = ParseJournal(*text);
    if (!j) {
      // Cut short while it was written: nothing of it had left yet.
      KITE_RETURN_IF_ERROR(RemoveIfThere(*c.p.fs, path));
      continue;
    }
    const std::string packet = PacketPathOf(c.cfg, *j);
    const bool in_outbound = c.p.fs->Exists(packet);
    if (j->state == 'P') {
      if (!in_outbound) {
        // Killed before the packet was whole: its messages go again now.
        c.out << "Netmail packet " << j->packet << " of a run that was stopped was never "
              << "finished: its " << j->messages.size() << " message(s) are packed again.\n";
        KITE_RETURN_IF_ERROR(c.p.fs->Remove(path));
        continue;
      }
      KITE_RETURN_IF_ERROR(MarkJournal(*c.p.fs, path, 'R'));
      j->state = 'R';
    }
    c.out << "Finishing netmail packet " << packet << " for " << msgbase::FormatFtnAddress(j->route)
          << ", left by an earlier run.\n";
    // Gone from the outbound once named: the mailer has sent it.
    if (j->state == 'R' && in_outbound) {
      Result<bool> named = NameInFlowFile(c, path, *j);
      if (!named.ok()) return named.status();
      if (!*named) {
        for (const auto& m : j->messages) waiting->insert(m.number);
        names->insert(msgbase::UpperCase(j->packet));
        continue;
      }
    }
    KITE_RETURN_IF_ERROR(MarkMessagesSent(c, path, *j));
  }
  return Status::OK();
}

// A packet in the outbound that no flow file names and no journal claims is
// never sent: the sysop is told.
Status ReportUnnamedPackets(ExportContext& c, const std::set<std::string>& claimed,
                            const std::set<uint16_t>& zones) {
  std::vector<platform::DirEntry> packets;
  Status ls = c.p.fs->List(c.cfg.out_packet_path, "*.PKT", &packets);
  if (ls.IsNotFound()) return Status::OK();
  KITE_RETURN_IF_ERROR(ls);
  if (packets.empty()) return Status::OK();
  std::set<std::string> named;
  KITE_RETURN_IF_ERROR(NamesInFlowFiles(c, &named, zones));
  for (const auto& e : packets) {
    const std::string bare = msgbase::UpperCase(e.name);
    if (e.is_dir || named.count(bare) || claimed.count(bare)) continue;
    c.out << "Packet " << c.cfg.out_packet_path << e.name
          << " is in the outbound, but no flow file names it: the mailer does not send it.\n";
  }
  return Status::OK();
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
    head += msgbase::MsgidLine(a.from, serial) + "\r";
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

  // First what a stopped run left half done.
  std::set<int32_t> waiting;
  std::set<std::string> claimed;
  KITE_RETURN_IF_ERROR(FinishJournals(c, &waiting, &claimed));

  // Route (zone, net, node, point) -> the messages it takes.
  std::map<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>, std::vector<Outgoing>> routes;
  int found = 0;
  for (int32_t n = 1; n <= *top; ++n) {
    if (waiting.count(n)) continue;  // in a packet that waits for the mailer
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
  std::set<uint16_t> zones;
  for (const auto& [key, messages] : routes) zones.insert(std::get<0>(key));
  KITE_RETURN_IF_ERROR(ReportUnnamedPackets(c, claimed, zones));
  if (found == 0) {
    c.out << "No netmail to send.\n";
    return Status::OK();
  }

  uint32_t serial = serial_base;
  KITE_RETURN_IF_ERROR(CleanWorkDirectory(c));
  for (auto& [key, messages] : routes) {
    const FtnAddress route{std::get<1>(key), std::get<2>(key), std::get<0>(key), std::get<3>(key)};
    const std::string busy = BusyFlagPath(*c.p.fs, c.cfg, route);
    if (c.p.fs->Exists(busy)) {
      c.out << "Netmail for " << msgbase::FormatFtnAddress(route) << " waits: the mailer is in "
            << "session with it (" << busy << "); " << messages.size()
            << " message(s) left for the next run.\n";
      continue;
    }
    Result<std::string> name = FreePacketName(c, claimed);
    if (!name.ok()) return name.status();
    // Before anything is in the outbound: what it holds and where it goes.
    NetmailJournal journal;
    journal.packet = *name;
    journal.route = route;
    for (const Outgoing& m : messages) {
      journal.messages.push_back({m.number, m.passing || (m.header.attribute & msgbase::attr::kKillSent),
                                  Fingerprint(m.header)});
      journal.files.insert(journal.files.end(), m.files.begin(), m.files.end());
      if (Flavour(m.header.attribute) == 'C') journal.flavour = 'C';
    }
    const std::string journal_path = JournalPathOf(c.cfg, *name);
    KITE_RETURN_IF_ERROR(WriteNetmailJournal(*c.p.fs, journal_path, journal));
    Result<WorkPacket> wp = CreateWorkPacket(c, *name);
    if (!wp.ok()) return wp.status();
    PacketHeader ph = NewPacketHeader(c.cfg, route, now);
    // A point, ours or theirs, is told apart only by a type-2+ header.
    if (own.point != 0 || route.point != 0) SetTypeTwoPlus(&ph, own.point, route.point);
    PacketWriter w(wp->file.get());
    KITE_RETURN_IF_ERROR(w.WriteHeader(ph));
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
    }
    KITE_RETURN_IF_ERROR(w.Finish());
    // Only a whole packet comes into the mailer's sight.
    Result<std::string> packet_path = PublishPacket(c, *wp);
    if (!packet_path.ok()) return packet_path.status();
    KITE_RETURN_IF_ERROR(MarkJournal(*c.p.fs, journal_path, 'R'));
    c.out << "Packet " << *packet_path << " for " << msgbase::FormatFtnAddress(route) << ": "
          << messages.size() << " message(s).\n";
    // The mailer may have started a session with the route meanwhile.
    Result<bool> named = NameInFlowFile(c, journal_path, journal);
    if (!named.ok()) return named.status();
    // Only with the packet safe in the mailer's hands do the messages go.
    if (*named) KITE_RETURN_IF_ERROR(MarkMessagesSent(c, journal_path, journal));
  }
  return Status::OK();
}

}  // namespace kite::util
