// VX message areas: per area an index file "<stem>.IDX" of 195-byte records (record
// n describes message n) and a body file "<stem>.BDY" of 1024-byte blocks holding
// the texts back to back.
//
// One VxBase per process holds the current area (its stem and open files), the
// message-base directory and the optional index cache. Every operation that names
// a tag opens that area first (OpenVxArea); the low-level operations work on the
// current area.
//
// Several processes share the files:
//  - A new message is stored only by WriteNewMessage, which holds an exclusive lock
//    on the area (kWholeFileLockByte of the ".IDX") while it reads the highest
//    number, appends the body and writes the index record. AppendVxBody and an
//    index write that grows the file take that lock too, so bodies never interleave
//    and two writers never take one number.
//  - A rewrite of an existing record (UpdateMessageHeader, LinkReply,
//    DeleteMessage, WriteVxIndex) holds an exclusive lock on that record's 195
//    bytes across its read and write.
//  - Readers take no lock. The body is on disk before the record that points to
//    it, and a record past the end reads as deleted.
//  - A writer that finds the area lock taken holds kVxTurnByte shared while it
//    waits, so that a batch writer (below) that holds the area for long knows
//    somebody waits and gives way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/records/file_locks.h"
#include "msgbase/text/message_header.h"
#include "msgbase/vx/vx_index_record.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

inline constexpr size_t kVxBlockSize = 1024;
inline constexpr int32_t kVxCacheRecords = 32;  // records per cached index block
// A batch writes its buffered texts and records out when either reaches this size.
inline constexpr size_t kVxBatchBytes = 65536;
// A batch looks whether another writer waits for the area after this many messages.
inline constexpr int kVxBatchTurnCheck = 64;
// Held shared by a writer waiting for the area lock (a byte of the ".IDX").
inline constexpr uint64_t kVxTurnByte = kWholeFileLockByte + 1;

// The files of a pack in the message-base directory, per area: the new index,
// body and renumbering map, and the commit file.
enum class PackFile { kIndex, kBody, kMap, kCommit };
// "<stem>.PKI", "<stem>.PKB", "<stem>.PKR", "<stem>.PKD".
std::string PackWorkName(std::string_view stem, PackFile f);
// The area file a work file becomes: "<stem>.IDX", ".BDY", ".RNM" ("" for kCommit).
std::string PackTargetName(std::string_view stem, PackFile f);
// From of record 0 in an index whose area was replaced by a pack.
inline constexpr std::string_view kReplacedMark = "\x01REPLACED BY PACK";
// The area lock is kWholeFileLockByte of the ".IDX" file: far past the last
// record of any index (65536 records end below 13 MB).

// The file stem of a tag: every ".", "/", ":" and "\" becomes "$"; nothing else
// changes.
std::string VxFileName(std::string_view tag);

class VxBase {
 public:
  explicit VxBase(platform::FileSystem& fs);
  ~VxBase();
  VxBase(const VxBase&) = delete;
  VxBase& operator=(const VxBase&) = delete;

  // The directory prefix of the area files: empty or ending in "\" (or "/").
  void SetMessageBasePath(std::string_view path);
  const std::string& message_base_path() const { return base_path_; }

  // Makes the area current, creating an empty ".IDX" and a one-block ".BDY" when
  // missing. Nothing is reopened when the stem is the current one and open.
  Status OpenVxArea(std::string_view tag);
  // Closes the current area's files; the stem is kept until ResetVxArea.
  void CloseVxArea();
  // Closes and forgets the current area, so the next OpenVxArea opens afresh (after
  // the area's files were replaced).
  void ResetVxArea();
  bool area_open() const { return idx_ != nullptr; }
  const std::string& current_stem() const { return stem_; }

  // The index cache keeps blocks of 32 records in memory (or `block_records`,
  // for a reader that goes through a whole area). Only this process's writes
  // invalidate it, so it may be stale against other writers.
  void SetIndexCache(bool enabled, int32_t block_records = kVxCacheRecords);
  bool index_cache_enabled() const { return cache_enabled_; }

  // --- Low-level operations on the current area (REQUIRE an open area). ---

  // Record n. A number past the end (or negative) gives a record that is zero but
  // for From and To "DELETED". IOError on a failed read.
  Status ReadVxIndex(int32_t n, VxIndexRecord* out);
  // Record n's bytes as stored, for looking at fields in place (ViewVxIndexHeader)
  // without a copy of each string. *present is false (and `out` untouched) for a
  // number past the end or negative. Read as ReadVxIndex reads.
  Status ReadVxIndexBytes(int32_t n, std::span<uint8_t, kVxIndexRecordSize> out, bool* present);
  // The bytes of records first, first + 1, ... into `out` in one read past the
  // cache, for passes over a whole index; *got is short past the end.
  Status ReadVxIndexRun(int32_t first, std::span<uint8_t> out, size_t* got);
  // Stores record n, growing the index with zero records for skipped numbers.
  // InvalidArgument for n < 0.
  Status WriteVxIndex(int32_t n, const VxIndexRecord& record);
  // Reads record n under its lock, lets `edit` change it and writes it back unless
  // `edit` returns a non-OK Status (which is returned). NotFound when n is not in
  // the index (n <= 0 or past the end).
  Status RewriteVxIndex(int32_t n, const std::function<Status(VxIndexRecord&)>& edit);
  // Up to `length` text bytes at `offset`; a range outside the file yields what lies
  // inside it (possibly nothing). Never fails on content.
  Status ReadVxBody(int64_t offset, size_t length, std::string* out);
  // The same into a buffer the caller keeps: up to out.size() bytes, *got of them.
  Status ReadVxBodyInto(int64_t offset, std::span<uint8_t> out, size_t* got);
  // Appends a text after the last used byte of the body file and returns its
  // offset. InvalidArgument for a text over 65535 bytes or ending in a NUL byte (the
  // next text would overwrite it). An empty text returns the append position.
  Result<int32_t> AppendVxBody(std::string_view text);
  // Record count - 1 of the current area, 0 when empty.
  Result<int32_t> HighestInCurrentArea();

  // --- Replacing an area's files (a pack). ---
  //
  // The packer holds the area (HoldArea) while it builds the new files under
  // work names (PackWorkName), marks the old index replaced, and commits: it
  // creates "<stem>.PKD" and holds its lock while it renames the work files over
  // the area's files, then removes it. Every writer that waited on the old files
  // finds the mark once it gets the lock: a new message is then stored in the
  // new files (the area is reopened by name), a rewrite of an existing record is
  // refused with Busy (its number may have changed). A commit a packer did not
  // finish is completed by the next process that opens the area.

  // Takes the area lock and a lock on every record of the current area, waiting
  // for writers in progress. Writers of any process wait until ReleaseArea.
  Status HoldArea();
  Status ReleaseArea();
  // Marks the current area's index as replaced (its record 0, never a message).
  // REQUIRES: HoldArea.
  Status MarkIndexReplaced();
  // Whether the current area's index carries the mark.
  Result<bool> IndexReplaced();
  // Completes a commit that a packer left unfinished, if any: waits while a
  // packer still holds it, else renames the work files that remain over the
  // area's files. Done by OpenVxArea for every area it opens afresh.
  Status CompletePendingPack(std::string_view stem);

  // --- Batch mode: one writer storing many new messages into the current area. ---
  //
  // BeginBatch takes the area lock and keeps it, with the area's sizes in memory,
  // until EndBatch. WriteNewMessage then appends texts and records to buffers of
  // up to kVxBatchBytes each, written out (texts first) when one fills, when a
  // read of this VxBase reaches what they hold, and by EndBatch, which syncs both
  // files before it unlocks. Every kVxBatchTurnCheck messages, a writer of another
  // process waiting for the area gets its turn: the buffers are written, the lock
  // is given up until the waiters have stored theirs, and the sizes are read
  // again. Opening another area ends the batch first. Nothing of a batch is
  // certainly on disk before EndBatch returns OK.
  Status BeginBatch();
  Status EndBatch();
  bool in_batch() const { return batch_.has_value(); }

  // --- Operations on the area named by a tag (opened first). ---

  // Opens the area; its highest message number (record count - 1), 0 when empty.
  Result<int32_t> HighestVxMessage(std::string_view tag);

  // Header and text of n (at most 100 lines of at most 85 characters; lines that
  // are a single LF are dropped; at most 16384 body bytes are taken). A deleted,
  // zero or missing number (n <= 0 included) reads as From "DELETED" with
  // line_count 0 and the lines untouched.
  Status ReadMessage(std::string_view tag, int32_t n, MessageHeader* out);
  // As ReadMessage without the text: line_count 0, lines untouched.
  Status ReadMessageHeader(std::string_view tag, int32_t n, MessageHeader* out);
  // Header fields of n (line_count 0) and its stored text as it stands, at most
  // kRawTextCapacity bytes. Deleted or missing: From "DELETED", an empty text.
  Status ReadRawMessage(std::string_view tag, int32_t n, MessageHeader* out, std::string* text);
  // Stores the message as number n >= 1, new or replacing (the old text stays as
  // dead space). The body is the first line_count (at most 100) lines joined, or
  // `raw_text` when given.
  Status WriteMessage(std::string_view tag, int32_t n, const MessageHeader& in,
                      const std::string* raw_text = nullptr);
  // THE way to store a new message: under the area lock takes highest + 1, appends
  // the body (the joined lines, or `raw_text`) and writes the index record (into
  // the batch's buffers in batch mode).
  // Returns the new number; Full ("area <stem> is full (32767 messages)") when
  // kMaxMessageNumber is taken, InvalidArgument for a body AppendVxBody
  // refuses; IOError from the files.
  Result<int32_t> WriteNewMessage(std::string_view tag, const MessageHeader& in,
                                  const std::string* raw_text = nullptr);
  // Rewrites the header fields of n (From/To cut to 35, Subject 72, Date 19),
  // keeping its text and reserved bytes. A stored NextReply is kept when `in`
  // carries 0, so an update made from an older read never unlinks a reply that
  // another process linked meanwhile. NotFound when n is not in the index or its
  // record is deleted (nothing written: a deleted message does not come back).
  Status UpdateMessageHeader(std::string_view tag, int32_t n, const MessageHeader& in);
  // Replaces record n by a zero record with From "DELETED". A number not in the
  // index is left alone (OK).
  Status DeleteMessage(std::string_view tag, int32_t n);

 private:
  class AreaLock;
  Status EnsureBodyFile();
  Status RecordCount(int32_t* count);
  Status ReadIndexUncached(int32_t n, VxIndexRecord* out);
  // Where record n's bytes are: in the cache, or in `scratch` without one;
  // nullptr past the end. REQUIRES n >= 0.
  Status IndexBytes(int32_t n, std::span<uint8_t, kVxIndexRecordSize> scratch,
                    const uint8_t** out);
  Status ReadHeaderInto(std::string_view tag, int32_t n, VxIndexRecord* r, MessageHeader* out);
  Status LockArea();
  Status LockAreaOnly();
  Status UnlockArea();
  Status ReopenArea();
  Status RefuseIfReplaced();
  Result<int32_t> AppendLocked(std::string_view text);
  Status WriteIndexLocked(int32_t n, const VxIndexRecord& record);
  Status StoreLocked(int32_t n, const MessageHeader& in, const std::string* raw_text);
  Result<uint64_t> BodyUsedEnd();
  Status LoadBatchSizes();
  Status FlushBatch();
  Status GiveTurnIfWanted();
  Result<int32_t> WriteNewInBatch(const MessageHeader& in, const std::string* raw_text);
  Status AreaFull() const;

  // What a batch holds in memory. The texts buffer covers the body file from
  // body_start to body_end (padded to a block when written out); the records
  // buffer follows record flushed_count.
  struct Batch {
    int32_t count = 0;          // records, the buffered ones included
    int32_t flushed_count = 0;  // records in the file
    uint64_t body_end = 0;      // used end of the body, buffered texts included
    uint64_t body_start = 0;
    std::vector<uint8_t> body;
    std::vector<uint8_t> index;
    int since_turn = 0;
    bool wrote = false;  // something went to the files: EndBatch syncs them
  };

  platform::FileSystem& fs_;
  std::string base_path_;
  std::string stem_;
  std::unique_ptr<platform::File> idx_;
  std::unique_ptr<platform::File> bdy_;
  std::optional<RangeLock> area_lock_;  // after idx_: released before it closes
  int area_lock_depth_ = 0;
  std::optional<RangeLock> hold_lock_;  // HoldArea's lock on every record
  bool cache_enabled_ = false;
  bool cache_valid_ = false;
  int32_t cache_block_ = -1;
  int32_t cache_records_ = kVxCacheRecords;  // per block
  size_t cache_bytes_ = 0;  // valid bytes of cache_ (a short read at the end)
  std::vector<uint8_t> cache_;
  std::optional<Batch> batch_;
};

}  // namespace kite::msgbase
