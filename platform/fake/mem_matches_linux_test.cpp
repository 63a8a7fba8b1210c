// The fake is only worth testing against if it answers like the real thing:
// one script of operations runs on both, and every answer must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/fake/mem_file_system.h"
#include "platform/linux/linux_file_system.h"

namespace kite::platform {
namespace {

namespace stdfs = std::filesystem;

// Views the caller's characters. OpenWrite's text lives in the step itself, so it outlasts the
// write.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// What one step gave, as text, so the two runs compare line by line.
using Step = std::function<std::string(FileSystem&)>;

// Leaves out the message text, so the two file systems need to agree only on the kind of answer.
// For the codes not named here the errno is added, so two I/O errors with different causes count
// as a mismatch.
std::string Code(const Status& s) {
  switch (s.code()) {
    case Status::Code::kOk:
      return "ok";
    case Status::Code::kNotFound:
      return "not-found";
    case Status::Code::kAlreadyExists:
      return "exists";
    case Status::Code::kBusy:
      return "busy";
    case Status::Code::kInvalidArgument:
      return "invalid";
    default:
      return "io-error " + std::to_string(s.err());
  }
}

// The arguments are captured by value because the step runs later, and twice. The File closes when
// the step returns, so no handle or lock reaches the next step. A failed open is itself the
// answer, and an empty text still makes a WriteAt call, with zero bytes.
Step OpenWrite(std::string path, Create create, std::string text, uint64_t off = 0) {
  return [=](FileSystem& fs) {
    auto f = fs.Open(path, Access::kReadWrite, create);
    if (!f.ok()) return Code(f.status());
    return Code((*f)->WriteAt(off, Bytes(text)));
  };
}

// Reads at most 64 bytes from the start, enough for the short texts of the script, and adds what
// was read to the code, so contents are compared as well.
Step Read(std::string path) {
  return [=](FileSystem& fs) {
    auto f = fs.Open(path, Access::kRead, Create::kOpenExisting);
    if (!f.ok()) return Code(f.status());
    std::string s(64, '\0');
    size_t got = 0;
    Status st = (*f)->ReadAt(0, {reinterpret_cast<uint8_t*>(s.data()), s.size()}, &got);
    return Code(st) + " " + s.substr(0, got);
  };
}

// Entries are joined in the order List gave them, so a different sort order is a mismatch too.
// Directories get a slash instead of a size, which keeps their sizes out of the comparison.
Step List(std::string dir, std::string pattern) {
  return [=](FileSystem& fs) {
    std::vector<DirEntry> out;
    std::string r = Code(fs.List(dir, pattern, &out));
    for (const auto& e : out) {
      r += " " + e.name + (e.is_dir ? "/" : ":" + std::to_string(e.size));
    }
    return r;
  };
}

Step Do(std::function<Status(FileSystem&)> op) {
  return [=](FileSystem& fs) { return Code(op(fs)); };
}

Step RenameNoReplace(std::string from, std::string to) {
  return [=](FileSystem& fs) { return Code(fs.RenameNoReplace(from, to)); };
}

// Gives the stored spelling: a file created as "1.msg" and asked for as "1.MSG" should answer "ok
// 1.msg".
Step StatName(std::string path) {
  return [=](FileSystem& fs) {
    DirEntry e;
    Status s = fs.Stat(path, &e);
    return Code(s) + (s.ok() ? " " + e.name : "");
  };
}

// Plays two nodes inside one step, since both Files must stay open together for their locks to
// meet. Each result is a word in one string, so a mismatch shows which lock call differed.
Step Locks() {
  return [](FileSystem& fs) {
    auto a = fs.Open("LOCK.DAT", Access::kReadWrite, Create::kOpenOrCreate);
    auto b = fs.Open("lock.dat", Access::kReadWrite, Create::kOpenOrCreate);
    if (!a.ok() || !b.ok()) return std::string("open failed");
    std::string r;
    r += Code((*a)->Lock(10, 10, LockMode::kShared, Wait::kNoWait)) + " ";
    r += Code((*b)->Lock(15, 10, LockMode::kShared, Wait::kNoWait)) + " ";
    // a shares 10..19 and b shares 15..24, so byte 19 is held by both and neither can have it
    // exclusively.
    r += Code((*b)->Lock(19, 1, LockMode::kExclusive, Wait::kNoWait)) + " ";
    r += Code((*a)->Lock(10, 10, LockMode::kExclusive, Wait::kNoWait)) + " ";  // b shares 15..19
    r += Code((*b)->Unlock(0, 0)) + " ";
    r += Code((*a)->Lock(10, 10, LockMode::kExclusive, Wait::kNoWait)) + " ";  // upgrade
    // Length 0 runs to the end, so this range takes in a's exclusive 10..19. The next lock starts
    // at 20, just past it.
    r += Code((*b)->Lock(0, 0, LockMode::kShared, Wait::kRetry)) + " ";
    r += Code((*b)->Lock(20, 0, LockMode::kExclusive, Wait::kNoWait));
    return r;
  };
}

TEST(MemMatchesLinuxTest, OneScriptSameAnswers) {
  // Names that a NUL would cut short to a real file's or directory's name.
  const std::string kNulFile = std::string("KITE3\\GAP.DAT") + '\0' + ".TXT";
  // The NUL is added as a char because a literal passed alone would end at it.
  const std::string kNulDir = std::string("KITE3") + '\0';
  // The steps share one tree, so their order is part of the test. NEW.TMP, for example, is first
  // refused the taken name 1.msg, then moves to 3.msg, and the third rename finds its source gone.
  // Near the end, substr(0, 14) is "KITE3\GAP.DAT" plus the NUL; removing that name must not hit
  // the real GAP.DAT, which the last step looks for.
  const std::vector<Step> script = {
      Do([](FileSystem& fs) { return fs.MakeDir("C:\\Kite3\\Msg"); }),
      Do([](FileSystem& fs) { return fs.MakeDir("kite3\\MSG"); }),
      OpenWrite("KITE3\\Users.kt3", Create::kCreateNew, "user1"),
      OpenWrite("kite3\\USERS.KT3", Create::kCreateNew, "x"),
      OpenWrite("kite3\\users.kt3", Create::kOpenExisting, "U", 0),
      OpenWrite("KITE3\\NOPE\\A.DAT", Create::kOpenOrCreate, "x"),
      OpenWrite("KITE3\\MISSING.DAT", Create::kOpenExisting, "x"),
      OpenWrite("KITE3\\GAP.DAT", Create::kOpenOrCreate, "end", 3),
      Read("kite3\\users.KT3"),
      Read("KITE3\\GAP.DAT"),
      Read("KITE3"),
      OpenWrite("KITE3\\MSG\\1.msg", Create::kTruncate, "one"),
      OpenWrite("KITE3\\MSG\\2.MSG", Create::kTruncate, "two!"),
      OpenWrite("KITE3\\MSG\\10.MSG", Create::kTruncate, "ten"),
      OpenWrite("KITE3\\MSG\\LASTREAD", Create::kTruncate, ""),
      Do([](FileSystem& fs) { return fs.MakeDir("KITE3\\MSG\\OLD.MSG"); }),
      List("KITE3\\MSG", "*.MSG"),
      List("kite3\\msg\\", "*.*"),
      List("KITE3\\MSG", "?.MSG"),
      List("KITE3\\NOWHERE", "*.*"),
      StatName("KITE3\\MSG\\1.MSG"),
      StatName("KITE3\\MSG\\3.MSG"),
      // A new file takes a free number only: a taken one is left as it was.
      OpenWrite("KITE3\\MSG\\NEW.TMP", Create::kTruncate, "fresh"),
      RenameNoReplace("kite3\\msg\\NEW.TMP", "KITE3\\MSG\\1.msg"),
      RenameNoReplace("KITE3\\MSG\\NEW.TMP", "kite3\\msg\\3.msg"),
      RenameNoReplace("KITE3\\MSG\\NEW.TMP", "KITE3\\MSG\\4.msg"),
      Read("KITE3\\MSG\\1.msg"),
      Read("KITE3\\MSG\\3.msg"),
      List("KITE3\\MSG", "*.*"),
      Do([](FileSystem& fs) { return fs.Remove("KITE3\\MSG\\3.msg"); }),
      Do([](FileSystem& fs) { return fs.Rename("KITE3\\MSG\\10.MSG", "kite3\\msg\\1.MSG"); }),
      Read("KITE3\\MSG\\1.MSG"),
      StatName("KITE3\\MSG\\1.MSG"),
      Do([](FileSystem& fs) { return fs.Rename("KITE3\\MSG\\NONE", "KITE3\\X"); }),
      Do([](FileSystem& fs) { return fs.Remove("KITE3\\MSG\\2.msg"); }),
      Do([](FileSystem& fs) { return fs.Remove("KITE3\\MSG\\2.msg"); }),
      Do([](FileSystem& fs) { return fs.Rename("KITE3", "kite3\\msg\\INSIDE"); }),
      Do([](FileSystem& fs) { return fs.Remove("KITE3\\MSG"); }),
      Do([](FileSystem& fs) { return fs.RemoveDir("KITE3\\MSG"); }),
      Do([](FileSystem& fs) { return fs.RemoveDir("KITE3\\MSG\\old.msg"); }),
      Do([](FileSystem& fs) { return fs.MakeDir("KITE3\\USERS.KT3\\SUB"); }),
      List("KITE3\\MSG", "*.*"),
      Locks(),
      OpenWrite(kNulFile, Create::kOpenOrCreate, "x"),
      Read(kNulFile),
      Do([=](FileSystem& fs) { return fs.Remove(kNulFile.substr(0, 14)); }),
      List(kNulDir, "*.*"),
      [=](FileSystem& fs) {
        return std::string(fs.Exists(kNulDir) ? "yes" : "no") + " [" + fs.RealPath(kNulDir) + "]";
      },
      [](FileSystem& fs) { return std::string(fs.Exists("kite3\\gap.dat") ? "yes" : "no"); },
  };

  // mkdtemp writes the final name over the X's, so this must be a writable string, and the drive
  // map can be filled only afterwards.
  std::string tmpl = (stdfs::temp_directory_path() / "kite-differential-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  DriveMap map;
  map.board_dir = tmpl;
  LinuxFileSystem linux_fs(map, LockRetryPolicy{2, 0});
  MemFileSystem mem_fs;
  for (size_t i = 0; i < script.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    std::string real = script[i](linux_fs);
    std::string fake = script[i](mem_fs);
    // A mismatch does not stop the loop, so later steps still run and the directory is still
    // removed. After a first mismatch the two trees may differ, so read the lowest step number
    // first.
    EXPECT_EQ(fake, real);
  }
  stdfs::remove_all(tmpl);
}

}  // namespace
}  // namespace kite::platform
