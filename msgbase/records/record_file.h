// A headerless file of fixed-size records shared between processes.
//
// Every write locks exactly its record's byte range for the duration of the
// write; appends (and so the allocation of a new record number) lock one fixed
// byte far past any record (kAppendLockByte), so two appenders never get the
// same number while record writers are not held up. Reads take no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "msgbase/records/file_locks.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

class RawRecordFile {
 public:
  // `name` is used in Corruption messages.
  RawRecordFile(std::unique_ptr<platform::File> file, size_t record_size, std::string name)
      : file_(std::move(file)), record_size_(record_size), name_(std::move(name)) {}

  // NotFound past the end; Corruption for a record cut short.
  Status Read(uint64_t n, std::span<uint8_t> out);
  // Writes record n (the file grows as needed) under the record's lock.
  Status Write(uint64_t n, std::span<const uint8_t> in);
  // Whole records in the file (a torn tail record is not counted).
  Result<uint64_t> Count();
  // Writes after the last whole record under the append lock; returns its
  // number.
  Result<uint64_t> Append(std::span<const uint8_t> in);
  // Read-modify-write of record n under the record's lock: `change` gets the
  // stored bytes (all zero and `present` false past the end) and says whether
  // to write them back. A record cut short is Corruption and nothing is
  // written.
  Status Update(uint64_t n, const std::function<bool(std::span<uint8_t> record, bool present)>& change);
  Status Sync() { return file_->Sync(); }

  platform::File *file() { return file_.get(); }
  const std::string &name() const { return name_; }

 private:
  std::unique_ptr<platform::File> file_;
  size_t record_size_;
  std::string name_;
};

// Typed over a codec: struct { using Record; static constexpr size_t kSize;
// static void Encode(const Record&, span<uint8_t, kSize>); static Record
// Decode(...); }.
template <typename Codec>
class RecordFile {
 public:
  using Record = typename Codec::Record;

  RecordFile(std::unique_ptr<platform::File> file, std::string name)
      : raw_(std::move(file), Codec::kSize, std::move(name)) {}

  // Opens (creating when asked) `path` read/write.
  static Result<std::unique_ptr<RecordFile>> Open(platform::FileSystem &fs, std::string_view path,
                                                  platform::Create create) {
    auto f = fs.Open(path, platform::Access::kReadWrite, create);
    if (!f.ok()) return f.status();
    return std::make_unique<RecordFile>(std::move(f.value()), std::string(path));
  }

  Result<Record> Read(uint64_t n) {
    std::array<uint8_t, Codec::kSize> buf;
    Status s = raw_.Read(n, buf);
    if (!s.ok()) return s;
    return Codec::Decode(buf);
  }
  Status Write(uint64_t n, const Record &r) {
    std::array<uint8_t, Codec::kSize> buf{};
    Codec::Encode(r, buf);
    return raw_.Write(n, buf);
  }
  Result<uint64_t> Append(const Record &r) {
    std::array<uint8_t, Codec::kSize> buf{};
    Codec::Encode(r, buf);
    return raw_.Append(buf);
  }
  Result<uint64_t> Count() { return raw_.Count(); }
  // RawRecordFile::Update on the decoded record (a default one when absent).
  Status Update(uint64_t n, const std::function<bool(Record *record, bool present)> &change) {
    return raw_.Update(n, [&](std::span<uint8_t> bytes, bool present) {
      std::span<uint8_t, Codec::kSize> fixed(bytes.data(), Codec::kSize);
      Record r = present ? Codec::Decode(fixed) : Record{};
      if (!change(&r, present)) return false;
      Codec::Encode(r, fixed);
      return true;
    });
  }
  Status Sync() { return raw_.Sync(); }
  RawRecordFile &raw() { return raw_; }

 private:
  RawRecordFile raw_;
};

}  // namespace kite::msgbase
