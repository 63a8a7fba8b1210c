#include "util/toss.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "msgbase/fido/fido_message.h"
#include "msgbase/fido/fido_msg_header.h"
#include "msgbase/text/control_lines.h"
#include "msgbase/util/strings.h"
#include "util/bundle.h"
#include "util/run_lock.h"
#include "util/toss_text.h"

namespace kite::util {
namespace {

constexpr std::string_view kNotRegular = "not a regular file (a link or special file), not read";

std::string_view Prefix(std::string_view s, size_t n) { return s.substr(0, std::min(n, s.size())); }

// Appends n, right-aligned in `width` columns ("%3d" for 3), without a
// string made for every message.
void AppendNumber(std::string* out, int64_t n, size_t width = 0) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  const size_t len = static_cast<size_t>(end - digits);
  if (len < width) out->append(width - len, ' ');
  out->append(digits, len);
}

// A tag's area files are found letter-case-blind, and VxFileName's "$" stands
// for ".", "/", ":", "\": two tags with the same AreaKey share the files.
char AreaChar(char c) {
  if (c == '.' || c == '/' || c == ':' || c == '\\') return '$';
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsPacketName(std::string_view name) {
  return name.size() > 4 && msgbase::UpperCase(name.substr(name.size() - 4)) == ".PKT";
}

// The record a packed message becomes (before its body is placed), into *h
// (its text stays out of it: the raw text is stored). A header is big (its
// line array), so the tosser keeps one and fills it per message.
void FillHeader(const PackedMessage& m, msgbase::MessageHeader* h) {
  h->from.assign(Prefix(m.from, msgbase::kVxFromWidth));
  h->to.assign(Prefix(m.to, msgbase::kVxToWidth));
  h->subject.assign(Prefix(m.subject, msgbase::kVxSubjectWidth));
  h->date.assign(Prefix(m.date, msgbase::kVxDateWidth));
  h->dest_node = static_cast<int16_t>(m.dest_node);
  h->orig_node = static_cast<int16_t>(m.orig_node);
  h->cost = static_cast<int16_t>(m.cost);
  h->orig_net = static_cast<int16_t>(m.orig_net);
  h->dest_net = static_cast<int16_t>(m.dest_net);
  h->attribute = m.attribute & kForeignAttributeMask;
  h->line_count = 0;
  h->reply_to = 0;
  h->next_reply = 0;
}

// The fields of FillHeader that the duplicate check compares.
DupeKey KeyOf(const PackedMessage& m) {
  return {Prefix(m.from, msgbase::kVxFromWidth), Prefix(m.to, msgbase::kVxToWidth),
          Prefix(m.subject, msgbase::kVxSubjectWidth), Prefix(m.date, msgbase::kVxDateWidth)};
}

// LF and soft returns are what the re-wrap drops (see RewrapPackedText).
bool NeedsCleaning(std::string_view packed) {
  return packed.find('\n') != std::string_view::npos ||
         packed.find('\x8D') != std::string_view::npos;
}

constexpr uint64_t kNoMsgId = 0;
constexpr uint64_t kMsgIdUnknown = 1;

// A 64-bit hash taken eight bytes at a time (the hashes live only for one run,
// so the byte order does not matter). Mix takes one string into the state, its
// length in the last word so that the fields of HeaderHash stay apart; Finish
// makes every bit of the result depend on every input bit (the tables index by
// the low bits).
constexpr uint64_t kHashSeed = 14695981039346656037ull;

uint64_t Mix(std::string_view s, uint64_t h) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  uint64_t w = static_cast<uint64_t>(s.size()) << 56;
  for (size_t k = 0; i + k < s.size(); ++k)
    w ^= static_cast<uint64_t>(static_cast<uint8_t>(s[i + k])) << (8 * k);
  return (h ^ w) * kMul;
}

uint64_t Finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

uint64_t HeaderHash(std::string_view from, std::string_view to, std::string_view subject,
                    std::string_view date) {
  return Finish(Mix(date, Mix(subject, Mix(to, Mix(from, kHashSeed)))));
}

// The fields are cut to the record's widths already (DupeKey, or a view of an
// encoded record); the table keeps the low half.
template <typename Fields>
uint32_t FieldsHash(const Fields& f) {
  return static_cast<uint32_t>(HeaderHash(f.from, f.to, f.subject, f.date));
}

uint64_t MsgIdHash(std::string_view msgid) {
  if (msgid.empty()) return kNoMsgId;
  return Finish(Mix(msgid, kHashSeed)) | 2u;
}

// Netmail headers as the Fido file keeps them (the subject is written cut to 71).
uint64_t NetmailHash(const msgbase::MessageHeader& h) {
  return HeaderHash(h.from, h.to, Prefix(h.subject, 71), h.date);
}

}  // namespace

// ---------------------------------------------------------------------------
// DupeTable

void DupeTable::AreaKey(std::string_view tag, std::string* out) {
  out->resize(tag.size());
  for (size_t i = 0; i < tag.size(); ++i) (*out)[i] = AreaChar(tag[i]);
}

DupeTable::Slot* DupeTable::Find(std::string_view key) {
  for (auto& s : slots_)
    if (s->key == key) return s.get();
  return nullptr;
}

namespace {
uint32_t TablePlace(uint32_t header, size_t index) {
  return (header & 0xFFFF0000u) | static_cast<uint32_t>(index + 1);
}
}  // namespace

void DupeTable::Rebuild(Slot* s) {
  size_t size = 64;
  while (size < 2 * s->entries.size()) size *= 2;
  s->table.assign(size, 0);
  for (size_t i = 0; i < s->entries.size(); ++i) {
    size_t pos = s->entries[i].header & (size - 1);
    while (s->table[pos] != 0) pos = (pos + 1) & (size - 1);
    s->table[pos] = TablePlace(s->entries[i].header, i);
  }
}

void DupeTable::Add(Slot* s, const Entry& e) {
  // Keep at least the newest kDupeKeep; trim in halves so adding stays cheap.
  if (s->entries.size() >= 2 * kDupeKeep) {
    s->entries.erase(s->entries.begin(), s->entries.end() - kDupeKeep);
    Rebuild(s);
  }
  s->entries.push_back(e);
  if (s->table.size() < 2 * s->entries.size()) {
    Rebuild(s);
    return;
  }
  size_t mask = s->table.size() - 1;
  size_t pos = e.header & mask;
  while (s->table[pos] != 0) pos = (pos + 1) & mask;
  s->table[pos] = TablePlace(e.header, s->entries.size() - 1);
}

// Index records are read in runs of this many.
constexpr int32_t kIndexRun = 256;

Status DupeTable::LoadDupeHashes(msgbase::VxBase& vx, std::string_view key) {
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
  slot->key = std::string(key);
  slot->used = ++clock_;
  Result<int32_t> top = vx.HighestInCurrentArea();
  if (!top.ok()) return top.status();
  const int32_t first = std::max<int32_t>(1, *top + 1 - static_cast<int32_t>(kDupeKeep));
  slot->entries.reserve(static_cast<size_t>(*top + 1 - first));
  std::vector<uint8_t> buf(kIndexRun * msgbase::kVxIndexRecordSize);
  for (int32_t n = first; n <= *top; n += kIndexRun) {
    size_t got = 0;
    KITE_RETURN_IF_ERROR(vx.ReadVxIndexRun(n, buf, &got));
    for (size_t i = 0; i + msgbase::kVxIndexRecordSize <= got; i += msgbase::kVxIndexRecordSize) {
      const msgbase::VxIndexHeaderView rec =
          msgbase::ViewVxIndexHeader(std::span<const uint8_t, msgbase::kVxIndexRecordSize>(
              buf.data() + i, msgbase::kVxIndexRecordSize));
      if (rec.IsDeleted()) continue;
      Add(slot.get(), Entry{kMsgIdUnknown, FieldsHash(rec),
                            n + static_cast<int32_t>(i / msgbase::kVxIndexRecordSize)});
    }
  }
  if (slot->table.empty()) Rebuild(slot.get());
  slots_.push_back(std::move(slot));
  current_ = slots_.back().get();
  return Status::OK();
}

// The MSGID hashes of every entry loaded from the files, read once for the
// slot when a duplicate check first needs one (a re-sent packet needs them all,
// new mail none): one pass over the index for the texts' places, then the texts
// in windows of kWindow bytes, each read once.
Status DupeTable::LoadMsgIds(msgbase::VxBase& vx, Slot* s) {
  s->msgids_loaded = true;
  struct Place {
    uint32_t entry;
    int32_t offset;
    uint32_t length;
  };
  std::vector<Place> places;
  for (size_t i = 0; i < s->entries.size(); ++i) {
    if (s->entries[i].msgid == kMsgIdUnknown) places.push_back({static_cast<uint32_t>(i), 0, 0});
  }
  if (places.empty()) return Status::OK();
  // The entries are in number order: the index is read forward once.
  std::vector<uint8_t> buf(kIndexRun * msgbase::kVxIndexRecordSize);
  int32_t first = -1;  // number of buf[0]
  size_t got = 0;
  for (Place& p : places) {
    const int32_t n = s->entries[p.entry].number;
    if (first < 0 || n < first ||
        static_cast<size_t>(n - first) >= got / msgbase::kVxIndexRecordSize) {
      first = n;
      KITE_RETURN_IF_ERROR(vx.ReadVxIndexRun(n, buf, &got));
    }
    const size_t at = static_cast<size_t>(n - first) * msgbase::kVxIndexRecordSize;
    if (at + msgbase::kVxIndexRecordSize > got) continue;  // gone since: stays unknown
    const msgbase::VxIndexHeaderView rec =
        msgbase::ViewVxIndexHeader(std::span<const uint8_t, msgbase::kVxIndexRecordSize>(
            buf.data() + at, msgbase::kVxIndexRecordSize));
    p.offset = rec.body_offset;
    p.length = rec.body_length;
  }
  const auto by_offset = [](const Place& a, const Place& b) { return a.offset < b.offset; };
  // Texts are appended in number order: usually sorted already.
  if (!std::is_sorted(places.begin(), places.end(), by_offset))
    std::sort(places.begin(), places.end(), by_offset);
  // The index run's buffer becomes the window over the texts.
  constexpr size_t kWindow = 65536;
  buf.resize(kWindow);
  size_t window_size = 0;
  int64_t window_at = 0;
  for (const Place& p : places) {
    if (p.offset < 0 || p.length == 0) continue;
    if (p.offset < window_at ||
        p.offset + p.length > window_at + static_cast<int64_t>(window_size)) {
      window_at = p.offset;
      if (buf.size() < p.length) buf.resize(p.length);
      KITE_RETURN_IF_ERROR(vx.ReadVxBodyInto(p.offset, buf, &window_size));
    }
    if (p.offset + p.length > window_at + static_cast<int64_t>(window_size)) continue;
    const std::string_view text(
        reinterpret_cast<const char*>(buf.data()) + (p.offset - window_at), p.length);
    s->entries[p.entry].msgid = MsgIdHash(FindMsgIdView(text));
  }
  return Status::OK();
}

void DupeTable::AddDupeHash(std::string_view key, const DupeKey& fields, std::string_view raw,
                            int32_t n) {
  Slot* s = Find(key);
  if (!s) return;
  current_ = s;
  Add(s, Entry{MsgIdHash(FindMsgIdView(raw)), FieldsHash(fields), n});
}

Result<bool> DupeTable::IsDupe(msgbase::VxBase& vx, const DupeKey& fields, std::string_view raw) {
  if (!current_ || current_->table.empty()) return false;
  const uint32_t h = FieldsHash(fields);
  const std::string_view msgid = FindMsgIdView(raw);
  const uint64_t id = MsgIdHash(msgid);
  const size_t mask = current_->table.size() - 1;
  for (size_t pos = h & mask; current_->table[pos] != 0; pos = (pos + 1) & mask) {
    const uint32_t place = current_->table[pos];
    if ((place ^ h) >> 16 != 0) continue;
    const Entry& e = current_->entries[(place & 0xFFFF) - 1];
    if (e.header != h) continue;
    if (id != kNoMsgId && e.msgid == kMsgIdUnknown && !current_->msgids_loaded) {
      KITE_RETURN_IF_ERROR(LoadMsgIds(vx, current_));
    }
    // Both carry a MSGID and the hashes differ: certainly another message.
    if (id != kNoMsgId && e.msgid != kNoMsgId && e.msgid != kMsgIdUnknown && e.msgid != id)
      continue;
    // The exact check, in place in the record's bytes.
    std::array<uint8_t, msgbase::kVxIndexRecordSize> bytes;
    bool present = false;
    KITE_RETURN_IF_ERROR(vx.ReadVxIndexBytes(e.number, bytes, &present));
    if (!present) continue;
    const msgbase::VxIndexHeaderView stored = msgbase::ViewVxIndexHeader(bytes);
    if (stored.IsDeleted() || stored.from != fields.from || stored.to != fields.to ||
        stored.subject != fields.subject || stored.date != fields.date)
      continue;
    if (id == kNoMsgId || e.msgid == kNoMsgId) return true;
    // Equal 64-bit hashes of the MSGIDs, with the header fields equal: the same.
    if (e.msgid != kMsgIdUnknown) return true;
    std::string body;
    KITE_RETURN_IF_ERROR(vx.ReadVxBody(stored.body_offset, stored.body_length, &body));
    const std::string_view stored_id = FindMsgIdView(body);
    if (stored_id.empty() || stored_id == msgid) return true;
  }
  return false;
}

std::vector<DupeTable::SlotView> DupeTable::Slots() const {
  std::vector<const Slot*> order;
  for (const auto& s : slots_) order.push_back(s.get());
  std::sort(order.begin(), order.end(),
            [](const Slot* a, const Slot* b) { return a->used < b->used; });
  std::vector<SlotView> out;
  for (const Slot* s : order) out.push_back({s->key, s->entries.size()});
  return out;
}

// ---------------------------------------------------------------------------
// Display

void PlainTossDisplay::BeginPacket(std::string_view path, const PacketHeader& h,
                                   const ImportOptions&) {
  out_ << "Tossing Packet: " << path << '\n';
  out_ << "  Origin: " << h.orig_net << '/' << h.orig_node << "  Destination: " << h.dest_net << '/'
       << h.dest_node << "  Date: " << (h.month + 1) << '/' << h.day << '/' << h.year
       << "  Time: " << h.hour << ':' << h.minute << ':' << h.second << "  Maximum Baud: " << h.baud
       << '\n';
}

// ---------------------------------------------------------------------------
// Tosser

Tosser::Tosser(platform::Platform& p, const msgbase::AreasBbs& cfg, msgbase::VxBase& vx,
               TossDisplay& display, ImportOptions options)
    : p_(p), cfg_(cfg), vx_(vx), display_(display), options_(std::move(options)) {}

Result<TossResult> Tosser::TossPacket(std::string_view path) {
  TossResult r;
  counter_ = 0;
  // A packet is read as itself: a link in the inbound or a bundle could
  // otherwise publish any file the tosser may read.
  auto f = p_.fs->OpenNoFollow(path);
  if (!f.ok() && f.status().IsInvalidArgument()) {
    r.damaged = true;
    r.damage = std::string(kNotRegular);
    return r;
  }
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
  // A point's packet (FSC-0048) names net 65535 and carries its boss's real net
  // in the aux net word: that net is the sender's, for SEEN-BY, PATH and links.
  const uint16_t point_net = 0xFFFF;
  const uint16_t aux_net = static_cast<uint16_t>(ph.fill[0] | ph.fill[1] << 8);
  if (ph.orig_net == point_net && aux_net != 0 && aux_net != point_net) ph.orig_net = aux_net;
  display_.BeginPacket(path, ph, options_);
  PackedMessage m;
  for (;;) {
    Result<PacketReader::Next> next = reader.ReadMessage(&m);
    if (!next.ok()) {
      (void)EndBatches();
      return next.status();
    }
    if (*next == PacketReader::Next::kEnd) {
      if (reader.end_type() != 0) {
        // The end as packets define it, but something follows that was never
        // read: the whole file is kept for the sysop.
        r.damaged = true;
        r.damage = "message type " + std::to_string(reader.end_type()) + " after message " +
                   std::to_string(counter_) + " (offset " + std::to_string(reader.offset() - 2) +
                   "); the rest of the packet was not tossed";
      } else {
        const uint64_t end = reader.offset();
        Result<uint64_t> extra = reader.DataAfterEnd();
        if (!extra.ok()) return extra.status();
        if (*extra > 0) {
          r.damaged = true;
          r.damage = std::to_string(*extra) + " bytes after the packet's end marker (offset " +
                     std::to_string(end) + ") were not tossed";
        }
      }
      break;
    }
    if (*next == PacketReader::Next::kTruncated) {
      r.damaged = true;
      r.damage = "packet ends inside message " + std::to_string(counter_ + 1) + " (offset " +
                 std::to_string(reader.offset()) + ")";
      break;
    }
    ++counter_;
    ++r.messages;
    if (display_.wants_slots()) display_.Slots(dupes_.Slots());
    Status stored = TossMessage(ph, m, &r);
    if (!stored.ok()) {
      (void)EndBatches();  // the error is the one to report
      return stored;
    }
  }
  KITE_RETURN_IF_ERROR(EndBatches());
  KITE_RETURN_IF_ERROR(SyncTouched());
  display_.EndPacket();
  ++totals_.packets;
  totals_.echomail += r.echomail;
  totals_.netmail += r.netmail;
  totals_.dupes += r.dupes;
  totals_.bad += r.bad;
  return r;
}

Status Tosser::TossMessage(const PacketHeader& ph, PackedMessage& m, TossResult* r) {
  packet_origin_ = {ph.orig_net, ph.orig_node};
  if (m.orig_net == 0xFFFF && ph.orig_net != 0xFFFF) m.orig_net = ph.orig_net;
  // Without LF and soft returns the re-wrap only breaks long lines that are no
  // control lines, so the area line and the MSGID read the same before it: an
  // echomail duplicate is then told without re-wrapping it at all.
  std::optional<std::string> wrapped;
  if (NeedsCleaning(m.text)) {
    wrapped = RewrapPackedText(m.text);
    m.text.clear();
  }
  std::string tag = msgbase::FindAreaLine(wrapped ? *wrapped : m.text);
  if (tag.empty()) {
    if (!wrapped) wrapped = RewrapPackedText(m.text);
    std::string& text = *wrapped;
    msgbase::MessageHeader& h = header_;
    FillHeader(m, &h);
    if (options_.check_dupes) {
      Result<bool> dupe = IsNetmailDupe(h, text);
      if (!dupe.ok()) return dupe.status();
      if (*dupe) {
        ++r->dupes;
        MessageLine("[FIDO - NETMAIL]", -1, " [Duplicate message -=- not written]");
        return Status::OK();
      }
    }
    Result<int32_t> n = msgbase::WriteNewFidoMessage(*p_.fs, cfg_.netmail, h, &text);
    if (!n.ok()) return n.status();
    touched_files_.push_back(msgbase::FidoMessagePath(cfg_.netmail, *n));
    if (netmail_loaded_) netmail_hashes_.emplace(NetmailHash(h), *n);
    ++r->netmail;
    MessageLine("[FIDO - NETMAIL]", -1, "");
    return Status::OK();
  }
  if (!IsSafeAreaTag(tag)) {
    return StoreEchomail(kBadMailArea, m, std::move(wrapped), false, r,
                         " [bad area tag " + msgbase::Cut(tag, 40) + "]");
  }
  if (options_.secure) {
    const msgbase::AreaConfig* area = cfg_.FindArea(tag);
    std::string why;
    if (!area || !area->HasLink(ph.orig_net, ph.orig_node)) {
      why = " [secure: " + std::to_string(ph.orig_net) + "/" + std::to_string(ph.orig_node) +
            " is no link of " + tag + "]";
    } else if (const std::string* pw = cfg_.PasswordFor(ph.orig_net, ph.orig_node);
               pw && msgbase::UpperCase(ph.password) != *pw) {
      why = " [secure: wrong packet password from " + std::to_string(ph.orig_net) + "/" +
            std::to_string(ph.orig_node) + "]";
    }
    if (!why.empty()) return StoreEchomail(kBadMailArea, m, std::move(wrapped), false, r, why);
  }
  return StoreEchomail(tag, m, std::move(wrapped), true, r, "");
}

void Tosser::MessageLine(std::string_view what, int32_t number, std::string_view tail) {
  if (!display_.shows_lines()) return;
  line_.assign("Packet: ");
  AppendNumber(&line_, counter_, 3);
  line_.append(" ==> ").append(what);
  if (number >= 0) {
    line_.push_back(' ');
    AppendNumber(&line_, number);
  }
  line_.append(tail);
  display_.Line(line_);
}

Result<msgbase::VxBase*> Tosser::Area(std::string_view tag, std::string_view key) {
  // Letter-case-blind: two bases of one area would both hold its lock.
  for (PoolBase& b : pool_) {
    if (b.key == key && b.base->area_open()) {
      b.used = ++pool_clock_;
      KITE_RETURN_IF_ERROR(b.base->BeginBatch());
      return b.base.get();
    }
  }
  if (!pool_path_) {
    // The directory as the file system maps it, found once: the area files then
    // open without each directory of a setting written in other letter case
    // being matched again (which lists a directory whose entries change, such
    // as /tmp, every time).
    const std::string& dir = vx_.message_base_path();
    std::string real;
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
      real = p_.fs->RealPath(std::string_view(dir).substr(0, dir.size() - 1));
    pool_path_ = real.starts_with('/') ? real + "/" : dir;
  }
  constexpr size_t kPoolSize = 16;
  constexpr int32_t kPoolCacheRecords = 128;  // 25 KB a base
  if (pool_.size() < kPoolSize) {
    pool_.push_back({0, "", std::make_unique<msgbase::VxBase>(*p_.fs)});
    pool_.back().base->SetMessageBasePath(*pool_path_);
    // The duplicate check reads records of a re-sent packet one after another.
    pool_.back().base->SetIndexCache(true, kPoolCacheRecords);
  }
  auto lru = std::min_element(pool_.begin(), pool_.end(),
                              [](const auto& a, const auto& b) { return a.used < b.used; });
  lru->used = ++pool_clock_;
  lru->key.clear();
  // Opening another area ends the batch of the one it held.
  KITE_RETURN_IF_ERROR(lru->base->OpenVxArea(tag));
  lru->key = std::string(key);
  // Held until the packet is done: one lock, and the sizes kept in memory.
  KITE_RETURN_IF_ERROR(lru->base->BeginBatch());
  return lru->base.get();
}

Status Tosser::StoreEchomail(std::string_view tag, const PackedMessage& m,
                             std::optional<std::string> wrapped, bool process, TossResult* r,
                             std::string_view note, uint16_t held) {
  const DupeKey fields = KeyOf(m);
  std::string key;  // a tag this short stays in the string itself
  DupeTable::AreaKey(tag, &key);
  Result<msgbase::VxBase*> area = Area(tag, key);
  if (!area.ok()) return area.status();
  msgbase::VxBase& vx = **area;
  // Duplicates are told before any work is spent on their control lines.
  if (process && options_.check_dupes) {
    KITE_RETURN_IF_ERROR(dupes_.LoadDupeHashes(vx, key));
    Result<bool> dupe = dupes_.IsDupe(vx, fields, wrapped ? *wrapped : m.text);
    if (!dupe.ok()) return dupe.status();
    if (*dupe) {
      // The number it would have had (the batch keeps the area's size in memory).
      Result<int32_t> top = vx.HighestInCurrentArea();
      if (!top.ok()) return top.status();
      ++r->dupes;
      MessageLine(tag, *top + 1, " [Duplicate message -=- not written]");
      return Status::OK();
    }
  }
  std::string text = wrapped ? std::move(*wrapped) : RewrapPackedText(m.text);
  if (process) {
    msgbase::NetNodeList seen = msgbase::ParseSeenBy(&text);
    bool grown = false;
    // The link that sent the packet has seen it, even when its tosser did not say
    // so (a message fresh from crashwrite carries no SEEN-BY): it never goes back.
    for (const msgbase::NetNode& a :
         {msgbase::NetNode{cfg_.own_net, cfg_.own_node}, packet_origin_}) {
      if ((a.net != 0 || a.node != 0) && !msgbase::NetNodeListHas(seen, a.net, a.node)) {
        seen.push_back(a);
        grown = true;
      }
    }
    if (grown) msgbase::SortNetNodes(&seen);
    msgbase::FormatSeenBy(&text, seen);
    msgbase::AddToPath(&text, cfg_.own_net, cfg_.own_node);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.size() > kMaxStoredText) {
    // A VX body holds at most kMaxStoredText bytes. Rather than cut it, the message stays
    // only in its packet, which goes whole to BAD once the rest is tossed.
    r->damaged = true;
    r->damage = "message " + std::to_string(counter_) + " has " + std::to_string(text.size()) +
                " bytes, more than an area holds";
    MessageLine(tag, -1, " [too long: kept in the packet]");
    return Status::OK();
  }
  // By the open area's own name: a tag in other letter case names the same files.
  const std::string stem = vx.current_stem();
  FillHeader(m, &header_);
  header_.attribute |= held;
  Result<int32_t> n = vx.WriteNewMessage(stem, header_, &text);
  if (!n.ok()) {
    // A full area (or a body it refuses) must not block the rest of the mail.
    const bool full = n.status().IsFull();
    if ((full || n.status().IsInvalidArgument()) && tag != kBadMailArea) {
      // Held for the area, with its SEEN-BY and PATH done: RETOSS stores it
      // there once a pack has made room. Foreign mail never carries the mark.
      if (full) ++totals_.held[msgbase::UpperCase(tag)];
      return StoreEchomail(kBadMailArea, m, std::move(text), false, r,
                           " [" + std::string(tag) + ": " + n.status().message() + "]",
                           full ? kHeldForFullArea : 0);
    }
    return n.status();
  }
  if (process) {
    ++r->echomail;
    if (options_.check_dupes) dupes_.AddDupeHash(key, fields, text, *n);
  } else {
    ++r->bad;
  }
  MessageLine(tag, *n, note);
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
        old.subject != Prefix(h.subject, 71) || old.date != h.date)
      continue;
    if (msgid.empty()) msgid = FindMsgId(raw);
    if (msgid.empty()) return true;
    auto f = p_.fs->Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
    if (!f.ok()) continue;
    uint64_t size = 0;
    KITE_RETURN_IF_ERROR((*f)->Size(&size));
    std::string text(size > msgbase::kFidoMsgHeaderSize ? size - msgbase::kFidoMsgHeaderSize : 0,
                     '\0');
    size_t got = 0;
    KITE_RETURN_IF_ERROR((*f)->ReadAt(
        msgbase::kFidoMsgHeaderSize,
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()), &got));
    text.resize(got);
    std::string old_id = FindMsgId(text);
    if (old_id.empty() || old_id == msgid) return true;
  }
  return false;
}

Status Tosser::EndBatches() {
  Status first = Status::OK();
  for (PoolBase& b : pool_) {
    Status s = b.base->EndBatch();
    if (first.ok()) first = s;
  }
  return first;
}

Status Tosser::SyncTouched() {
  // Another handle's fsync flushes the file's data all the same.
  std::vector<std::string> files = std::move(touched_files_);
  touched_files_.clear();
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
  for (int i = 1; p_.fs->Exists(target); ++i)
    target = std::string(bad_dir) + name + "." + std::to_string(i);
  KITE_RETURN_IF_ERROR(p_.fs->Rename(path, target));
  ++totals_.kept;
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
  // Held for the whole run: another vxutil starting meanwhile leaves this
  // run's folders alone.
  std::optional<RunLock> lock;
  bool ours = options_.run_lock_held;
  Status why;
  if (!ours) {
    auto taken = RunLock::Take(*p_.fs, platform::Wait::kNoWait);
    if (taken.ok()) {
      lock.emplace(std::move(taken).value());
      ours = true;
    } else {
      why = taken.status();
    }
  }
  if (ours) {
    // A vxutil killed while it unpacked a bundle left its folder behind.
    const int removed = RemoveLeftTempFolders(*p_.fs, cfg_.temp_path,
                                              [this](std::string_view l) { display_.Line(l); });
    if (removed > 0) {
      display_.Line("Removed " + std::to_string(removed) +
                    " temporary folder(s) left by an earlier run");
    }
  } else if (why.IsBusy()) {
    display_.Line("Another vxutil is running: its temporary folders are left alone");
  } else {
    display_.Line(std::string(kRunLockFile) + ": " + why.ToString() +
                  "; temporary folders of earlier runs are left alone");
  }
  std::vector<platform::DirEntry> entries;
  std::string in_bad = cfg_.in_packet_path + "BAD\\";
  Status ls = p_.fs->List(cfg_.in_packet_path, "*.PKT", &entries);
  if (!ls.ok() && !ls.IsNotFound()) return ls;
  for (const auto& e : entries) {
    if (e.is_dir || !IsPacketName(e.name)) continue;
    if (e.other_type) {
      KITE_RETURN_IF_ERROR(MoveToBad(cfg_.in_packet_path + e.name, in_bad, kNotRegular));
      continue;
    }
    KITE_RETURN_IF_ERROR(
        TossAndDispose(cfg_.in_packet_path + e.name, in_bad, options_.keep_packets));
  }

  std::string arc_bad = cfg_.in_arcmail_path + "BAD\\";
  entries.clear();
  ls = p_.fs->List(cfg_.in_arcmail_path, "*.*", &entries);
  if (!ls.ok() && !ls.IsNotFound()) return ls;
  for (const auto& e : entries) {
    if (e.is_dir || !IsBundleName(e.name)) continue;
    std::string bundle = cfg_.in_arcmail_path + e.name;
    if (e.other_type) {
      KITE_RETURN_IF_ERROR(MoveToBad(bundle, arc_bad, kNotRegular));
      continue;
    }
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
    ++totals_.bundles;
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
        if (pk.other_type) {
          // Only regular files the archiver made are mail; a link goes to BAD
          // as the link, never read through.
          KITE_RETURN_IF_ERROR(
              MoveToBad(work + pk.name, arc_bad, std::string(kNotRegular) + " in " + bundle));
          continue;
        }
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
