// A file system that runs a hook before it opens, removes or renames a file, so
// that a test can act, or end the run as a kill would, at one exact moment.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace kite::util::testing {

// Thrown from a hook or stand-in to end the run there, as a kill would.
struct Killed {};

// Forwards to another FileSystem and calls `before` ahead of every Open,
// Remove, Rename and RenameNoReplace with the call's name and (first) path.
class HookFileSystem : public platform::FileSystem {
 public:
  using Hook = std::function<void(std::string_view call, std::string_view path)>;
  HookFileSystem(platform::FileSystem& base, Hook before)
      : base_(base), before_(std::move(before)) {}
  Result<std::unique_ptr<platform::File>> Open(std::string_view path, platform::Access a,
                                               platform::Create c) override {
    before_("Open", path);
    return base_.Open(path, a, c);
  }
  Status Remove(std::string_view p) override {
    before_("Remove", p);
    return base_.Remove(p);
  }
  Status Rename(std::string_view f, std::string_view t) override {
    before_("Rename", f);
    return base_.Rename(f, t);
  }
  Status RenameNoReplace(std::string_view f, std::string_view t) override {
    before_("RenameNoReplace", f);
    return base_.RenameNoReplace(f, t);
  }
  Status List(std::string_view d, std::string_view pat,
              std::vector<platform::DirEntry>* out) override {
    return base_.List(d, pat, out);
  }
  Status Stat(std::string_view p, platform::DirEntry* out) override { return base_.Stat(p, out); }
  bool Exists(std::string_view p) override { return base_.Exists(p); }
  bool ExistsAsWritten(std::string_view p) override { return base_.ExistsAsWritten(p); }
  Result<std::unique_ptr<platform::File>> CreateNewAsWritten(std::string_view p) override {
    before_("Open", p);
    return base_.CreateNewAsWritten(p);
  }
  Status MakeDir(std::string_view p) override { return base_.MakeDir(p); }
  Status RemoveDir(std::string_view p) override { return base_.RemoveDir(p); }
  std::string RealPath(std::string_view p) override { return base_.RealPath(p); }

 private:
  platform::FileSystem& base_;
  Hook before_;
};

}  // namespace kite::util::testing
