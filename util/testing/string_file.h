// A platform::File over a std::string, for codec tests that need no file system.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_system.h"

namespace kite::util::testing {

// Sync, Lock and Unlock succeed without doing anything, so a test on this class cannot show
// whether locking works.
class StringFile : public platform::File {
 public:
  explicit StringFile(std::string data = {}) : data_(std::move(data)) {}
  Status ReadAt(uint64_t off, std::span<uint8_t> dst, size_t* got) override {
    *got = 0;
    // Reading at or past the end is not an error and gives 0 bytes. The return also keeps the
    // unsigned subtraction below from wrapping.
    if (off >= data_.size()) return Status::OK();
    *got = std::min<size_t>(dst.size(), data_.size() - off);
    std::memcpy(dst.data(), data_.data() + off, *got);
    return Status::OK();
  }
  Status WriteAt(uint64_t off, std::span<const uint8_t> src) override {
    // Grows but never shrinks the file. Writing 2 bytes at offset 5 of a 3-byte file makes it 7
    // long, with zeros at 3 and 4.
    if (data_.size() < off + src.size()) data_.resize(off + src.size(), '\0');
    std::memcpy(data_.data() + off, src.data(), src.size());
    return Status::OK();
  }
  Status Size(uint64_t* size) override {
    *size = data_.size();
    return Status::OK();
  }
  Status Truncate(uint64_t size) override {
    // A larger size extends the file with NULs.
    data_.resize(size);
    return Status::OK();
  }
  Status Sync() override { return Status::OK(); }
  Status Lock(uint64_t, uint64_t, platform::LockMode, platform::Wait) override {
    return Status::OK();
  }
  Status Unlock(uint64_t, uint64_t) override { return Status::OK(); }

  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

}  // namespace kite::util::testing
