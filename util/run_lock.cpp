#include "util/run_lock.h"

#include <cctype>
#include <vector>

#include "msgbase/records/file_locks.h"

namespace kite::util {

Result<RunLock> RunLock::Take(platform::FileSystem& fs, platform::Wait wait) {
  auto file = fs.Open(kRunLockFile, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  if (!file.ok()) return file.status();
  KITE_RETURN_IF_ERROR(
      (*file)->Lock(msgbase::kRunLockByte, 1, platform::LockMode::kExclusive, wait));
  return RunLock(std::move(file).value());
}

namespace {
// "VXT" and five digits, as the tosser names its folders.
bool IsTempFolderName(std::string_view name) {
  if (name.size() != 8) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "VXT"[i]) return false;
  }
  for (size_t i = 3; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}
}  // namespace

int RemoveLeftTempFolders(platform::FileSystem& fs, std::string_view temp_path,
                          const std::function<void(std::string_view)>& report) {
  std::vector<platform::DirEntry> folders;
  if (!fs.List(temp_path, "*.*", &folders).ok()) return 0;
  int removed = 0;
  for (const auto& d : folders) {
    if (!d.is_dir || d.other_type || !IsTempFolderName(d.name)) continue;
    const std::string dir = std::string(temp_path) + d.name + "\\";
    std::vector<platform::DirEntry> inside;
    Status st = fs.List(dir, "*.*", &inside);
    // What a bundle held is still in the bundle, which stays in the inbound
    // until all its packets are tossed: nothing here is the only copy.
    for (const auto& f : inside) {
      if (st.ok() && (!f.is_dir || f.other_type)) st = fs.Remove(dir + f.name);
    }
    if (st.ok()) st = fs.RemoveDir(dir);
    if (st.ok()) {
      ++removed;
    } else {
      report("Could not remove " + dir + ": " + st.ToString());
    }
  }
  return removed;
}

}  // namespace kite::util
