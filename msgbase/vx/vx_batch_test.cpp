// Batch mode of VxBase: the same bytes as one message at a time, reads that see
// what the buffers hold, and writers of other processes that get their turn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "msgbase/vx/vx_base.h"
#include "platform/fake/mem_file_system.h"
#include "platform/linux/linux_file_system.h"

namespace kite::msgbase {
namespace {

using platform::MemFileSystem;

constexpr std::string_view kTag = "COMP.LANG";
constexpr std::string_view kIdx = "MSG\\COMP$LANG.IDX";
constexpr std::string_view kBdy = "MSG\\COMP$LANG.BDY";

MessageHeader Header(int n) {
  MessageHeader h;
  h.from = "Writer " + std::to_string(n % 7);
  h.to = "All";
  h.subject = "Number " + std::to_string(n);
  h.date = "22 Dec 26  01:00:00";
  return h;
}

struct Area {
  MemFileSystem fs;
  VxBase vx{fs};
  Area() {
    EXPECT_TRUE(fs.MakeDir("MSG").ok());
    vx.SetMessageBasePath("MSG\\");
  }
  std::string File(std::string_view path) {
    auto r = fs.ReadFile(path);
    return r.ok() ? *r : "<missing>";
  }
};

// Texts that start inside a used block, fill blocks exactly, are empty, and run
// past the buffer size several times over.
TEST(VxBatchTest, StoresTheSameBytesAsOneMessageAtATime) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // stored one at a time first
    std::vector<std::string> texts;   // then in one batch
  };
  std::vector<std::string> many;
  for (int i = 0; i < 400; ++i) many.push_back(std::string(200 + i * 7 % 900, 'a' + i % 26) + "\r");
  const Case cases[] = {
      {"empty area", {}, {"one\r", "two\r"}},
      {"after a half-used block", {"first text\r"}, {"second\r", "third\r"}},
      {"a text of exactly one block", {"x\r"}, {std::string(1023, 'b') + "\r", "after\r"}},
      {"an empty text among them", {"x\r"}, {"a\r", "", "b\r"}},
      {"past the buffer size", {"x\r"}, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Area single, batch;
    int n = 0;
    for (Area* a : {&single, &batch}) {
      n = 0;
      for (const std::string& t : c.before)
        ASSERT_TRUE(a->vx.WriteNewMessage(kTag, Header(++n), &t).ok());
    }
    const int first = n + 1;
    for (const std::string& t : c.texts) {
      ASSERT_TRUE(single.vx.WriteNewMessage(kTag, Header(++n), &t).ok());
    }
    ASSERT_TRUE(batch.vx.OpenVxArea(kTag).ok());
    ASSERT_TRUE(batch.vx.BeginBatch().ok());
    n = first - 1;
    for (const std::string& t : c.texts) {
      auto got = batch.vx.WriteNewMessage(kTag, Header(++n), &t);
      ASSERT_TRUE(got.ok()) << got.status().ToString();
      EXPECT_EQ(*got, n);
    }
    ASSERT_TRUE(batch.vx.EndBatch().ok());
    EXPECT_EQ(batch.File(kIdx), single.File(kIdx));
    EXPECT_EQ(batch.File(kBdy), single.File(kBdy));
  }
}

TEST(VxBatchTest, ReadsAndRefusalsDuringABatch) {
  Area a;
  ASSERT_TRUE(a.vx.OpenVxArea(kTag).ok());
  ASSERT_TRUE(a.vx.BeginBatch().ok());
  for (int i = 1; i <= 3; ++i) {
    const std::string text = "text " + std::to_string(i) + "\r";
    ASSERT_TRUE(a.vx.WriteNewMessage(kTag, Header(i), &text).ok());
  }
  // Nothing written yet, but this base reads what its buffers hold.
  EXPECT_EQ(a.File(kIdx), "");
  auto top = a.vx.HighestInCurrentArea();
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(*top, 3);
  // So do the reads of record bytes, a run of them (short past the end) or one.
  std::vector<uint8_t> run(8 * kVxIndexRecordSize);
  size_t got = 0;
  ASSERT_TRUE(a.vx.ReadVxIndexRun(2, run, &got).ok());
  ASSERT_EQ(got, 2 * kVxIndexRecordSize);
  const VxIndexHeaderView second =
      ViewVxIndexHeader(std::span<const uint8_t, kVxIndexRecordSize>(run.data(), kVxIndexRecordSize));
  EXPECT_EQ(second.subject, "Number 2");
  std::string body;
  ASSERT_TRUE(a.vx.ReadVxBody(second.body_offset, second.body_length, &body).ok());
  EXPECT_EQ(body, "text 2\r");
  std::array<uint8_t, kVxIndexRecordSize> one{};
  bool present = false;
  ASSERT_TRUE(a.vx.ReadVxIndexBytes(3, one, &present).ok());
  ASSERT_TRUE(present);
  EXPECT_EQ(ViewVxIndexHeader(one).subject, "Number 3");
  ASSERT_TRUE(a.vx.ReadVxIndexBytes(4, one, &present).ok());
  EXPECT_FALSE(present);
  MessageHeader h;
  ASSERT_TRUE(a.vx.ReadMessage(kTag, 2, &h).ok());
  EXPECT_EQ(h.subject, "Number 2");
  ASSERT_EQ(h.line_count, 1);
  EXPECT_EQ(h.lines[0], "text 2");
  // What AppendLocked refuses, the batch refuses too, and stores nothing for it.
  const std::string nul_end("bad\0", 4);
  EXPECT_TRUE(a.vx.WriteNewMessage(kTag, Header(9), &nul_end).status().IsInvalidArgument());
  const std::string huge(70000, 'x');
  EXPECT_TRUE(a.vx.WriteNewMessage(kTag, Header(9), &huge).status().IsInvalidArgument());
  // A rewrite by number in the middle of a batch keeps the sizes right.
  ASSERT_TRUE(a.vx.WriteMessage(kTag, 2, Header(22)).ok());
  const std::string last = "last\r";
  auto n = a.vx.WriteNewMessage(kTag, Header(4), &last);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 4);
  // Another writer is kept out until the batch ends.
  VxBase other(a.fs);
  other.SetMessageBasePath("MSG\\");
  EXPECT_FALSE(other.WriteNewMessage(kTag, Header(5)).ok());  // the fake refuses to wait
  ASSERT_TRUE(a.vx.EndBatch().ok());
  EXPECT_FALSE(a.vx.in_batch());
  auto o = other.WriteNewMessage(kTag, Header(5));
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(*o, 5);
  for (int i : {1, 3, 4}) {
    ASSERT_TRUE(a.vx.ReadMessage(kTag, i, &h).ok());
    EXPECT_EQ(h.subject, "Number " + std::to_string(i));
  }
  ASSERT_TRUE(a.vx.ReadMessage(kTag, 2, &h).ok());
  EXPECT_EQ(h.subject, "Number 22");
}

// With the real locks: a writer of another process (here another open file and
// thread) that waits while a batch holds the area is let in at the batch's next
// turn check, long before the batch ends, and the batch goes on after its
// message without overwriting it.
TEST(VxBatchTest, AWaitingWriterGetsItsTurnDuringALongBatch) {
  namespace stdfs = std::filesystem;
  std::string tmpl = (stdfs::temp_directory_path() / "kite-vxbatch-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const stdfs::path dir = tmpl;
  platform::DriveMap drives;
  drives.board_dir = dir.string();
  platform::LinuxFileSystem lfs(drives);
  ASSERT_TRUE(lfs.MakeDir("MSG").ok());
  VxBase batch(lfs), board(lfs);
  for (VxBase* b : {&batch, &board}) b->SetMessageBasePath("MSG\\");
  ASSERT_TRUE(batch.OpenVxArea(kTag).ok());
  ASSERT_TRUE(board.OpenVxArea(kTag).ok());
  ASSERT_TRUE(batch.BeginBatch().ok());
  const std::string first = "batch 1\r";
  ASSERT_TRUE(batch.WriteNewMessage(kTag, Header(1), &first).ok());

  std::atomic<int32_t> board_number{0};
  std::thread poster([&] {
    const std::string text = "from the board\r";
    MessageHeader h = Header(0);
    h.from = "Board";
    auto n = board.WriteNewMessage(kTag, h, &text);
    board_number = n.ok() ? *n : -1;
  });
  int32_t last = 1;
  while (board_number == 0 && last < kMaxMessageNumber - 1) {
    const std::string text = "batch " + std::to_string(last + 1) + "\r";
    auto n = batch.WriteNewMessage(kTag, Header(last + 1), &text);
    ASSERT_TRUE(n.ok()) << n.status().ToString();
    last = *n;
  }
  const int32_t in_between = board_number;
  // A few more after the board's message.
  for (int i = 0; i < 3; ++i) {
    const std::string text = "after\r";
    auto n = batch.WriteNewMessage(kTag, Header(0), &text);
    ASSERT_TRUE(n.ok());
    last = *n;
  }
  ASSERT_TRUE(batch.EndBatch().ok());
  poster.join();
  ASSERT_GT(in_between, 1) << "the board's writer got in only after the batch";
  EXPECT_GT(last, in_between);
  EXPECT_LT(in_between, kMaxMessageNumber - 1);
  // Every number holds its own intact message.
  VxBase reader(lfs);
  reader.SetMessageBasePath("MSG\\");
  for (int32_t n = 1; n <= last; ++n) {
    MessageHeader h;
    ASSERT_TRUE(reader.ReadMessage(kTag, n, &h).ok());
    ASSERT_EQ(h.line_count, 1) << n;
    if (n == in_between) {
      EXPECT_EQ(h.from, "Board");
      EXPECT_EQ(h.lines[0], "from the board");
    } else {
      EXPECT_NE(h.from, "Board") << n;
      EXPECT_TRUE(h.lines[0].starts_with("batch ") || h.lines[0] == "after") << n;
    }
  }
  std::error_code ec;
  stdfs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kite::msgbase
