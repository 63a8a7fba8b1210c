#include "util/export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "msgbase/fido/fido_message.h"
#include "msgbase/records/file_locks.h"
#include "msgbase/text/control_lines.h"
#include "msgbase/util/dates.h"
#include "msgbase/util/files.h"
#include "msgbase/util/strings.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/bundle.h"
#include "util/bundle_members.h"
#include "util/himark.h"
#include "util/packet.h"
#include "util/toss_text.h"

namespace kite::util {
namespace {

std::string Addr(uint16_t net, uint16_t node) {
  return std::to_string(net) + "/" + std::to_string(node);
}

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Result<std::string> ReadWhole(platform::File& f) {
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(f.Size(&size));
  std::string s(size, '\0');
  size_t got = 0;
  KITE_RETURN_IF_ERROR(
      f.ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(s.data()), s.size()), &got));
  s.resize(got);
  return s;
}

// A text file taken whole under its lock, appended to at its end.
class LockedAppender {
 public:
  Status Open(platform::FileSystem& fs, const std::string& path) {
    auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
    if (!f.ok()) return f.status();
    file_ = std::move(*f);
    // Holders of the byte own the whole file.
    lock_.emplace(*file_, msgbase::kWholeFileLockByte, 1, platform::Wait::kRetry);
    KITE_RETURN_IF_ERROR(lock_->status());
    return file_->Size(&end_);
  }
  // Gives the file back; a failed unlock is reported (an error path lets the
  // destructor give it back quietly).
  Status Release() { return lock_ ? lock_->Release() : Status::OK(); }
  Status Append(std::string_view line) {
    KITE_RETURN_IF_ERROR(file_->WriteAt(end_, Bytes(line)));
    end_ += line.size();
    return Status::OK();
  }
  platform::File& file() { return *file_; }

 private:
  std::unique_ptr<platform::File> file_;
  uint64_t end_ = 0;
  std::optional<msgbase::RangeLock> lock_;  // after file_: released before it closes
};

Status ScanArea(ExportContext& c, const msgbase::AreaConfig& area,
                std::map<std::pair<uint16_t, uint16_t>, std::unique_ptr<LockedAppender>>* lists) {
  const std::string tag = msgbase::UpperCase(area.tag);
  KITE_RETURN_IF_ERROR(c.vx.OpenVxArea(area.tag));
  Result<int32_t> mark = GetHighMark(*c.p.fs, c.cfg.message_path, area.tag);
  if (!mark.ok()) return mark.status();
  Result<int32_t> top = c.vx.HighestVxMessage(area.tag);
  if (!top.ok()) return top.status();
  if (*mark >= *top) {
    c.out << "No messages to process in area: " << tag << ".\n";
    return SetHighMark(*c.p.fs, c.cfg.message_path, area.tag, *top);
  }
  c.out << "Processing messages " << *mark + 1 << " to " << *top << " in area: " << tag << ".\n";
  const uint16_t own_net = c.cfg.own_net, own_node = c.cfg.own_node;
  for (int32_t j = *mark + 1; j <= *top; ++j) {
    if (c.terminal) c.out << "Checking: " << j << '\r' << std::flush;
    msgbase::VxIndexRecord rec;
    KITE_RETURN_IF_ERROR(c.vx.ReadVxIndex(j, &rec));
    if (rec.IsDeleted()) continue;
    std::string text;
    KITE_RETURN_IF_ERROR(c.vx.ReadVxBody(rec.body_offset, rec.body_length, &text));
    msgbase::NetNodeList seen = msgbase::ParseSeenBy(&text);
    bool changed = false;
    for (const msgbase::FtnAddress& link : area.nodes) {
      if (msgbase::NetNodeListHas(seen, link.net, link.node)) continue;
      if (link.net == own_net && link.node == own_node) continue;
      c.out << "  Area: " << area.tag << "  Num: " << j << " --> " << Addr(link.net, link.node)
            << '\n';
      auto& list = (*lists)[{link.net, link.node}];
      if (!list) {
        list = std::make_unique<LockedAppender>();
        KITE_RETURN_IF_ERROR(
            list->Open(*c.p.fs, c.cfg.message_path + NetNodeFileName(link.net, link.node, "EXP")));
      }
      KITE_RETURN_IF_ERROR(list->Append(tag + " " + std::to_string(j) + "\r\n"));
      seen.push_back({link.net, link.node});
      changed = true;
    }
    if (!msgbase::NetNodeListHas(seen, own_net, own_node)) {
      seen.push_back({own_net, own_node});
      changed = true;
      c.out << "  Area: " << area.tag << "  Num: " << j << " --> Additional seenby added for "
            << Addr(own_net, own_node) << ".\n";
      msgbase::NetNodeList path = msgbase::ParsePath(&text);
      if (!msgbase::NetNodeListHas(path, own_net, own_node)) {
        path.push_back({own_net, own_node});
        c.out << "  Area: " << area.tag << "  Num: " << j << " --> Additional path added for "
              << Addr(own_net, own_node) << ".\n";
      }
      if (!path.empty()) msgbase::FormatPath(&text, path);
    }
    if (!changed) continue;
    msgbase::SortNetNodes(&seen);
    msgbase::FormatSeenBy(&text, seen);
    Result<int32_t> off = c.vx.AppendVxBody(text);
    if (!off.ok()) {
      if (off.status().IsInvalidArgument()) {
        c.out << "  Area: " << area.tag << "  Num: " << j
              << " --> text too long to rewrite; exported as stored\n";
        continue;
      }
      return off.status();
    }
    const uint16_t len = static_cast<uint16_t>(text.size());
    KITE_RETURN_IF_ERROR(c.vx.RewriteVxIndex(j, [&](msgbase::VxIndexRecord& r) {
      r.body_offset = *off;
      r.body_length = len;
      return Status::OK();
    }));
  }
  if (c.terminal) c.out << '\n';
  // Lists first, then the mark: a crash in between exports twice rather than never.
  for (auto& [addr, list] : *lists) KITE_RETURN_IF_ERROR(list->file().Sync());
  return SetHighMark(*c.p.fs, c.cfg.message_path, area.tag, *top);
}

}  // namespace

std::string BareName(std::string_view s) {
  size_t cut = s.find_last_of(":\\/");
  if (cut != std::string_view::npos) s.remove_prefix(cut + 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return msgbase::UpperCase(s);
}

std::string WorkDirectory(const msgbase::AreasBbs& cfg) { return cfg.out_packet_path + "VXUTIL.WRK\\"; }

Status MarkJournal(platform::FileSystem& fs, const std::string& path, char mark) {
  auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kOpenExisting);
  if (!f.ok()) return f.status();
  KITE_RETURN_IF_ERROR((*f)->WriteAt(0, Bytes(std::string_view(&mark, 1))));
  return (*f)->Sync();
}

Status RemoveIfThere(platform::FileSystem& fs, const std::string& path) {
  Status s = fs.Remove(path);
  return s.IsNotFound() ? Status::OK() : s;
}

Status CleanWorkDirectory(ExportContext& c) {
  const std::string dir = WorkDirectory(c.cfg);
  KITE_RETURN_IF_ERROR(c.p.fs->MakeDir(dir));
  std::vector<platform::DirEntry> left;
  KITE_RETURN_IF_ERROR(c.p.fs->List(dir, "*", &left));
  for (const auto& e : left) {
    if (e.is_dir) continue;
    Status s = c.p.fs->Remove(dir + e.name);
    if (!s.ok() && !s.IsNotFound()) return s;
  }
  return Status::OK();
}

// The name comes from the time, moved on by a second while it is taken.
Result<std::string> FreePacketName(ExportContext& c, const std::set<std::string>& avoid) {
  platform::DateTime t = c.p.clock->Now();
  for (int k = 0; k < 256 * 256; ++k) {
    int second = t.second + k;
    const std::string bare = PacketFileName(t.day, t.hour, t.minute + second / 256, second % 256);
    if (avoid.count(msgbase::UpperCase(bare))) continue;
    if (!c.p.fs->Exists(c.cfg.out_packet_path + bare)) return bare;
  }
  return Status::Busy("no free packet name");
}

Result<WorkPacket> CreateWorkPacket(ExportContext& c, const std::string& name) {
  WorkPacket w;
  w.name = name;
  w.work_path = WorkDirectory(c.cfg) + name;
  auto f = c.p.fs->Open(w.work_path, platform::Access::kReadWrite, platform::Create::kTruncate);
  if (!f.ok()) return f.status();
  w.file = std::move(*f);
  return w;
}

Status CloseWorkPacket(WorkPacket& w) {
  if (!w.file) return Status::OK();
  KITE_RETURN_IF_ERROR(w.file->Sync());
  w.file.reset();
  return Status::OK();
}

Result<std::string> PublishPacket(ExportContext& c, WorkPacket& w) {
  KITE_RETURN_IF_ERROR(CloseWorkPacket(w));
  const std::string path = c.cfg.out_packet_path + w.name;
  KITE_RETURN_IF_ERROR(c.p.fs->Rename(w.work_path, path));
  return path;
}

PacketHeader NewPacketHeader(const msgbase::AreasBbs& cfg, const msgbase::FtnAddress& dest,
                             const platform::DateTime& t) {
  PacketHeader ph;
  ph.orig_node = cfg.own_node;
  ph.orig_net = cfg.own_net;
  ph.dest_node = dest.node;
  ph.dest_net = dest.net;
  // Zones only when we know ours; the classic header leaves them 0.
  if (cfg.own_zone != 0) {
    ph.orig_zone = cfg.own_zone;
    ph.dest_zone = dest.zone != 0 ? dest.zone : cfg.own_zone;
  }
  ph.year = static_cast<uint16_t>(t.year);
  ph.month = static_cast<uint16_t>(t.month - 1);
  ph.day = static_cast<uint16_t>(t.day);
  ph.hour = static_cast<uint16_t>(t.hour);
  ph.minute = static_cast<uint16_t>(t.minute);
  ph.second = static_cast<uint16_t>(t.second);
  ph.baud = 0;
  ph.product_code = 5;
  if (const std::string* pw = cfg.PasswordFor(dest.net, dest.node)) ph.password = *pw;
  return ph;
}

namespace {

// `dest`'s file with extension `ext` in binkd's outbound layout. Not
// msgbase::OutboundFile, which the board uses: here an unknown zone (0, ours
// or theirs) is our zone, an outbound folder left unset keeps the names
// relative, and another zone's folder is named beside the real name of ours.
std::string OutboundPath(platform::FileSystem& fs, const msgbase::AreasBbs& cfg,
                         const msgbase::FtnAddress& dest, const std::string& ext) {
  std::string dir = cfg.FlowDirectoryFor(dest.zone);
  const std::string& own = cfg.FlowDirectory();
  if (dir != own && own.size() > 1) {
    // Another zone's directory beside ours, under the real name of ours.
    dir = fs.RealPath(own.substr(0, own.size() - 1)) + dir.substr(own.size() - 1);
  }
  if (dest.point != 0) {
    return dir + NetNodeFileName(dest.net, dest.node, "PNT") + "\\" +
           NetNodeFileName(0, dest.point, ext);
  }
  return dir + NetNodeFileName(dest.net, dest.node, ext);
}

}  // namespace

std::string FlowFilePath(platform::FileSystem& fs, const msgbase::AreasBbs& cfg,
                         const msgbase::FtnAddress& dest, char flavour) {
  return OutboundPath(fs, cfg, dest, std::string(1, flavour) + "LO");
}

std::string BusyFlagPath(platform::FileSystem& fs, const msgbase::AreasBbs& cfg,
                         const msgbase::FtnAddress& dest) {
  return OutboundPath(fs, cfg, dest, "BSY");
}

Status AddToFlowFile(ExportContext& c, const msgbase::FtnAddress& dest, char flavour,
                     const std::string& file, char prefix) {
  const std::string path = FlowFilePath(*c.p.fs, c.cfg, dest, flavour);
  const std::string dir = path.substr(0, path.find_last_of('\\') + 1);
  if (!dir.empty() && dir != "\\") KITE_RETURN_IF_ERROR(c.p.fs->MakeDir(dir));
  LockedAppender flo;
  KITE_RETURN_IF_ERROR(flo.Open(*c.p.fs, path));
  Result<std::string> text = ReadWhole(flo.file());
  if (!text.ok()) return text.status();
  std::string real = c.p.fs->RealPath(file);
  size_t pos = 0;
  while (pos < text->size()) {
    size_t eol = text->find('\n', pos);
    if (eol == std::string::npos) eol = text->size();
    std::string_view l(text->data() + pos, eol - pos);
    while (!l.empty() && (l.back() == '\r')) l.remove_suffix(1);
    if (!l.empty() && (l.front() == '^' || l.front() == '#' || l.front() == '~'))
      l.remove_prefix(1);
    if (l == real) return flo.Release();
    pos = eol + 1;
  }
  KITE_RETURN_IF_ERROR(flo.Append((prefix ? std::string(1, prefix) : "") + real + "\n"));
  KITE_RETURN_IF_ERROR(flo.file().Sync());
  return flo.Release();
}

namespace {

Status WriteAttach(ExportContext& c, uint16_t net, uint16_t node, const std::string& file) {
  msgbase::MessageHeader h;
  h.from = "VXUTIL";
  h.to = "SYSOP";
  h.subject = file;
  h.date = msgbase::FidoDateString(c.p.clock->Now());
  while (!h.date.empty() && h.date.back() == '\0') h.date.pop_back();
  h.orig_net = static_cast<int16_t>(c.cfg.own_net);
  h.orig_node = static_cast<int16_t>(c.cfg.own_node);
  h.dest_net = static_cast<int16_t>(net);
  h.dest_node = static_cast<int16_t>(node);
  h.attribute = msgbase::attr::kPrivate | msgbase::attr::kFileAttached | msgbase::attr::kKillSent |
                msgbase::attr::kLocal;
  h.line_count = 0;
  Result<int32_t> n = msgbase::WriteNewFidoMessage(*c.p.fs, c.cfg.out_packet_path, h);
  return n.ok() ? Status::OK() : n.status();
}

// What became of an export list: the packet made of it (name kept across a
// run that was killed, so that a re-made packet replaces the first one in its
// bundle instead of sitting beside it) and whether it has reached the mailer.
// One per link, "NNNNnnnn.EXS" beside the list: "P|S <packet> <0|1>" (1: the
// bundle was new) and the bundle's path, one line each.
struct SendJournal {
  bool sent = false;
  std::string packet;
  bool new_bundle = false;
  std::string bundle;
};

std::string JournalPath(const msgbase::AreasBbs& cfg, uint16_t net, uint16_t node) {
  return cfg.message_path + NetNodeFileName(net, node, "EXS");
}

// Nothing when the journal is missing or cannot be read whole (a run killed
// while writing it had sent nothing yet).
Result<std::optional<SendJournal>> ReadJournal(platform::FileSystem& fs, const std::string& path) {
  Result<std::string> text = msgbase::ReadWholeFile(fs, path);
  if (text.status().IsNotFound()) return std::optional<SendJournal>();
  if (!text.ok()) return text.status();
  const size_t eol1 = text->find("\r\n");
  const size_t eol2 = eol1 == std::string::npos ? eol1 : text->find("\r\n", eol1 + 2);
  if (eol2 == std::string::npos || text->size() < 4 || (*text)[1] != ' ') {
    return std::optional<SendJournal>();
  }
  SendJournal j;
  j.sent = (*text)[0] == 'S';
  const std::string first = text->substr(2, eol1 - 2);
  const size_t sp = first.find(' ');
  if (sp == std::string::npos) return std::optional<SendJournal>();
  j.packet = first.substr(0, sp);
  j.new_bundle = first.substr(sp + 1) == "1";
  j.bundle = text->substr(eol1 + 2, eol2 - eol1 - 2);
  return std::optional<SendJournal>(std::move(j));
}

Status WriteJournal(platform::FileSystem& fs, const std::string& path, const SendJournal& j) {
  auto f = fs.Open(path, platform::Access::kReadWrite, platform::Create::kTruncate);
  if (!f.ok()) return f.status();
  const std::string text = std::string(j.sent ? "S " : "P ") + j.packet + " " +
                           (j.new_bundle ? "1" : "0") + "\r\n" + j.bundle + "\r\n";
  KITE_RETURN_IF_ERROR((*f)->WriteAt(0, Bytes(text)));
  return (*f)->Sync();
}

// One byte turns the journal from pending into sent.
Status MarkJournalSent(platform::FileSystem& fs, const std::string& path) {
  return MarkJournal(fs, path, 'S');
}

// Finishes what a killed run left: a list whose packet reached the mailer is
// removed (before anything is appended to it again); a journal whose list is
// gone is dropped. With `bundles` nothing is removed: the bundles pending
// journals name are gathered (bare, upper case).
Status FinishSentLists(ExportContext& c, std::set<std::string>* bundles = nullptr) {
  std::vector<platform::DirEntry> journals;
  Status ls = c.p.fs->List(c.cfg.message_path, "*.EXS", &journals);
  if (ls.IsNotFound()) return Status::OK();
  KITE_RETURN_IF_ERROR(ls);
  for (const auto& e : journals) {
    if (e.is_dir) continue;
    const std::string path = c.cfg.message_path + e.name;
    const std::string list = path.substr(0, path.size() - 3) + "EXP";
    Result<std::optional<SendJournal>> j = ReadJournal(*c.p.fs, path);
    if (!j.ok()) return j.status();
    const bool pending = j->has_value() && !(*j)->sent && c.p.fs->Exists(list);
    if (pending) {
      if (bundles) bundles->insert(BareName((*j)->bundle));
      continue;
    }
    if (bundles) continue;
    if (j->has_value() && (*j)->sent) KITE_RETURN_IF_ERROR(RemoveIfThere(*c.p.fs, list));
    KITE_RETURN_IF_ERROR(RemoveIfThere(*c.p.fs, path));
  }
  return Status::OK();
}

// Adds the work packet to a copy of `bundle` made in the work folder and
// renames the copy over the bundle: the archiver never touches the bundle the
// mailer sees (arc removes an archive before it moves its new one in; killed
// between the two, every packet in it was lost). A member of the packet's name
// is replaced.
Status CommitToBundle(ExportContext& c, const std::string& bundle, const WorkPacket& packet,
                      BundleKind kind) {
  const std::string work = WorkDirectory(c.cfg) + BareName(bundle);
  KITE_RETURN_IF_ERROR(RemoveIfThere(*c.p.fs, work));
  if (c.p.fs->Exists(bundle)) KITE_RETURN_IF_ERROR(msgbase::CopyFile(*c.p.fs, bundle, work));
  KITE_RETURN_IF_ERROR(AddPacketToBundle(c.p, work, packet.work_path, kind, WorkDirectory(c.cfg)));
  // Exit status 0 is not proof enough: the packet must be listed in the copy.
  Result<std::string> bytes = msgbase::ReadWholeFile(*c.p.fs, work);
  if (!bytes.ok()) return bytes.status();
  if (!BundleMemberNames(*bytes).count(msgbase::UpperCase(packet.name))) {
    return Status::IOError("the archiver did not add " + packet.name, 0);
  }
  {
    auto f = c.p.fs->Open(work, platform::Access::kReadWrite, platform::Create::kOpenExisting);
    if (!f.ok()) return f.status();
    KITE_RETURN_IF_ERROR((*f)->Sync());
  }
  return c.p.fs->Rename(work, bundle);
}

// Each step leaves the disk in a state the next run finishes from: until the
// journal says sent, the list stays and the packet is made again under its
// journal name (a bundle that got it already has it replaced, not doubled).
// True, with a line, while the mailer is in session with the link: binkd
// rewrites or deletes the flow file when the session ends, and a line added
// meanwhile could go with it.
bool LinkInSession(ExportContext& c, const msgbase::FtnAddress& link) {
  const std::string busy = BusyFlagPath(*c.p.fs, c.cfg, link);
  if (!c.p.fs->Exists(busy)) return false;
  c.out << "Mail for " << msgbase::FormatFtnAddress(link) << " waits: the mailer is in session "
        << "with it (" << busy << "); its export list stays for the next run.\n";
  return true;
}

Status PacketForList(ExportContext& c, const std::string& list_path, uint16_t net, uint16_t node) {
  const msgbase::FtnAddress link = c.cfg.LinkAddress(net, node);
  if (LinkInSession(c, link)) return Status::OK();
  std::string list;
  {
    auto f = c.p.fs->Open(list_path, platform::Access::kReadWrite, platform::Create::kOpenExisting);
    if (!f.ok()) return f.status();
    msgbase::RangeLock lock(**f, msgbase::kWholeFileLockByte, 1, platform::Wait::kRetry);
    KITE_RETURN_IF_ERROR(lock.status());
    Result<std::string> text = ReadWhole(**f);
    if (!text.ok()) return text.status();
    KITE_RETURN_IF_ERROR(lock.Release());
    list = std::move(*text);
  }
  const std::string journal_path = JournalPath(c.cfg, net, node);
  Result<std::optional<SendJournal>> read = ReadJournal(*c.p.fs, journal_path);
  if (!read.ok()) return read.status();
  platform::DateTime t = c.p.clock->Now();
  SendJournal journal;
  if (read->has_value() && !(*read)->sent) {
    journal = **read;
  } else {
    journal.bundle = c.cfg.out_packet_path +
                     BundleFileName(c.cfg.own_net, c.cfg.own_node, net, node, t.weekday);
    journal.new_bundle = !c.p.fs->Exists(journal.bundle);
    // A packet of the same name inside the bundle would be replaced by this one.
    std::set<std::string> in_bundle;
    if (!journal.new_bundle) {
      Result<std::string> bytes = msgbase::ReadWholeFile(*c.p.fs, journal.bundle);
      if (bytes.ok()) in_bundle = BundleMemberNames(*bytes);
    }
    Result<std::string> name = FreePacketName(c, in_bundle);
    if (!name.ok()) return name.status();
    journal.packet = *name;
    KITE_RETURN_IF_ERROR(WriteJournal(*c.p.fs, journal_path, journal));
  }
  Result<WorkPacket> wp = CreateWorkPacket(c, journal.packet);
  if (!wp.ok()) return wp.status();
  const PacketHeader ph = NewPacketHeader(c.cfg, link, t);
  PacketWriter w(wp->file.get());
  KITE_RETURN_IF_ERROR(w.WriteHeader(ph));
  c.out << "Tossing Mail for node : " << Addr(net, node) << '\n';
  // A scan killed between its list line and its SEEN-BY names a message twice.
  std::set<std::pair<std::string, long>> listed;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t eol = list.find('\n', pos);
    if (eol == std::string::npos) eol = list.size();
    std::string line = list.substr(pos, eol - pos);
    pos = eol + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string tag = msgbase::UpperCase(line.substr(0, sp));
    long n = std::atol(line.c_str() + sp + 1);
    if (n <= 0 || !listed.insert({tag, n}).second) continue;
    c.out << "  Message " << n << "  in area " << tag;
    KITE_RETURN_IF_ERROR(c.vx.OpenVxArea(tag));
    msgbase::VxIndexRecord rec;
    KITE_RETURN_IF_ERROR(c.vx.ReadVxIndex(static_cast<int32_t>(n), &rec));
    if (rec.IsDeleted()) {
      // Deleted since the scan: nothing left worth sending.
      c.out << " [deleted, not sent]\n";
      continue;
    }
    std::string text;
    KITE_RETURN_IF_ERROR(c.vx.ReadVxBody(rec.body_offset, rec.body_length, &text));
    if (msgbase::EnsureAreaLine(&text, tag)) c.out << " [NEW AREA]";
    c.out << '\n';
    PackedMessage m;
    m.orig_node = static_cast<uint16_t>(rec.orig_node);
    m.orig_net = static_cast<uint16_t>(rec.orig_net);
    m.dest_node = node;
    m.dest_net = net;
    m.cost = static_cast<uint16_t>(rec.cost);
    m.attribute = rec.attribute & kForeignAttributeMask;
    m.date = rec.date;
    m.to = rec.to;
    m.from = rec.from;
    m.subject = rec.subject;
    m.text = WireEchomailText(text, tag);
    KITE_RETURN_IF_ERROR(w.WriteMessage(m));
  }
  KITE_RETURN_IF_ERROR(w.Finish());
  KITE_RETURN_IF_ERROR(CloseWorkPacket(*wp));

  BundleKind kind = c.cfg.archiver == "ZIP" ? BundleKind::kZip : BundleKind::kArc;
  if (c.p.fs->Exists(journal.bundle)) {
    // Add to the bundle in the format it already has.
    auto bf = c.p.fs->Open(journal.bundle, platform::Access::kRead, platform::Create::kOpenExisting);
    if (bf.ok()) {
      std::array<uint8_t, 4> head{};
      size_t got = 0;
      if ((*bf)->ReadAt(0, head, &got).ok()) {
        BundleKind k =
            DetectBundleKind(std::string_view(reinterpret_cast<char*>(head.data()), got));
        if (k != BundleKind::kUnknown) kind = k;
      }
    }
  }
  c.out.flush();
  Status packed = CommitToBundle(c, journal.bundle, *wp, kind);
  std::string send = journal.bundle;
  bool attach = journal.new_bundle;
  if (!packed.ok()) {
    // The archiver failed: the packet goes out loose rather than sit unseen,
    // never over another packet that took its journal name meanwhile.
    if (c.p.fs->Exists(c.cfg.out_packet_path + wp->name)) {
      Result<std::string> other = FreePacketName(c);
      if (!other.ok()) return other.status();
      wp->name = *other;
    }
    Result<std::string> loose = PublishPacket(c, *wp);
    if (!loose.ok()) return loose.status();
    c.out << "Archiver failed (" << packed.ToString() << "); sending " << *loose << " unpacked\n";
    send = *loose;
    attach = true;
  }
  // A session begun meanwhile: the journal stays pending, and the next run
  // makes the packet again under its name, replacing it in the bundle. (A
  // packet sent loose is in the outbound already and is named now.)
  if (packed.ok() && LinkInSession(c, link)) return Status::OK();
  if (attach) KITE_RETURN_IF_ERROR(WriteAttach(c, net, node, send));
  // Also for a bundle that existed: the mailer may have sent and dropped it from
  // the flow file while we added to it.
  KITE_RETURN_IF_ERROR(AddToFlowFile(c, link, 'F', send));
  KITE_RETURN_IF_ERROR(MarkJournalSent(*c.p.fs, journal_path));
  KITE_RETURN_IF_ERROR(c.p.fs->Remove(list_path));
  KITE_RETURN_IF_ERROR(c.p.fs->Remove(journal_path));
  return RemoveIfThere(*c.p.fs, wp->work_path);
}

}  // namespace

Status ExportScan(ExportContext& c) {
  KITE_RETURN_IF_ERROR(FinishSentLists(c));
  std::map<std::pair<uint16_t, uint16_t>, std::unique_ptr<LockedAppender>> lists;
  for (const msgbase::AreaConfig& area : c.cfg.areas) {
    KITE_RETURN_IF_ERROR(ScanArea(c, area, &lists));
  }
  for (auto& [node, list] : lists) KITE_RETURN_IF_ERROR(list->Release());
  return Status::OK();
}

Status MakePacket(ExportContext& c) {
  KITE_RETURN_IF_ERROR(FinishSentLists(c));
  KITE_RETURN_IF_ERROR(CleanWorkDirectory(c));
  std::vector<platform::DirEntry> lists;
  Status ls = c.p.fs->List(c.cfg.message_path, "*.EXP", &lists);
  if (!ls.ok() && !ls.IsNotFound()) return ls;
  for (const auto& e : lists) {
    if (e.is_dir || e.name.size() < 8) continue;
    uint16_t net = static_cast<uint16_t>(msgbase::HexToLong(e.name.substr(0, 4)));
    uint16_t node = static_cast<uint16_t>(msgbase::HexToLong(e.name.substr(4, 4)));
    KITE_RETURN_IF_ERROR(PacketForList(c, c.cfg.message_path + e.name, net, node));
  }
  return Status::OK();
}

namespace {

Status NamesInFlowFilesOf(ExportContext& c, const std::string& dir, std::set<std::string>* named) {
  std::vector<platform::DirEntry> flows;
  Status fl = c.p.fs->List(dir, "*.?LO", &flows);
  if (!fl.ok() && !fl.IsNotFound()) return fl;
  for (const auto& e : flows) {
    if (e.is_dir) continue;
    auto f = c.p.fs->Open(dir + e.name, platform::Access::kRead, platform::Create::kOpenExisting);
    if (!f.ok()) continue;  // the mailer may have just taken it
    Result<std::string> text = ReadWhole(**f);
    if (!text.ok()) return text.status();
    size_t pos = 0;
    while (pos < text->size()) {
      size_t eol = text->find('\n', pos);
      if (eol == std::string::npos) eol = text->size();
      named->insert(BareName(std::string_view(text->data() + pos, eol - pos)));
      pos = eol + 1;
    }
  }
  return Status::OK();
}

}  // namespace

Status NamesInFlowFiles(ExportContext& c, std::set<std::string>* named,
                        const std::set<uint16_t>& more_zones) {
  // The flow files of every zone a link is in.
  std::set<std::string> flow_dirs = {c.cfg.FlowDirectory()};
  for (const msgbase::AreaConfig& a : c.cfg.areas)
    for (const msgbase::FtnAddress& l : a.nodes) flow_dirs.insert(c.cfg.FlowDirectoryFor(l.zone));
  flow_dirs.insert(c.cfg.FlowDirectoryFor(c.cfg.uplink.zone));
  for (uint16_t z : more_zones) flow_dirs.insert(c.cfg.FlowDirectoryFor(z));
  for (const std::string& dir : flow_dirs) {
    KITE_RETURN_IF_ERROR(NamesInFlowFilesOf(c, dir, named));
    // A point's flow files are in a folder of its boss node.
    std::vector<platform::DirEntry> points;
    Status ls = c.p.fs->List(dir, "*.PNT", &points);
    if (!ls.ok() && !ls.IsNotFound()) return ls;
    for (const auto& e : points)
      if (e.is_dir) KITE_RETURN_IF_ERROR(NamesInFlowFilesOf(c, dir + e.name + "\\", named));
  }
  return Status::OK();
}

Status KillOldArcmail(ExportContext& c) {
  c.out << "Scanning for old arcmail...\n";
  std::vector<platform::DirEntry> out_files;
  Status ls = c.p.fs->List(c.cfg.out_packet_path, "*.*", &out_files);
  if (ls.IsNotFound()) return Status::OK();
  KITE_RETURN_IF_ERROR(ls);
  std::vector<std::string> bundles;
  for (const auto& e : out_files)
    if (!e.is_dir && IsOutgoingBundleName(e.name)) bundles.push_back(e.name);
  if (bundles.empty()) return Status::OK();

  // A bundle a killed run was adding to is kept for the run that finishes it.
  std::set<std::string> named;
  KITE_RETURN_IF_ERROR(FinishSentLists(c, &named));
  Result<int32_t> top = msgbase::HighestFidoMessage(*c.p.fs, c.cfg.netmail);
  if (!top.ok()) return top.status();
  for (int32_t n = 1; n <= *top; ++n) {
    msgbase::MessageHeader h;
    KITE_RETURN_IF_ERROR(
        msgbase::ReadFidoHeader(*c.p.fs, msgbase::FidoMessagePath(c.cfg.netmail, n), &h));
    if (!h.IsDeleted()) named.insert(BareName(h.subject));
  }
  KITE_RETURN_IF_ERROR(NamesInFlowFiles(c, &named));
  for (const std::string& b : bundles) {
    if (named.count(msgbase::UpperCase(b))) continue;
    c.out << "Deleting " << b << ".\n";
    KITE_RETURN_IF_ERROR(c.p.fs->Remove(c.cfg.out_packet_path + b));
  }
  return Status::OK();
}

}  // namespace kite::util
