// A FileSystem and a File that pass every call on to another one, for tests
// that change one operation (a listing that misses a file, an unlock that
// fails) and leave the rest alone.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace kite::platform {

// Owns the file it wraps, so destroying the wrapper destroys that file too. A test derives from it
// and overrides the operation it wants to change; the others hand arguments and Status through
// unaltered.
class ForwardingFile : public File {
 public:
  // `base` must not be null, since the calls below go straight through it.
  explicit ForwardingFile(std::unique_ptr<File> base) : base_(std::move(base)) {}
  Status ReadAt(uint64_t off, std::span<uint8_t> dst, size_t* got) override {
    return base_->ReadAt(off, dst, got);
  }
  Status WriteAt(uint64_t off, std::span<const uint8_t> src) override {
    return base_->WriteAt(off, src);
  }
  Status Size(uint64_t* size) override { return base_->Size(size); }
  Status Truncate(uint64_t size) override { return base_->Truncate(size); }
  Status Sync() override { return base_->Sync(); }
  Status Lock(uint64_t off, uint64_t len, LockMode mode, Wait wait) override {
    return base_->Lock(off, len, mode, wait);
  }
  Status Unlock(uint64_t off, uint64_t len) override { return base_->Unlock(off, len); }

 private:
  std::unique_ptr<File> base_;
};

// REQUIRES: `base` outlives this.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& base) : base_(base) {}
  Result<std::unique_ptr<File>> Open(std::string_view path, Access access,
                                     Create create) override {
    // The file comes back unwrapped. A test that changes a File operation overrides this as well
    // and wraps the result in its own ForwardingFile.
    return base_.Open(path, access, create);
  }
  Status Remove(std::string_view path) override { return base_.Remove(path); }
  Status Rename(std::string_view from, std::string_view to) override {
    return base_.Rename(from, to);
  }
  Status RenameNoReplace(std::string_view from, std::string_view to) override {
    // Forwarded apart from Rename(), so overriding one leaves the other as it was.
    return base_.RenameNoReplace(from, to);
  }
  Status List(std::string_view dir, std::string_view pattern,
              std::vector<DirEntry>* out) override {
    return base_.List(dir, pattern, out);
  }
  Status Stat(std::string_view path, DirEntry* out) override { return base_.Stat(path, out); }
  // Does not go through Stat() or List(): a test that hides a file must override each query its
  // code uses.
  bool Exists(std::string_view path) override { return base_.Exists(path); }
  bool ExistsAsWritten(std::string_view path) override { return base_.ExistsAsWritten(path); }
  Result<std::unique_ptr<File>> CreateNewAsWritten(std::string_view path) override {
    // The second way to get a File, so a test that wraps the files from Open() may need to wrap
    // these too.
    return base_.CreateNewAsWritten(path);
  }
  Status MakeDir(std::string_view path) override { return base_.MakeDir(path); }
  Status RemoveDir(std::string_view path) override { return base_.RemoveDir(path); }
  std::string RealPath(std::string_view path) override { return base_.RealPath(path); }
  Status SetOwnerOnly(std::string_view path) override { return base_.SetOwnerOnly(path); }
  void SetShareRetry(int tries, int sleep_ms) override { base_.SetShareRetry(tries, sleep_ms); }

 protected:
  // Lets an override run the real operation and then alter its outcome, such as dropping one name
  // from a listing.
  FileSystem& base() { return base_; }

 private:
  FileSystem& base_;
};

}  // namespace kite::platform
