#include "util/toss.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "msgbase/fido/fido_message.h"
#include "msgbase/fido/fido_msg_header.h"
#include "msgbase/text/control_lines.h"
#include "util/bundle.h"
#include "util/toss_text.h"

namespace kite::util {
namespace {

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

std::string Counter(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%3d", n);
  return b;
}

bool IsPacketName(std::string_view name) {
  return name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".PKT";
}

// The record a packed message becomes (before its body is placed).
msgbase::MessageHeader HeaderOf(const PackedMessage& m) {
  msgbase::MessageHeader h;
  h.from = Cut(m.from, msgbase::kVxFromWidth);
  h.to = Cut(m.to, msgbase::kVxToWidth);
  h.subject = Cut(m.subject, msgbase::kVxSubjectWidth);
  h.date = Cut(m.date, msgbase::kVxDateWidth);
  h.dest_node = static_cast<int16_t>(m.dest_node);
  h.orig_node = static_cast<int16_t>(m.orig_node);
  h.cost = static_cast<int16_t>(m.cost);
  h.orig_net = static_cast<int16_t>(m.orig_net);
  h.dest_net = static_cast<int16_t>(m.dest_net);
  h.attribute = m.attribute & kForeignAttributeMask;
  return h;
}

msgbase::VxIndexRecord RecordOf(const msgbase::MessageHeader& h) {
  msgbase::VxIndexRecord r;
  r.from = h.from;
  r.to = h.to;
  r.subject = h.subject;
  r.date = h.date;
  return r;
}

// CRC-16/ARC (reflected 0xA001, start 0). The hashes live only in memory.
uint16_t Crc16Arc(std::string_view s) {
  static const auto kTable = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint16_t crc = 0;
  for (unsigned char ch : s) crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ ch) & 0xFF]);
  return crc;
}

// Netmail headers as the Fido file keeps them (the subject is written cut to 71).
uint16_t NetmailHash(const msgbase::MessageHeader& h) {
  return Crc16Arc(h.from + '\0' + h.to + '\0' + Cut(h.subject, 71) + '\0' + h.date);
}

}  // namespace

// ---------------------------------------------------------------------------
// DupeTable

uint16_t DupeTable::Hash(const msgbase::VxIndexRecord& r) {
  return Crc16Arc(Cut(r.from, msgbase::kVxFromWidth) + Cut(r.to, msgbase::kVxToWidth) +
                        Cut(r.subject, msgbase::kVxSubjectWidth) +
                        Cut(r.date, msgbase::kVxDateWidth));
}

DupeTable::Slot* DupeTable::Find(std::string_view key) {
  for (auto& s : slots_)
    if (s->key == key) return s.get();
  return nullptr;
}

void DupeTable::Add(Slot* s, uint16_t hash, int32_t n) {
  s->hashes.push_back(hash);
  s->numbers.push_back(n);
  // Keep at least the newest kDupeKeep; trim in halves so adding stays cheap.
  if (s->hashes.size() >= 2 * kDupeKeep) {
    size_t drop = s->hashes.size() - kDupeKeep;
    s->hashes.erase(s->hashes.begin(), s->hashes.begin() + drop);
    s->numbers.erase(s->numbers.begin(), s->numbers.begin() + drop);
  }
}

Status DupeTable::LoadDupeHashes(msgbase::VxBase& vx, std::string_view tag) {
  std::string key = msgbase::VxFileName(tag);
  if (current_ && current_->key == key) return Status::OK();
  if (Slot* s = Find(key)) {
    current_ = s;
    s->used = ++clock_;
    return Status::OK();
  }
  if (slots_.size() >= kMaxSlots) {
    auto lru = std::min_element(slots_.begin(), slots_.end(),
                                [](const auto& a, const auto& b) { return a->used < b->used; });
    slots_.erase(lru);
  }
  auto slot = std::make_unique<Slot>();
  slot->key = key;
  slot->used = ++clock_;
  std::string path = vx.message_base_path() + key + ".IDX";
  auto f = fs_.Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
  if (f.ok()) {
    uint64_t size = 0;
    KITE_RETURN_IF_ERROR((*f)->Size(&size));
    int64_t count = static_cast<int64_t>(size / msgbase::kVxIndexRecordSize);
    int64_t first = std::max<int64_t>(1, count - static_cast<int64_t>(kDupeKeep));
    constexpr int64_t kChunk = 256;
    std::vector<uint8_t> buf(kChunk * msgbase::kVxIndexRecordSize);
    for (int64_t n = first; n < count; n += kChunk) {
      size_t got = 0;
      KITE_RETURN_IF_ERROR((*f)->ReadAt(n * msgbase::kVxIndexRecordSize, buf, &got));
      for (size_t i = 0; i + msgbase::kVxIndexRecordSize <= got; i += msgbase::kVxIndexRecordSize) {
        auto rec = msgbase::DecodeVxIndexRecord(
            std::span<const uint8_t, msgbase::kVxIndexRecordSize>(buf.data() + i,
                                                                  msgbase::kVxIndexRecordSize));
        if (rec.IsDeleted()) continue;
        Add(slot.get(), Hash(rec), static_cast<int32_t>(n + i / msgbase::kVxIndexRecordSize));
      }
    }
  } else if (!f.status().IsNotFound()) {
    return f.status();
  }
  slots_.push_back(std::move(slot));
  current_ = slots_.back().get();
  return Status::OK();
}

void DupeTable::AddDupeHash(std::string_view tag, const msgbase::VxIndexRecord& record,
                            int32_t n) {
  Slot* s = Find(msgbase::VxFileName(tag));
  if (!s) return;
  current_ = s;
  Add(s, Hash(record), n);
}

Result<bool> DupeTable::IsDupe(msgbase::VxBase& vx, const msgbase::VxIndexRecord& record,
                               std::string_view raw) {
  if (!current_) return false;
  uint16_t h = Hash(record);
  std::string msgid;
  bool msgid_known = false;
  for (size_t i = current_->hashes.size(); i-- > 0;) {
    if (current_->hashes[i] != h) continue;
    msgbase::VxIndexRecord stored;
    KITE_RETURN_IF_ERROR(vx.ReadVxIndex(current_->numbers[i], &stored));
    if (stored.IsDeleted() || stored.from != Cut(record.from, msgbase::kVxFromWidth) ||
        stored.to != Cut(record.to, msgbase::kVxToWidth) ||
        stored.subject != Cut(record.subject, msgbase::kVxSubjectWidth) ||
        stored.date != Cut(record.date, msgbase::kVxDateWidth))
      continue;
    if (!msgid_known) {
      msgid = FindMsgId(raw);
      msgid_known = true;
    }
    if (msgid.empty()) return true;
    std::string body;
    KITE_RETURN_IF_ERROR(vx.ReadVxBody(stored.body_offset, stored.body_length, &body));
    std::string stored_id = FindMsgId(body);
    if (stored_id.empty() || stored_id == msgid) return true;
  }
  return false;
}

std::vector<DupeTable::SlotView> DupeTable::Slots() const {
  std::vector<const Slot*> order;
  for (const auto& s : slots_) order.push_back(s.get());
  std::sort(order.begin(), order.end(), [](const Slot* a, const Slot* b) { return a->used < b->used; });
  std::vector<SlotView> out;
  for (const Slot* s : order) out.push_back({s->key, s->hashes.size()});
  return out;
}

// ---------------------------------------------------------------------------
// Display

void PlainTossDisplay::BeginPacket(std::string_view path, const PacketHeader& h,
                                   const ImportOptions&) {
  out_ << "Tossing Packet: " << path << '\n';
  out_ << "  Origin: " << h.orig_net << '/' << h.orig_node << "  Destination: " << h.dest_net
       << '/' << h.dest_node << "  Date: " << h.month << '/' << h.day << '/' << h.year
       << "  Time: " << h.hour << ':' << h.minute << ':' << h.second
       << "  Maximum Baud: " << h.baud << '\n';
}

// ---------------------------------------------------------------------------
// Tosser

Tosser::Tosser(platform::Platform& p, const msgbase::AreasBbs& cfg, msgbase::VxBase& vx,
               TossDisplay& display, ImportOptions options)
    : p_(p), cfg_(cfg), vx_(vx), display_(display), options_(std::move(options)),
      dupes_(*p.fs) {}

Result<TossResult> Tosser::TossPacket(std::string_view path) {
  TossResult r;
  counter_ = 0;
  auto f = p_.fs->Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!f.ok()) return f.status();
  PacketReader reader(f->get());
  PacketHeader ph;
  Status hs = reader.ReadHeader(&ph);
  if (hs.IsCorruption()) {
    r.damaged = true;
    r.damage = "packet header ends early";
    return r;
  }
  KITE_RETURN_IF_ERROR(hs);
  display_.BeginPacket(path, ph, options_);
  PackedMessage m;
  for (;;) {
    Result<PacketReader::Next> next = reader.ReadMessage(&m);
    if (!next.ok()) return next.status();
    if (*next == PacketReader::Next::kEnd) break;
    if (*next == PacketReader::Next::kTruncated) {
      r.damaged = true;
      r.damage = "packet ends inside message " + std::to_string(counter_ + 1) + " (offset " +
                 std::to_string(reader.offset()) + ")";
      break;
    }
    ++counter_;
    ++r.messages;
    display_.Slots(dupes_.Slots());
    KITE_RETURN_IF_ERROR(TossMessage(ph, m, &r));
  }
  KITE_RETURN_IF_ERROR(SyncTouched());
  display_.EndPacket();
  return r;
}

Status Tosser::TossMessage(const PacketHeader& ph, PackedMessage& m, TossResult* r) {
  std::string text = RewrapPackedText(m.text);
  m.text.clear();
  std::string tag = msgbase::FindAreaLine(text);
  if (tag.empty()) {
    msgbase::MessageHeader h = HeaderOf(m);
    if (options_.check_dupes) {
      Result<bool> dupe = IsNetmailDupe(h, text);
      if (!dupe.ok()) return dupe.status();
      if (*dupe) {
        ++r->dupes;
        display_.Line("Packet: " + Counter(counter_) +
                      " ==> [FIDO - NETMAIL] [Duplicate message -=- not written]");
        return Status::OK();
      }
    }
    Result<int32_t> n = msgbase::WriteNewFidoMessage(*p_.fs, cfg_.netmail, h, &text);
    if (!n.ok()) return n.status();
    touched_files_.push_back(msgbase::FidoMessagePath(cfg_.netmail, *n));
    if (netmail_loaded_) netmail_hashes_.emplace(NetmailHash(h), *n);
    ++r->netmail;
    display_.Line("Packet: " + Counter(counter_) + " ==> [FIDO - NETMAIL]");
    return Status::OK();
  }
  if (!IsSafeAreaTag(tag)) {
    return StoreEchomail(kBadMailArea, m, std::move(text), false, r,
                         " [bad area tag " + Cut(tag, 40) + "]");
  }
  if (options_.secure) {
    const msgbase::AreaConfig* area = cfg_.FindArea(tag);
    std::string why;
    if (!area || !area->HasLink(ph.orig_net, ph.orig_node)) {
      why = " [secure: " + std::to_string(ph.orig_net) + "/" + std::to_string(ph.orig_node) +
            " is no link of " + tag + "]";
    } else if (const std::string* pw = cfg_.PasswordFor(ph.orig_net, ph.orig_node);
               pw && Upper(ph.password) != *pw) {
      why = " [secure: wrong packet password from " + std::to_string(ph.orig_net) + "/" +
            std::to_string(ph.orig_node) + "]";
    }
    if (!why.empty()) return StoreEchomail(kBadMailArea, m, std::move(text), false, r, why);
  }
  return StoreEchomail(tag, m, std::move(text), true, r, "");
}

Status Tosser::StoreEchomail(std::string_view tag, const PackedMessage& m, std::string text,
                             bool process, TossResult* r, std::string_view note) {
  msgbase::MessageHeader h = HeaderOf(m);
  if (process) {
    msgbase::NetNodeList seen = msgbase::ParseSeenBy(&text);
    if (!msgbase::NetNodeListHas(seen, cfg_.own_net, cfg_.own_node)) {
      seen.push_back({cfg_.own_net, cfg_.own_node});
      msgbase::SortNetNodes(&seen);
    }
    msgbase::FormatSeenBy(&text, seen);
    msgbase::AddToPath(&text, cfg_.own_net, cfg_.own_node);
  }
  if (text.size() > 65535 && tag != kBadMailArea) {
    // Too long for one VX body: keep it whole in the bad area's company instead.
    return StoreEchomail(kBadMailArea, m, std::move(text), false, r, " [too long for an area]");
  }
  if (text.size() > 65535) text.resize(65535);  // the bad area's last resort
  while (!text.empty() && text.back() == '\0') text.pop_back();
  KITE_RETURN_IF_ERROR(vx_.OpenVxArea(tag));
  std::string line = "Packet: " + Counter(counter_) + " ==> " + std::string(tag) + " ";
  msgbase::VxIndexRecord rec = RecordOf(h);
  if (process && options_.check_dupes) {
    KITE_RETURN_IF_ERROR(dupes_.LoadDupeHashes(vx_, tag));
    Result<bool> dupe = dupes_.IsDupe(vx_, rec, text);
    if (!dupe.ok()) return dupe.status();
    if (*dupe) {
      Result<int32_t> top = vx_.HighestInCurrentArea();
      if (!top.ok()) return top.status();
      ++r->dupes;
      display_.Line(line + std::to_string(*top + 1) + " [Duplicate message -=- not written]");
      return Status::OK();
    }
  }
  Result<int32_t> n = vx_.WriteNewMessage(tag, h, &text);
  if (!n.ok()) return n.status();
  touched_areas_.insert(vx_.current_stem());
  if (process) {
    ++r->echomail;
    if (options_.check_dupes) dupes_.AddDupeHash(tag, rec, *n);
  } else {
    ++r->bad;
  }
  display_.Line(line + std::to_string(*n) + std::string(note));
  return Status::OK();
}

Result<bool> Tosser::IsNetmailDupe(const msgbase::MessageHeader& h, std::string_view raw) {
  if (!netmail_loaded_) {
    Result<int32_t> top = msgbase::HighestFidoMessage(*p_.fs, cfg_.netmail);
    if (!top.ok()) return top.status();
    for (int32_t n = 1; n <= *top; ++n) {
      msgbase::MessageHeader old;
      KITE_RETURN_IF_ERROR(
          msgbase::ReadFidoHeader(*p_.fs, msgbase::FidoMessagePath(cfg_.netmail, n), &old));
      if (!old.IsDeleted()) netmail_hashes_.emplace(NetmailHash(old), n);
    }
    netmail_loaded_ = true;
  }
  auto [lo, hi] = netmail_hashes_.equal_range(NetmailHash(h));
  std::string msgid;
  for (auto it = lo; it != hi; ++it) {
    std::string path = msgbase::FidoMessagePath(cfg_.netmail, it->second);
    msgbase::MessageHeader old;
    KITE_RETURN_IF_ERROR(msgbase::ReadFidoHeader(*p_.fs, path, &old));
    if (old.IsDeleted() || old.from != h.from || old.to != h.to ||
        old.subject != Cut(h.subject, 71) || old.date != h.date)
      continue;
    if (msgid.empty()) msgid = FindMsgId(raw);
    if (msgid.empty()) return true;
    auto f = p_.fs->Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
    if (!f.ok()) continue;
    uint64_t size = 0;
    KITE_RETURN_IF_ERROR((*f)->Size(&size));
    std::string text(size > msgbase::kFidoMsgHeaderSize ? size - msgbase::kFidoMsgHeaderSize : 0, '\0');
    size_t got = 0;
    KITE_RETURN_IF_ERROR((*f)->ReadAt(
        msgbase::kFidoMsgHeaderSize, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()), &got));
    text.resize(got);
    std::string old_id = FindMsgId(text);
    if (old_id.empty() || old_id == msgid) return true;
  }
  return false;
}

Status Tosser::SyncTouched() {
  // Another handle's fsync flushes the file's data all the same.
  std::vector<std::string> files = std::move(touched_files_);
  touched_files_.clear();
  for (const std::string& stem : touched_areas_) {
    files.push_back(vx_.message_base_path() + stem + ".BDY");
    files.push_back(vx_.message_base_path() + stem + ".IDX");
  }
  touched_areas_.clear();
  for (const std::string& path : files) {
    auto f = p_.fs->Open(path, platform::Access::kReadWrite, platform::Create::kOpenExisting);
    if (!f.ok()) return f.status();
    KITE_RETURN_IF_ERROR((*f)->Sync());
  }
  return Status::OK();
}

Status Tosser::MoveToBad(std::string_view path, std::string_view bad_dir, std::string_view why) {
  KITE_RETURN_IF_ERROR(p_.fs->MakeDir(bad_dir));
  std::string name(path);
  size_t cut = name.find_last_of("\\/");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  std::string target = std::string(bad_dir) + name;
  for (int i = 1; p_.fs->Exists(target); ++i) target = std::string(bad_dir) + name + "." + std::to_string(i);
  KITE_RETURN_IF_ERROR(p_.fs->Rename(path, target));
  display_.Line("Moved " + std::string(path) + " to " + target + ": " + std::string(why));
  return Status::OK();
}

Status Tosser::TossAndDispose(std::string_view path, std::string_view bad_dir, bool keep) {
  Result<TossResult> r = TossPacket(path);
  if (!r.ok()) return r.status();
  if (r->damaged) return MoveToBad(path, bad_dir, r->damage);
  if (!keep) return p_.fs->Remove(path);
  return Status::OK();
}

Status Tosser::Import() {
  std::vector<platform::DirEntry> entries;
  std::string in_bad = cfg_.in_packet_path + "BAD\\";
  Status ls = p_.fs->List(cfg_.in_packet_path, "*.PKT", &entries);
  if (!ls.ok() && !ls.IsNotFound()) return ls;
  for (const auto& e : entries) {
    if (e.is_dir || !IsPacketName(e.name)) continue;
    KITE_RETURN_IF_ERROR(TossAndDispose(cfg_.in_packet_path + e.name, in_bad, options_.keep_packets));
  }

  std::string arc_bad = cfg_.in_arcmail_path + "BAD\\";
  entries.clear();
  ls = p_.fs->List(cfg_.in_arcmail_path, "*.*", &entries);
  if (!ls.ok() && !ls.IsNotFound()) return ls;
  for (const auto& e : entries) {
    if (e.is_dir || !IsBundleName(e.name)) continue;
    std::string bundle = cfg_.in_arcmail_path + e.name;
    if (e.size == 0) continue;  // still being received, or nothing in it
    // A fresh directory per bundle: packets of two bundles never meet.
    std::string work;
    for (int i = 1;; ++i) {
      char b[16];
      std::snprintf(b, sizeof b, "VXT%05d\\", i);
      work = cfg_.temp_path + b;
      if (!p_.fs->Exists(work)) break;
    }
    KITE_RETURN_IF_ERROR(p_.fs->MakeDir(work));
    display_.Line("Unpacking " + bundle);
    display_.Flush();
    Status un = UnpackBundle(p_, bundle, work);
    std::vector<platform::DirEntry> inside;
    if (un.ok()) KITE_RETURN_IF_ERROR(p_.fs->List(work, "*.*", &inside));
    bool bad_bundle = !un.ok();
    if (bad_bundle) {
      KITE_RETURN_IF_ERROR(MoveToBad(bundle, arc_bad, un.ToString()));
    } else {
      for (const auto& pk : inside) {
        if (pk.is_dir || !IsPacketName(pk.name)) continue;
        KITE_RETURN_IF_ERROR(TossAndDispose(work + pk.name, arc_bad, false));
      }
    }
    // Whatever else the archive held is not mail.
    inside.clear();
    if (p_.fs->List(work, "*.*", &inside).ok()) {
      for (const auto& left : inside)
        if (!left.is_dir) p_.fs->Remove(work + left.name);
    }
    p_.fs->RemoveDir(work);
    if (!bad_bundle && !options_.keep_packets) KITE_RETURN_IF_ERROR(p_.fs->Remove(bundle));
  }

  // Packets an earlier run left in the temp directory.
  entries.clear();
  ls = p_.fs->List(cfg_.temp_path, "*.PKT", &entries);
  if (!ls.ok() && !ls.IsNotFound()) return ls;
  for (const auto& e : entries) {
    if (e.is_dir || !IsPacketName(e.name)) continue;
    KITE_RETURN_IF_ERROR(TossAndDispose(cfg_.temp_path + e.name, arc_bad, false));
  }
  return Status::OK();
}

}  // namespace kite::util
