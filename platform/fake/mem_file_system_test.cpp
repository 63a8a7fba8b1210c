/*
 * Checks MemFileSystem through its public calls, with a fresh instance per test or per case, so no
 * tree, lock or armed fault carries over. Setup goes through MakeDir, WriteFile or OpenRw, and
 * Contents reads the outcome back past locks and fault injection. Within a test the order matters,
 * since later lines rely on the files, handles and locks that earlier ones left.
 */
#include "platform/fake/mem_file_system.h"

#include <gtest/gtest.h>

#include "platform/fake/corrupt.h"
#include "platform/fake/fake_clock.h"

namespace kite::platform {
namespace {

// A view, not a copy: the characters must outlive the call that takes the span, as the string
// literals passed here do.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A failed open is reported here with its status and gives nullptr, so a caller that must go on
// after a failure has to check the pointer.
std::unique_ptr<File> OpenRw(FileSystem& fs, std::string_view path,
                             Create create = Create::kOpenOrCreate) {
  auto f = fs.Open(path, Access::kReadWrite, create);
  EXPECT_TRUE(f.ok()) << f.status().ToString();
  return f.ok() ? std::move(f).value() : nullptr;
}

// A failure comes back as its status in angle brackets, so a failed comparison shows why the read
// failed instead of an empty string.
std::string Contents(MemFileSystem& fs, std::string_view path) {
  auto r = fs.ReadFile(path);
  return r.ok() ? *r : "<" + r.status().ToString() + ">";
}

TEST(MemFileSystemTest, DosNamesMatchCaseBlindNewNamesKeepTheirCase) {
  MemFileSystem fs;
  // Mapped by a small letter and used below as both "K:" and "k:". C: stays unmapped and so means
  // the root of the tree.
  fs.MapDrive('k', "/msg");
  ASSERT_TRUE(fs.MakeDir("C:\\Kite3").ok());
  ASSERT_TRUE(OpenRw(fs, "kite3\\Users.kt3", Create::kCreateNew)->WriteAt(0, Bytes("u")).ok());
  ASSERT_TRUE(fs.WriteFile("K:\\NETMAIL\\1.MSG", "m").ok());
  struct Case {
    const char* path;
    const char* real;
  };
  // Existing parts take their stored spelling and missing ones stay as asked: in
  // "MSG\NetMail\New.Msg" the first two become "msg" and "NETMAIL", while "New.Msg" is kept.
  // "X/.." cancels out even though no X exists.
  const Case kCases[] = {
      {"C:\\KITE3\\USERS.KT3", "/Kite3/Users.kt3"},
      {"\\kite3\\users.KT3", "/Kite3/Users.kt3"},
      {"/KITE3/./X/../users.kt3", "/Kite3/Users.kt3"},
      {"k:\\netmail\\1.msg", "/msg/NETMAIL/1.MSG"},
      {"MSG\\NetMail\\New.Msg", "/msg/NETMAIL/New.Msg"},
      {"", "/"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fs.RealPath(c.path), c.real);
  }
  EXPECT_EQ(Contents(fs, "KITE3\\USERS.KT3"), "u");
  EXPECT_TRUE(fs.Open("KITE3\\USERS.KT3", Access::kReadWrite, Create::kCreateNew)
                  .status()
                  .IsAlreadyExists());
  EXPECT_TRUE(fs.Open("KITE3\\NONE", Access::kRead, Create::kOpenExisting).status().IsNotFound());
  // kOpenOrCreate may create the file but not the directory it would live in.
  EXPECT_TRUE(fs.Open("NODIR\\X", Access::kReadWrite, Create::kOpenOrCreate).status().IsNotFound());
  EXPECT_TRUE(fs.Open("KITE3", Access::kRead, Create::kOpenExisting).status().IsIOError());
  EXPECT_TRUE(
      fs.Open("KITE3\\USERS.KT3", Access::kRead, Create::kTruncate).status().IsInvalidArgument());
  EXPECT_TRUE(fs.Exists("kite3\\USERS.kt3"));
  // Still "u": the refused kTruncate above must not have emptied the file.
  EXPECT_EQ(Contents(fs, "kite3\\users.kt3"), "u");
}

TEST(MemFileSystemTest, ReadWriteTruncateAndReadOnlyHandles) {
  MemFileSystem fs;
  auto f = OpenRw(fs, "A.DAT");
  // Writing past the end fills the gap with zeros: offset 3 in an empty file gives three NULs and
  // then "xyz", 6 bytes in all.
  ASSERT_TRUE(f->WriteAt(3, Bytes("xyz")).ok());
  EXPECT_EQ(Contents(fs, "A.DAT"), std::string("\0\0\0xyz", 6));
  uint8_t buf[10];
  size_t got = 0;
  // Only bytes 4 and 5 are left of the 6, so a 10-byte buffer gets 2. A read cut short by the end
  // of the file is no error.
  ASSERT_TRUE(f->ReadAt(4, buf, &got).ok());
  EXPECT_EQ(got, 2u);
  ASSERT_TRUE(f->Truncate(4).ok());
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 4u);
  auto ro = fs.Open("a.dat", Access::kRead, Create::kOpenExisting);
  ASSERT_TRUE(ro.ok());
  EXPECT_EQ((*ro)->WriteAt(0, Bytes("q")).err(), EBADF);
  // Open itself empties the file; the handle is dropped at once and nothing is written through it.
  EXPECT_TRUE(OpenRw(fs, "A.DAT", Create::kTruncate) != nullptr);
  EXPECT_EQ(Contents(fs, "A.DAT"), "");
}

TEST(MemFileSystemTest, DirectoriesRenameAndRemove) {
  FakeClock clock(DateTime{2026, 3, 1, 10, 0, 0});
  MemFileSystem fs(&clock);
  // Each file holds its own name, so sizes can be told from names ("10.msg" is 6 bytes) and a
  // renamed file can be recognized by its contents.
  for (const char* name : {"2.MSG", "10.msg", "1.MSG", "LASTREAD", "0001.FLO", "0002.clo"}) {
    ASSERT_TRUE(fs.WriteFile(std::string("NET\\") + name, name).ok());
  }
  ASSERT_TRUE(fs.MakeDir("net\\SUB.MSG\\deeper").ok());
  std::vector<DirEntry> list;
  ASSERT_TRUE(fs.List("NET", "*.msg", &list).ok());
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.name);
  // Sorted as text, not by number: "10.msg" comes before "2.MSG", and "1.MSG" before both because
  // '.' sorts below '0'.
  EXPECT_EQ(names, (std::vector<std::string>{"1.MSG", "10.msg", "2.MSG", "SUB.MSG"}));
  EXPECT_EQ(list[1].size, 6u);
  EXPECT_TRUE(list[3].is_dir);
  // 36000 is 10:00:00 in seconds after midnight, 10 * 3600.
  EXPECT_EQ(list[0].mtime, DaysFromCivil(2026, 3, 1) * 86400 + 36000);
  // The same vector is passed again: a count of 2 also shows that List replaces the old entries
  // instead of adding to them.
  ASSERT_TRUE(fs.List("net", "*.?LO", &list).ok());
  EXPECT_EQ(list.size(), 2u);
  ASSERT_TRUE(fs.List("NET", "*.*", &list).ok());
  // "*.*" matches names without a dot too, as in DOS: the six files, LASTREAD among them, and the
  // directory SUB.MSG.
  EXPECT_EQ(list.size(), 7u);
  EXPECT_TRUE(fs.List("NOWHERE", "*.*", &list).IsNotFound());
  EXPECT_TRUE(fs.List("NET\\1.MSG", "*.*", &list).IsIOError());

  // A removed file stays readable through a File that had it open.
  auto open = OpenRw(fs, "NET\\2.MSG");
  ASSERT_TRUE(fs.Remove("net\\2.msg").ok());
  EXPECT_FALSE(fs.Exists("NET\\2.MSG"));
  uint8_t b[5];
  size_t got = 0;
  ASSERT_TRUE(open->ReadAt(0, b, &got).ok());
  EXPECT_EQ(got, 5u);
  EXPECT_TRUE(fs.Remove("NET\\2.MSG").IsNotFound());
  EXPECT_TRUE(fs.Remove("NET\\SUB.MSG").IsIOError());

  ASSERT_TRUE(fs.Rename("NET\\1.MSG", "net\\10.MSG").ok());  // replaces, keeps stored name
  // The contents came from 1.MSG, though the stored name is still the replaced file's "10.msg", as
  // Stat confirms below.
  EXPECT_EQ(Contents(fs, "NET\\10.msg"), "1.MSG");
  EXPECT_FALSE(fs.Exists("NET\\1.MSG"));
  ASSERT_TRUE(fs.Rename("NET\\LASTREAD", "OTHER.TXT").ok());
  EXPECT_EQ(fs.RealPath("other.txt"), "/OTHER.TXT");
  // A directory cannot move into its own subtree, which would cut it off from the root.
  EXPECT_EQ(fs.Rename("NET", "NET\\SUB.MSG\\X").err(), EINVAL);
  EXPECT_TRUE(fs.Rename("NONE", "X").IsNotFound());

  EXPECT_TRUE(fs.RemoveDir("NET\\SUB.MSG").IsIOError());  // not empty
  ASSERT_TRUE(fs.RemoveDir("NET\\SUB.MSG\\DEEPER").ok());
  EXPECT_TRUE(fs.RemoveDir("NET\\SUB.MSG\\DEEPER").IsNotFound());
  EXPECT_TRUE(fs.MakeDir("OTHER.TXT\\X").IsIOError());

  DirEntry st;
  ASSERT_TRUE(fs.Stat("net\\10.MSG", &st).ok());
  EXPECT_EQ(st.name, "10.msg");
  EXPECT_FALSE(st.is_dir);
  EXPECT_TRUE(fs.Stat("NET\\99.MSG", &st).IsNotFound());
}

TEST(MemFileSystemTest, LocksConflictBetweenTwoNodes) {
  MemFileSystem fs;
  auto node1 = OpenRw(fs, "NODES.KT3");
  auto node2 = OpenRw(fs, "nodes.kt3");
  // Covers bytes 0 to 99, so node2 is refused at 99 and may lock from 100 on.
  ASSERT_TRUE(node1->Lock(0, 100, LockMode::kExclusive, Wait::kRetry).ok());
  for (Wait w : {Wait::kNoWait, Wait::kRetry, Wait::kBlock}) {
    EXPECT_TRUE(node2->Lock(99, 1, LockMode::kShared, w).IsBusy());
  }
  EXPECT_TRUE(node2->Lock(100, 100, LockMode::kExclusive, Wait::kNoWait).ok());
  // Unlocking the middle of a range keeps its two ends.
  ASSERT_TRUE(node1->Unlock(40, 20).ok());
  EXPECT_TRUE(node2->Lock(40, 20, LockMode::kExclusive, Wait::kNoWait).ok());
  // node1 still holds 0..39 and 60..99; bytes 39 and 60 are the ones right beside the hole that
  // node2 now holds.
  EXPECT_TRUE(node2->Lock(39, 1, LockMode::kShared, Wait::kNoWait).IsBusy());
  EXPECT_TRUE(node2->Lock(60, 1, LockMode::kShared, Wait::kNoWait).IsBusy());
  // Shared locks live together; an exclusive one does not join them.
  auto node3 = OpenRw(fs, "NODES.KT3");
  ASSERT_TRUE(node2->Unlock(0, 0).ok());  // length 0: to the end
  ASSERT_TRUE(node2->Lock(500, 10, LockMode::kShared, Wait::kNoWait).ok());
  EXPECT_TRUE(node3->Lock(500, 10, LockMode::kShared, Wait::kNoWait).ok());
  // node3's own shared lock is not what refuses it; node2's is.
  EXPECT_TRUE(node3->Lock(500, 10, LockMode::kExclusive, Wait::kNoWait).IsBusy());
  // A closed File's locks are gone.
  node1.reset();
  EXPECT_TRUE(node3->Lock(0, 40, LockMode::kExclusive, Wait::kNoWait).ok());
  node2.reset();
  // To the end of any file, so it would meet node2's shared lock at 500 had node2 not been closed
  // first. node3's own lock on 0..39 does not stand in the way.
  EXPECT_TRUE(node3->Lock(0, 0, LockMode::kExclusive, Wait::kNoWait).ok());
  auto node4 = OpenRw(fs, "NODES.KT3");
  // Far past the end of this empty file, yet still covered: a lock of length 0 has no upper bound,
  // and locks need no bytes under them.
  EXPECT_TRUE(node4->Lock(uint64_t{1} << 40, 1, LockMode::kShared, Wait::kNoWait).IsBusy());
}

TEST(MemFileSystemTest, FailAfterHitsTheNthWrite) {
  struct Case {
    const char* name;
    MemFileSystem::Fault fault;
    MemFileSystem::Mode mode;
    int want_err;
    std::string after;  // contents after writing "aaaa", "bbbb", "cccc" at 0, 4, 8
  };
  // After the failed second write, "io once" still holds "aaaa" and gets "cccc" at 4. The short
  // write leaves "aaaabb", so its "cccc" goes to 6. With kAlways the third write fails too and
  // "aaaa" remains.
  const Case kCases[] = {
      {"io once", MemFileSystem::Fault::kIo, MemFileSystem::Mode::kOnce, EIO, "aaaacccc"},
      {"disk full always", MemFileSystem::Fault::kDiskFull, MemFileSystem::Mode::kAlways, ENOSPC,
       "aaaa"},
      {"short write once", MemFileSystem::Fault::kShortWrite, MemFileSystem::Mode::kOnce, ENOSPC,
       "aaaabbcccc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemFileSystem fs;
    auto f = OpenRw(fs, "X.DAT");
    fs.FailAfter(2, c.fault, c.mode);
    EXPECT_TRUE(f->WriteAt(0, Bytes("aaaa")).ok());
    Status s = f->WriteAt(4, Bytes("bbbb"));
    EXPECT_TRUE(s.IsIOError());
    EXPECT_EQ(s.err(), c.want_err);
    // Starts at the current end of the file, 6 after half of "bbbb" was written and 4 otherwise,
    // so no gap or overwrite blurs the expected contents.
    Status third = f->WriteAt(c.fault == MemFileSystem::Fault::kShortWrite ? 6 : 4, Bytes("cccc"));
    EXPECT_EQ(third.ok(), c.mode == MemFileSystem::Mode::kOnce);
    EXPECT_EQ(Contents(fs, "X.DAT"), c.after);
    EXPECT_EQ(fs.write_count(), 3);
    // Needed for the kAlways case, where the next write would fail as well.
    fs.ClearFault();
    EXPECT_TRUE(f->WriteAt(0, Bytes("z")).ok());
  }
}

TEST(MemFileSystemTest, FailReadAfterHitsTheNthRead) {
  for (auto mode : {MemFileSystem::Mode::kOnce, MemFileSystem::Mode::kAlways}) {
    MemFileSystem fs;
    ASSERT_TRUE(fs.WriteFile("R.DAT", "abc").ok());
    auto f = fs.Open("R.DAT", Access::kRead, Create::kOpenExisting);
    ASSERT_TRUE(f.ok());
    fs.FailReadAfter(2, mode);
    uint8_t b[3];
    // Starts at a value no read here can give, so it shows whether ReadAt sets the count. A failed
    // read must set it to 0, not leave the 3 from the read before.
    size_t got = 9;
    EXPECT_TRUE((*f)->ReadAt(0, b, &got).ok());
    Status s = (*f)->ReadAt(0, b, &got);
    EXPECT_EQ(s.err(), EIO);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ((*f)->ReadAt(0, b, &got).ok(), mode == MemFileSystem::Mode::kOnce);
    EXPECT_EQ(fs.read_count(), 3);
    EXPECT_EQ(fs.write_count(), 0);  // the helpers do not count
    fs.ClearFault();
    EXPECT_TRUE((*f)->ReadAt(0, b, &got).ok());
  }
}

TEST(MemFileSystemTest, Corrupters) {
  MemFileSystem fs;
  ASSERT_TRUE(fs.WriteFile("R.DAT", "ABCDEF").ok());
  ASSERT_TRUE(fs.FlipByte("R.DAT", 1).ok());
  // 'B' is 0x42 and its inverse 0xBD. The literal is split because the hex escape would otherwise
  // swallow the letters "CDEF" as further digits.
  EXPECT_EQ(Contents(fs, "R.DAT"),
            "A\xBD"
            "CDEF");
  ASSERT_TRUE(fs.TruncateTo("r.dat", 3).ok());
  EXPECT_EQ(Contents(fs, "R.DAT"),
            "A\xBD"
            "C");
  // The file is now 3 bytes long, so 2 is the last offset that can be flipped.
  EXPECT_TRUE(fs.FlipByte("R.DAT", 3).IsInvalidArgument());
  EXPECT_TRUE(fs.TruncateTo("NONE", 1).IsNotFound());
  // The FileSystem-wide ones do the same through Files.
  FileSystem& any = fs;
  // The second flip of the same byte turns 0xBD back into 'B', hence the "AB" below.
  ASSERT_TRUE(FlipByte(any, "R.DAT", 1).ok());
  ASSERT_TRUE(TruncateTo(any, "R.DAT", 2).ok());
  // Cutting to more than the file's size succeeds and leaves it alone; it does not grow to 50
  // bytes.
  ASSERT_TRUE(TruncateTo(any, "R.DAT", 50).ok());
  EXPECT_EQ(Contents(fs, "R.DAT"), "AB");
  EXPECT_TRUE(FlipByte(any, "R.DAT", 2).IsInvalidArgument());
  EXPECT_TRUE(FlipByte(any, "NONE", 0).IsNotFound());
}

}  // namespace
}  // namespace kite::platform
