// IMPORT: tossing packets and bundles into VX areas and the netmail directory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/text/control_lines.h"
#include "msgbase/text/harmless_output.h"
#include "msgbase/vx/vx_base.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "util/packet.h"

namespace kite::util {

// The VX area that takes echomail no area may have: unsafe tags, refused by
// secure mode, or too long to store.
inline constexpr std::string_view kBadMailArea = "BADMAIL";
// The attribute bit of a message in kBadMailArea that was held there because
// its own area was full (its text ready for the area). Foreign mail never has
// it (kForeignAttributeMask): only RETOSS takes such a message out again.
inline constexpr uint16_t kHeldForFullArea = msgbase::attr::kOrphan;
static_assert((kHeldForFullArea & kForeignAttributeMask) == 0);
// Echomail texts over this many bytes do not fit a VX body; their packet is kept.
inline constexpr size_t kMaxStoredText = 65535;

struct ImportOptions {
  bool kill_nulls = false;     // /K (shown only)
  bool secure = false;         // /S
  bool check_dupes = true;     // not /ND
  bool keep_packets = false;   // /NK
  std::string log_name;        // /F (shown only)
  bool run_lock_held = false;  // the caller holds the run lock for the whole run
};

// The header fields the duplicate check compares, cut to the widths of a VX
// index record (views into the packed message).
struct DupeKey {
  std::string_view from, to, subject, date;
};

// Duplicate memory of one IMPORT run. Each area slot keeps, for at least the
// area's most recent kDupeKeep messages, a 32-bit hash of From, To, Subject and
// Date, a 64-bit hash of the MSGID and the message number, in an open-addressing
// table. The header hash is only a first filter: a message is a duplicate when a
// stored message with an equal hash has exactly the same From, To, Subject and
// Date (read back from its index record), and the same MSGID hash when both
// carry one. The MSGID hashes of messages stored before the run are read from
// their texts once per slot, when a check first needs one.
//
// Slots are named by AreaKey (the area files letter-case-blind), and read their
// area through the VxBase that has it open.
class DupeTable {
 public:
  static constexpr size_t kDupeKeep = 10000;
  static constexpr size_t kMaxSlots = 16;  // areas; least recently used goes first

  struct SlotView {
    std::string key;
    size_t count = 0;
  };

  // The slot name of a tag: its area files' stem, upper-cased ("general" and
  // "GENERAL" share a slot).
  static void AreaKey(std::string_view tag, std::string* out);

  // Makes the key's slot current, loading the hashes of the index once per run.
  // `vx` has the key's area open.
  Status LoadDupeHashes(msgbase::VxBase& vx, std::string_view key);
  // Adds a stored message (with its text) as number n to the key's slot.
  void AddDupeHash(std::string_view key, const DupeKey& fields, std::string_view raw, int32_t n);
  // Whether a message with these fields and text `raw` repeats a stored message
  // of the current slot's area, which must be the current area of `vx`.
  Result<bool> IsDupe(msgbase::VxBase& vx, const DupeKey& fields, std::string_view raw);

  // The slots, most recently used last.
  std::vector<SlotView> Slots() const;

 private:
  struct Entry {
    uint64_t msgid = 0;   // kNoMsgId, kMsgIdUnknown, or a hash (>= 2)
    uint32_t header = 0;  // the low half of the header hash
    int32_t number = 0;
  };
  static_assert(sizeof(Entry) == 16);
  static_assert(2 * kDupeKeep < 0xFFFF, "entry index + 1 fits 16 bits");
  struct Slot {
    std::string key;
    bool msgids_loaded = false;  // LoadMsgIds ran
    std::vector<Entry> entries;  // oldest first
    // Per place: the header hash's high 16 bits, then entry index + 1 (0 empty),
    // so that a probe looks at an entry only when more than its place matches.
    // The size is a power of two, at most 65536.
    std::vector<uint32_t> table;
    uint64_t used = 0;
  };
  Slot* Find(std::string_view key);
  void Add(Slot* s, const Entry& e);
  static void Rebuild(Slot* s);
  Status LoadMsgIds(msgbase::VxBase& vx, Slot* s);

  std::vector<std::unique_ptr<Slot>> slots_;
  Slot* current_ = nullptr;
  uint64_t clock_ = 0;
};

// What happened to one packet.
struct TossResult {
  int messages = 0;
  int echomail = 0;
  int netmail = 0;
  int dupes = 0;
  int bad = 0;           // stored in kBadMailArea
  bool damaged = false;  // ended early or held a damaged message: keep the file
  std::string damage;    // why
};

// Where the tosser reports. Plain lines unless a panel is drawn.
class TossDisplay {
 public:
  virtual ~TossDisplay() = default;
  virtual void BeginPacket(std::string_view path, const PacketHeader& h,
                           const ImportOptions& o) = 0;
  // Whether Slots() is worth calling before every message.
  virtual bool wants_slots() const { return false; }
  virtual void Slots(const std::vector<DupeTable::SlotView>& slots) = 0;
  virtual void Line(std::string_view text) = 0;
  // Whether Line shows anything: the per-message lines are not even built when not.
  virtual bool shows_lines() const { return true; }
  virtual void EndPacket() = 0;
  // Before an outside program writes to the same terminal.
  virtual void Flush() {}
};

// Lines to a stream, for batch logs.
class PlainTossDisplay : public TossDisplay {
 public:
  explicit PlainTossDisplay(std::ostream& out) : out_(out), nowhere_(msgbase::WritesNowhere(out)) {}
  void BeginPacket(std::string_view path, const PacketHeader& h, const ImportOptions& o) override;
  void Slots(const std::vector<DupeTable::SlotView>&) override {}
  void Line(std::string_view text) override { out_ << text << '\n'; }
  // A sink (or a stream that failed) shows nothing.
  bool shows_lines() const override { return !nowhere_ && out_.good(); }
  void EndPacket() override {}
  void Flush() override { out_.flush(); }

 private:
  std::ostream& out_;
  bool nowhere_;
};

class Tosser {
 public:
  Tosser(platform::Platform& p, const msgbase::AreasBbs& cfg, msgbase::VxBase& vx,
         TossDisplay& display, ImportOptions options);

  // Tosses every message of the packet. A damaged packet is reported in the
  // result (its good messages are stored); only I/O failures are a Status. All
  // stored messages are synced before this returns.
  Result<TossResult> TossPacket(std::string_view path);

  // The whole IMPORT: loose packets, then bundles one at a time, then stray
  // packets of the temp directory. Damaged packets and bundles that do not
  // unpack go whole into a "BAD" directory under their inbound.
  Status Import();

  // Sums over the packets tossed so far (damaged ones count as packets kept).
  struct Totals {
    int packets = 0;
    int bundles = 0;
    int echomail = 0;
    int netmail = 0;
    int dupes = 0;
    int bad = 0;
    int kept = 0;  // packets and bundles moved to a BAD directory
    std::map<std::string, int> held;  // upper-case tag -> messages held for a full area
  };
  const Totals& totals() const { return totals_; }

 private:
  Status TossMessage(const PacketHeader& ph, PackedMessage& m, TossResult* r);
  // The message's line "Packet: NNN ==> <what>[ <number>]<tail>", for a display
  // that shows lines (number < 0: none).
  void MessageLine(std::string_view what, int32_t number, std::string_view tail);
  // `wrapped` is the re-wrapped text when made already, else it is made from m.text
  // once the message is known to be no duplicate.
  Status StoreEchomail(std::string_view tag, const PackedMessage& m,
                       std::optional<std::string> wrapped, bool process, TossResult* r,
                       std::string_view note, uint16_t held = 0);
  // Ends the batch of every area of the pool: written out, synced, unlocked.
  Status EndBatches();
  // Syncs the netmail files written.
  Status SyncTouched();
  // A message base with the tag's area open (`key` its AreaKey), from a small
  // pool so that mail for several areas mixed in one packet does not reopen
  // files per message.
  Result<msgbase::VxBase*> Area(std::string_view tag, std::string_view key);
  // Whether the netmail directory holds a message with the same From, To, Subject
  // and Date (and MSGID when both carry one).
  Result<bool> IsNetmailDupe(const msgbase::MessageHeader& h, std::string_view raw);
  // Tosses one packet file and deletes it (or moves it to `bad_dir` when damaged).
  Status TossAndDispose(std::string_view path, std::string_view bad_dir, bool keep);
  Status MoveToBad(std::string_view path, std::string_view bad_dir, std::string_view why);

  platform::Platform& p_;
  const msgbase::AreasBbs& cfg_;
  msgbase::VxBase& vx_;
  TossDisplay& display_;
  ImportOptions options_;
  DupeTable dupes_;
  struct PoolBase {
    uint64_t used = 0;
    std::string key;  // AreaKey of the open area
    std::unique_ptr<msgbase::VxBase> base;
  };
  std::vector<PoolBase> pool_;
  uint64_t pool_clock_ = 0;
  std::optional<std::string> pool_path_;  // the message-base directory, mapped once
  std::string line_;                      // MessageLine's buffer
  msgbase::MessageHeader header_;         // of the message being stored
  int counter_ = 0;
  msgbase::NetNode packet_origin_;  // of the packet being tossed
  Totals totals_;
  std::vector<std::string> touched_files_;  // netmail files
  bool netmail_loaded_ = false;
  std::multimap<uint64_t, int32_t> netmail_hashes_;  // header hash -> number
};

}  // namespace kite::util
