/*
 * Runs the file helpers against an in-memory file system and a scripted process runner. The copy
 * tests first try sizes around the block boundary, then inject faults and check that the error is
 * reported, the old target is intact and the work file is gone. Each round builds a new file
 * system, so no fault or file carries over.
 */
#include "msgbase/util/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fake/mem_file_system.h"
#include "platform/fake/recording_runner.h"

namespace kite::msgbase {
namespace {

using platform::MemFileSystem;

TEST(FilesTest, FileExistsAndErase) {
  MemFileSystem fs;
  ASSERT_TRUE(fs.WriteFile("KITE3\\USERS.KT3", "x").ok());
  // The name differs from the written one only in letter case, and the fake file system still
  // finds it.
  EXPECT_TRUE(FileExists(fs, "kite3\\users.kt3"));
  EXPECT_FALSE(FileExists(fs, "KITE3"));  // a directory is not a file
  EXPECT_FALSE(FileExists(fs, "KITE3\\NONE"));
  ASSERT_TRUE(EraseFile(fs, "KITE3\\USERS.KT3").ok());
  EXPECT_FALSE(FileExists(fs, "KITE3\\USERS.KT3"));
  EXPECT_TRUE(EraseFile(fs, "KITE3\\USERS.KT3").IsNotFound());
}

TEST(FilesTest, CopyFileWholeBlocksAndTail) {
  // These sizes reach each way out of the copy loop: nothing to read, a short block, and an exact
  // block followed by an empty read. The last is 6137 bytes, two full blocks and a tail of 2041.
  for (size_t size :
       {size_t{0}, size_t{1}, kCopyBlockSize, kCopyBlockSize + 1, 3 * kCopyBlockSize - 7}) {
    SCOPED_TRACE(size);
    MemFileSystem fs;
    std::string data(size, '\0');
    // Because 7 is odd, the pattern repeats only every 256 bytes, so data shifted by fewer bytes
    // than that would not compare equal.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
    ASSERT_TRUE(fs.WriteFile("SRC.DAT", data).ok());
    // The old target is longer than any source here, so a leftover tail would show up in the
    // comparison.
    ASSERT_TRUE(fs.WriteFile("DST.DAT", std::string(10000, 'o')).ok());
    ASSERT_TRUE(CopyFile(fs, "SRC.DAT", "dst.dat").ok());
    EXPECT_EQ(*fs.ReadFile("DST.DAT"), data);
    std::vector<platform::DirEntry> left;
    ASSERT_TRUE(fs.List("", "*.$CP", &left).ok());
    EXPECT_TRUE(left.empty());
  }
}

TEST(FilesTest, CopyFileFailureIsReportedAndTheOldTargetKept) {
  // Three full blocks need three writes, which gives a fault several places to strike.
  const std::string data(3 * kCopyBlockSize, 'n');
  for (auto fault : {MemFileSystem::Fault::kIo, MemFileSystem::Fault::kDiskFull,
                     MemFileSystem::Fault::kShortWrite}) {
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      MemFileSystem fs;
      ASSERT_TRUE(fs.WriteFile("SRC.DAT", data).ok());
      ASSERT_TRUE(fs.WriteFile("DST.DAT", "old").ok());
      // Armed only after both files are set up, so the fault hits the copy and not the
      // preparation.
      fs.FailAfter(n, fault);
      Status s = CopyFile(fs, "SRC.DAT", "DST.DAT");
      EXPECT_TRUE(s.IsIOError());
      EXPECT_EQ(*fs.ReadFile("DST.DAT"), "old");
      EXPECT_FALSE(fs.Exists("DST.DAT.$CP"));
    }
  }
  // A read error in the middle is a failure, not the end of the source.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    MemFileSystem fs;
    ASSERT_TRUE(fs.WriteFile("SRC.DAT", data).ok());
    ASSERT_TRUE(fs.WriteFile("DST.DAT", "old").ok());
    fs.FailReadAfter(n);
    EXPECT_EQ(CopyFile(fs, "SRC.DAT", "DST.DAT").err(), EIO);
    EXPECT_EQ(*fs.ReadFile("DST.DAT"), "old");
    EXPECT_FALSE(fs.Exists("DST.DAT.$CP"));
  }
  MemFileSystem fs;
  EXPECT_TRUE(CopyFile(fs, "NONE", "DST.DAT").IsNotFound());
  // The source is opened first, so a missing one ends the copy before anything is created.
  EXPECT_FALSE(fs.Exists("DST.DAT"));
}

TEST(FilesTest, RunCommandShowsTheLineAndReturnsTheStatus) {
  platform::RecordingRunner runner;
  // The scripted results are used up in call order: the first command exits with 4, the second
  // cannot be started.
  runner.ScriptExit(4);
  runner.ScriptFailure(Status::NotFound("command interpreter"));
  std::vector<std::string> shown;
  auto show = [&](std::string_view line) { shown.emplace_back(line); };
  Result<int> r = RunCommand(runner, "PKXARC -r IN\\0001.MO0", show);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 4);
  EXPECT_TRUE(RunCommand(runner, "X", show).status().IsNotFound());
  // "X" is listed although it never started, because the line is shown before the command is run.
  EXPECT_EQ(shown, (std::vector<std::string>{"PKXARC -r IN\\0001.MO0", "X"}));
  ASSERT_EQ(runner.calls().size(), 2u);
  EXPECT_TRUE(runner.calls()[0].shell);
  EXPECT_EQ(runner.calls()[0].command_line, "PKXARC -r IN\\0001.MO0");
  // A nullptr callback becomes an empty function, which RunCommand skips.
  EXPECT_TRUE(RunCommand(runner, "Y", nullptr).ok());
}

}  // namespace
}  // namespace kite::msgbase
