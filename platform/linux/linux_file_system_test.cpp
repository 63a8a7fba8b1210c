/*
 * Tests LinuxFileSystem against real files in a temporary directory that is made anew for each
 * test and removed afterwards. Files are mostly created through the file system under test and
 * then looked up in other letter cases, while std::filesystem shows what really lies on disk. The
 * lock tests open one file several times, in one process and across a fork, since locks belong to
 * the open file and not to the process. There the order of steps matters: pipes make the parent
 * and the child wait for each other.
 */
#include "platform/linux/linux_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kite::platform {
namespace {

namespace stdfs = std::filesystem;

// Only a view: the text must outlive the span, as literals do.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Maps DOS paths into a board directory of its own, so tests cannot see each other's files. board_
// is the real path, used to look at the disk past the file system under test.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "kite-linuxfs-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so tmpl holds the final name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    board_ = tmpl;
    DriveMap map;
    map.board_dir = board_;
    // Three tries with no sleep let a kRetry lock run through its loop without slowing the tests.
    fs_ = std::make_unique<LinuxFileSystem>(map, LinuxFileSystem::RetryPolicy{3, 0});
  }
  void TearDown() override { stdfs::remove_all(board_); }

  // A failed open is recorded as a test failure and gives null. Many callers use the result at
  // once, so they rely on the open succeeding.
  std::unique_ptr<File> OpenRw(std::string_view path, Create create = Create::kOpenOrCreate) {
    auto f = fs_->Open(path, Access::kReadWrite, create);
    EXPECT_TRUE(f.ok()) << f.status().ToString();
    return f.ok() ? std::move(f).value() : nullptr;
  }
  std::string ReadAll(File& f) {
    uint64_t size = 0;
    EXPECT_TRUE(f.Size(&size).ok());
    std::string s(size, '\0');
    size_t got = 0;
    EXPECT_TRUE(f.ReadAt(0, {reinterpret_cast<uint8_t*>(s.data()), s.size()}, &got).ok());
    // Cut to what was really read, so a short read shows up as a difference in the comparison.
    s.resize(got);
    return s;
  }

  std::string board_;
  std::unique_ptr<LinuxFileSystem> fs_;
};

// Runs the error cases on one existing file, then checks that they left its content alone.
TEST_F(LinuxFileSystemTest, OpenModes) {
  // Joined from pieces because a literal with a NUL inside would end there when turned into a
  // string. It is static so that the string_view in the table stays valid.
  static const std::string kNulName = std::string("USERS.KT3") + '\0' + ".TXT";
  // The mixed case is the point: the table and the checks below reach this file through other
  // spellings.
  ASSERT_TRUE(OpenRw("Users.kt3", Create::kCreateNew)->WriteAt(0, Bytes("hello")).ok());
  struct Case {
    const char* name;
    std::string_view path;
    Access access;
    Create create;
    Status::Code want;
  };
  const Case kCases[] = {
      {"missing", "NONE.DAT", Access::kRead, Create::kOpenExisting, Status::Code::kNotFound},
      {"missing dir", "NODIR\\X.DAT", Access::kReadWrite, Create::kOpenOrCreate,
       Status::Code::kNotFound},
      {"exclusive, other case", "USERS.KT3", Access::kReadWrite, Create::kCreateNew,
       Status::Code::kAlreadyExists},
      {"existing, other case", "users.KT3", Access::kRead, Create::kOpenExisting,
       Status::Code::kOk},
      {"read-only truncate", "USERS.KT3", Access::kRead, Create::kTruncate,
       Status::Code::kInvalidArgument},
      {"a directory", ".", Access::kRead, Create::kOpenExisting, Status::Code::kIOError},
      {"NUL cuts the name", kNulName, Access::kRead, Create::kOpenExisting,
       Status::Code::kInvalidArgument},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto f = fs_->Open(c.path, c.access, c.create);
    EXPECT_EQ(f.ok() ? Status::Code::kOk : f.status().code(), c.want) << f.status().ToString();
  }
  auto kept = fs_->Open("USERS.KT3", Access::kRead, Create::kOpenExisting);
  ASSERT_TRUE(kept.ok());
  // Still "hello", so neither the exclusive create nor the refused truncate touched the file.
  EXPECT_EQ(ReadAll(**kept), "hello");
  EXPECT_EQ(ReadAll(*OpenRw("users.kt3", Create::kTruncate)), "");
  // Truncating as "users.kt3" has to empty the existing file, not create a second one in lower
  // case.
  EXPECT_TRUE(stdfs::exists(board_ + "/Users.kt3"));
  EXPECT_FALSE(stdfs::exists(board_ + "/users.kt3"));
  // Nothing of a new file is open to other users of the machine.
  EXPECT_EQ(stdfs::status(board_ + "/Users.kt3").permissions() & stdfs::perms::others_all,
            stdfs::perms::none);
}

TEST_F(LinuxFileSystemTest, PositionedReadWriteSizeTruncate) {
  auto f = OpenRw("DATA.BIN");
  ASSERT_TRUE(f->WriteAt(4, Bytes("abcd")).ok());
  // The gap before offset 4 reads as zeros. The length 8 is given because the literal starts with
  // a NUL.
  EXPECT_EQ(ReadAll(*f), std::string("\0\0\0\0abcd", 8));
  uint8_t buf[8];
  // A value no read here could give, so the check proves that ReadAt sets it.
  size_t got = 99;
  ASSERT_TRUE(f->ReadAt(6, buf, &got).ok());
  EXPECT_EQ(got, 2u);  // short at the end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "cd");
  // A read wholly past the end is no error, just zero bytes.
  ASSERT_TRUE(f->ReadAt(100, buf, &got).ok());
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(f->Truncate(5).ok());
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(f->Sync().ok());
}

TEST_F(LinuxFileSystemTest, WriteFailuresCarryErrno) {
  OpenRw("RO.DAT");
  auto ro = fs_->Open("RO.DAT", Access::kRead, Create::kOpenExisting);
  ASSERT_TRUE(ro.ok());
  // The open succeeds and the write fails: the descriptor is read-only, for which the kernel
  // answers EBADF.
  Status s = (*ro)->WriteAt(0, Bytes("x"));
  EXPECT_TRUE(s.IsIOError());
  EXPECT_EQ(s.err(), EBADF);
  // This Linux device answers each write with ENOSPC, a full disk without filling one. Where it
  // cannot be opened, this part is skipped.
  auto full = fs_->Open("/dev/full", Access::kReadWrite, Create::kOpenExisting);
  if (full.ok()) {
    s = (*full)->WriteAt(0, Bytes("x"));
    EXPECT_TRUE(s.IsIOError());
    EXPECT_EQ(s.err(), ENOSPC);
  }
}

TEST_F(LinuxFileSystemTest, DirectoriesListingAndNames) {
  ASSERT_TRUE(fs_->MakeDir("K:\\MSG\\NetMail").ok());
  ASSERT_TRUE(fs_->MakeDir("k:\\msg\\netmail").ok());  // exists: OK, not a second one
  EXPECT_TRUE(stdfs::is_directory(board_ + "/MSG/NetMail"));
  // One entry under MSG proves that the second MakeDir found NetMail instead of adding netmail
  // beside it.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(board_ + "/MSG"), {}), 1);
  for (const char* name : {"2.MSG", "10.msg", "1.MSG", "LASTREAD", "00010002.CLO"}) {
    OpenRw(std::string("msg\\netmail\\") + name);
  }
  ASSERT_TRUE(fs_->MakeDir("MSG\\NETMAIL\\SUB.MSG").ok());
  ASSERT_TRUE(OpenRw("MSG\\NETMAIL\\1.MSG")->WriteAt(0, Bytes("12345")).ok());

  std::vector<DirEntry> list;
  ASSERT_TRUE(fs_->List("msg\\NETMAIL", "*.MSG", &list).ok());
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.name);
  // The pattern matches in either letter case and the order is by bytes: '.' sorts before '0', so
  // 1.MSG precedes 10.msg, and both precede 2.MSG. Directories are listed too.
  EXPECT_EQ(names, (std::vector<std::string>{"1.MSG", "10.msg", "2.MSG", "SUB.MSG"}));
  EXPECT_EQ(list[0].size, 5u);
  EXPECT_TRUE(list[3].is_dir);
  // The trailing backslash must not matter; only 00010002.CLO fits the pattern.
  ASSERT_TRUE(fs_->List("MSG\\NETMAIL\\", "*.?LO", &list).ok());
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(fs_->List("MSG\\NETMAIL", "*.*", &list).ok());
  // Five files and SUB.MSG. LASTREAD counts as well: "*.*" takes names without a dot, as in DOS.
  EXPECT_EQ(list.size(), 6u);
  EXPECT_TRUE(fs_->List("NOWHERE", "*.*", &list).IsNotFound());

  DirEntry st;
  ASSERT_TRUE(fs_->Stat("msg\\netmail\\1.msg", &st).ok());
  EXPECT_EQ(st.name, "1.MSG");
  EXPECT_EQ(st.size, 5u);
  EXPECT_GT(st.mtime, 0);
  EXPECT_TRUE(fs_->Stat("msg\\netmail\\9.msg", &st).IsNotFound());
  EXPECT_TRUE(fs_->Exists("MSG\\NETMAIL\\lastread"));
  EXPECT_FALSE(fs_->Exists("MSG\\NETMAIL\\9.MSG"));

  EXPECT_TRUE(fs_->RemoveDir("MSG\\NETMAIL").IsIOError());  // not empty
  ASSERT_TRUE(fs_->RemoveDir("msg\\netmail\\sub.msg").ok());
  ASSERT_TRUE(fs_->Remove("MSG\\NETMAIL\\2.msg").ok());
  EXPECT_TRUE(fs_->Remove("MSG\\NETMAIL\\2.msg").IsNotFound());
  OpenRw("FILE.TXT");
  // FILE.TXT gives EEXIST, which MakeDir passes over; the next level then fails because its parent
  // is a file.
  EXPECT_FALSE(fs_->MakeDir("FILE.TXT\\SUB").ok());
  // Existing parts come back as spelled on disk, while NEW.MSG, which does not exist, keeps the
  // caller's spelling.
  EXPECT_EQ(fs_->RealPath("C:\\msg\\NETMAIL\\NEW.MSG"), board_ + "/MSG/NetMail/NEW.MSG");
}

// A link or a pipe among unpacked files is listed for what it is, and the
// open for outside files never follows or blocks on one.
TEST_F(LinuxFileSystemTest, LinksAndPipesAreListedAndNeverOpenedThrough) {
  // One entry of each sort: a regular file, links to a file, to nothing and to a directory, and a
  // pipe.
  ASSERT_TRUE(fs_->MakeDir("IN").ok());
  std::ofstream(board_ + "/SECRET.TXT") << "private";
  std::ofstream(board_ + "/IN/REAL.PKT") << "packet";
  stdfs::create_symlink(board_ + "/SECRET.TXT", board_ + "/IN/LINK.PKT");
  stdfs::create_symlink(board_ + "/GONE.TXT", board_ + "/IN/DANGLING.PKT");
  stdfs::create_directory_symlink(board_, board_ + "/IN/DIRLINK.PKT");
  ASSERT_EQ(mkfifo((board_ + "/IN/PIPE.PKT").c_str(), 0600), 0);

  std::vector<DirEntry> list;
  ASSERT_TRUE(fs_->List("IN", "*.PKT", &list).ok());
  std::vector<std::string> other, plain;
  // Splitting keeps the sorted order, so both lists can be compared directly.
  for (const auto& e : list) (e.other_type ? other : plain).push_back(e.name);
  EXPECT_EQ(plain, (std::vector<std::string>{"REAL.PKT"}));
  EXPECT_EQ(other,
            (std::vector<std::string>{"DANGLING.PKT", "DIRLINK.PKT", "LINK.PKT", "PIPE.PKT"}));
  // Index 1 is DIRLINK.PKT, after DANGLING.PKT. A link to a directory has is_dir and other_type
  // set together.
  EXPECT_TRUE(list[1].is_dir);  // what the link points to

  auto real = fs_->OpenNoFollow("IN\\REAL.PKT");
  ASSERT_TRUE(real.ok()) << real.status().ToString();
  EXPECT_EQ(ReadAll(**real), "packet");
  // The links are refused by the open itself, the pipe by the check for a regular file. The pipe
  // has no writer, so a blocking open would hang the test here.
  for (const char* name : {"IN\\LINK.PKT", "IN\\DANGLING.PKT", "IN\\DIRLINK.PKT", "IN\\PIPE.PKT"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs_->OpenNoFollow(name).status().IsInvalidArgument())
        << fs_->OpenNoFollow(name).status().ToString();
  }
  EXPECT_TRUE(fs_->OpenNoFollow("IN\\NONE.PKT").status().IsNotFound());
  // Removing a link removes the link, not its file.
  ASSERT_TRUE(fs_->Remove("IN\\LINK.PKT").ok());
  // The target must survive, as unlink acts on the link's own name.
  EXPECT_TRUE(stdfs::exists(board_ + "/SECRET.TXT"));
}

// The directories are matched letter-case-blind as always; the last name only as
// written.
TEST_F(LinuxFileSystemTest, NamesAsWrittenAreNotMatchedInOtherCase) {
  // Stored as Sub and later addressed as SUB and sub, to show that the directory part is still
  // matched in any case.
  ASSERT_TRUE(fs_->MakeDir("Sub").ok());
  ASSERT_NE(OpenRw("SUB\\A.TXT", Create::kCreateNew), nullptr);
  EXPECT_TRUE(fs_->Exists("sub\\a.txt"));
  EXPECT_FALSE(fs_->ExistsAsWritten("sub\\a.txt"));
  EXPECT_TRUE(fs_->ExistsAsWritten("sub\\A.TXT"));
  EXPECT_TRUE(fs_->CreateNewAsWritten("sub\\A.TXT").status().IsAlreadyExists());
  // A kCreateNew open would find A.TXT and fail; here a second file that differs only in case is
  // wanted.
  auto made = fs_->CreateNewAsWritten("SUB\\a.txt");
  ASSERT_TRUE(made.ok()) << made.status().ToString();
  ASSERT_TRUE(
      (*made)->WriteAt(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("x"), 1)).ok());
  EXPECT_TRUE(stdfs::exists(board_ + "/Sub/a.txt"));
  EXPECT_TRUE(stdfs::exists(board_ + "/Sub/A.TXT"));
  // A missing directory makes the answer false or an error; it is not created on the way.
  EXPECT_FALSE(fs_->ExistsAsWritten("NOWHERE\\a.txt"));
  EXPECT_FALSE(fs_->CreateNewAsWritten("NOWHERE\\a.txt").ok());
}

TEST_F(LinuxFileSystemTest, RenameReplacesTarget) {
  ASSERT_TRUE(OpenRw("A.TMP")->WriteAt(0, Bytes("new")).ok());
  ASSERT_TRUE(OpenRw("Area.Idx")->WriteAt(0, Bytes("old")).ok());
  // Both names are given in another case than on disk, and the target exists, so this covers the
  // lookup of both and the replacement.
  ASSERT_TRUE(fs_->Rename("a.tmp", "AREA.IDX").ok());
  EXPECT_FALSE(fs_->Exists("A.TMP"));
  EXPECT_EQ(ReadAll(*OpenRw("area.idx")), "new");
  EXPECT_TRUE(fs_->Rename("A.TMP", "B.TMP").IsNotFound());
}

TEST_F(LinuxFileSystemTest, LocksConflictBetweenFilesOfOneProcess) {
  auto a = OpenRw("NODES.KT3");
  auto b = OpenRw("nodes.kt3");
  ASSERT_TRUE(a->Lock(0, 417, LockMode::kExclusive, Wait::kNoWait).ok());
  // a holds bytes 0 to 416 and b asks for 400 to 499; the overlap of 400 to 416 is enough for a
  // refusal.
  EXPECT_TRUE(b->Lock(400, 100, LockMode::kShared, Wait::kNoWait).IsBusy());
  EXPECT_TRUE(b->Lock(400, 100, LockMode::kShared, Wait::kRetry).IsBusy());
  // Byte 417 is the first one behind a's range, so neighbouring records do not conflict.
  EXPECT_TRUE(b->Lock(417, 417, LockMode::kExclusive, Wait::kNoWait).ok());  // next record
  ASSERT_TRUE(a->Unlock(0, 417).ok());
  EXPECT_TRUE(b->Lock(0, 417, LockMode::kShared, Wait::kNoWait).ok());
  EXPECT_TRUE(a->Lock(0, 417, LockMode::kShared, Wait::kNoWait).ok());  // shared + shared
  // b still shares the range, so a cannot turn its shared lock into an exclusive one.
  EXPECT_TRUE(a->Lock(0, 417, LockMode::kExclusive, Wait::kNoWait).IsBusy());
  b.reset();  // its locks go with it
  // Must come after b.reset(): b's locks on 0 to 833 would make this blocking call wait forever.
  EXPECT_TRUE(a->Lock(0, 834, LockMode::kExclusive, Wait::kBlock).ok());
  EXPECT_TRUE(a->Lock(1u << 30, 1, LockMode::kExclusive, Wait::kNoWait).ok());  // past the end
  // Offset plus length would wrap around, so the range is refused before it reaches the kernel.
  EXPECT_TRUE(a->Lock(~uint64_t{0}, 2, LockMode::kExclusive, Wait::kNoWait).IsInvalidArgument());
}

// Results a child reports to the parent through a pipe, one byte each.
enum : char { kChildBusy = 'B', kChildOk = 'O', kChildError = 'E' };

char StatusByte(const Status& s) {
  return s.ok() ? kChildOk : s.IsBusy() ? kChildBusy : kChildError;
}

void WriteByte(int fd, char c) { ASSERT_EQ(write(fd, &c, 1), 1); }
char ReadByte(int fd) {
  char c = 0;
  // A closed pipe gives '?', which is none of the child's codes, so a child that died early fails
  // the comparison.
  return read(fd, &c, 1) == 1 ? c : '?';
}
int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // -1 stands for a child ended by a signal, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The parent holds the middle record of three, the child is refused there and takes the two beside
// it; then the parent is refused in turn until the child exits.
TEST_F(LinuxFileSystemTest, LocksAcrossProcesses) {
  auto held = OpenRw("USERS.KT3");
  ASSERT_TRUE(held->Lock(793, 793, LockMode::kExclusive, Wait::kNoWait).ok());
  // Closing another descriptor of the same file must not drop the lock (it would
  // with classic POSIX locks).
  OpenRw("USERS.KT3").reset();

  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Each side closes the ends it does not use. Otherwise a reader would hold a writing end
    // itself and never see the pipe close.
    close(to_parent[0]);
    close(to_child[1]);
    DriveMap map;
    map.board_dir = board_;
    LinuxFileSystem child_fs(map, {2, 0});
    // The child needs an open of its own: the inherited descriptor shares the parent's open file,
    // and a lock through it would not conflict.
    auto f = child_fs.Open("users.kt3", Access::kReadWrite, Create::kOpenExisting);
    // _exit skips the test framework and TearDown, which would remove the directory while the
    // parent still uses it.
    if (!f.ok()) _exit(2);
    // The parent holds 793 to 1585. 800 to 809 lies inside it, while 0 to 792 and 1586 to 2378
    // touch its edges without overlapping. The braces evaluate from left to right, so the bytes
    // arrive in this order.
    char r[3] = {StatusByte((*f)->Lock(800, 10, LockMode::kShared, Wait::kRetry)),
                 StatusByte((*f)->Lock(0, 793, LockMode::kExclusive, Wait::kNoWait)),
                 StatusByte((*f)->Lock(1586, 793, LockMode::kExclusive, Wait::kNoWait))};
    if (write(to_parent[1], r, 3) != 3) _exit(3);
    ReadByte(to_child[0]);  // hold the locks until the parent has tried
    _exit(0);               // dies holding them
  }
  close(to_parent[1]);
  close(to_child[0]);
  // This read also waits for the child: the bytes are sent only after all its lock calls, so the
  // refusals below cannot come too early.
  EXPECT_EQ(ReadByte(to_parent[0]), kChildBusy);  // the parent's range is refused
  EXPECT_EQ(ReadByte(to_parent[0]), kChildOk);
  EXPECT_EQ(ReadByte(to_parent[0]), kChildOk);
  // Another open file, since held has the middle record and this one tests the child's two.
  auto other = OpenRw("USERS.KT3");
  EXPECT_TRUE(other->Lock(0, 10, LockMode::kShared, Wait::kNoWait).IsBusy());
  EXPECT_TRUE(other->Lock(2000, 1, LockMode::kShared, Wait::kNoWait).IsBusy());
  // Lets the child out of its read, and so ends its locks.
  WriteByte(to_child[1], 'x');
  // Must be waited for before locking again; until the child has exited, its locks may still
  // stand.
  EXPECT_EQ(WaitChild(pid), 0);
  // The child is gone, and so are its locks.
  EXPECT_TRUE(other->Lock(0, 10, LockMode::kExclusive, Wait::kNoWait).ok());
  EXPECT_TRUE(other->Lock(1586, 793, LockMode::kExclusive, Wait::kNoWait).ok());
  close(to_parent[0]);
  close(to_child[1]);
}

}  // namespace
}  // namespace kite::platform

namespace kite::platform {
namespace {

// Files start with group access as far as the umask allows, so the exact comparison shows that the
// mode was replaced. The lower-case name checks the lookup as well.
TEST_F(LinuxFileSystemTest, OwnerOnlyLeavesNoAccessToGroupOrOthers) {
  ASSERT_NE(OpenRw("KITETIM1.DAT"), nullptr);
  ASSERT_TRUE(fs_->SetOwnerOnly("kitetim1.dat").ok());
  EXPECT_EQ(stdfs::status(board_ + "/KITETIM1.DAT").permissions(),
            stdfs::perms::owner_read | stdfs::perms::owner_write);
  EXPECT_TRUE(fs_->SetOwnerOnly("MISSING.DAT").IsNotFound());
}

}  // namespace
}  // namespace kite::platform
