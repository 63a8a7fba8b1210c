/*
 * Tests the VX area store against an in-memory file system. A fresh file system and VxBase are set
 * up for each fixture test, which stores messages through the public operations, reads them back
 * and often compares the raw bytes of the index and body files as well. Where a test needs another
 * process, a second VxBase or a plain file handle on the same file system plays it and holds locks
 * or changes records. Damage is made by truncating files, writing bad records or arming a read or
 * write fault, and the tests then check what survives.
 */
#include "msgbase/vx/vx_base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "msgbase/text/body_text.h"
#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

using platform::MemFileSystem;
using ::testing::ElementsAreArray;

// The dot becomes "$" in the stem, so the two paths below are the files this tag opens. Tests that
// look at raw bytes depend on the three constants agreeing.
constexpr std::string_view kTag = "COMP.LANG";
constexpr std::string_view kIdx = "MSG\\COMP$LANG.IDX";
constexpr std::string_view kBdy = "MSG\\COMP$LANG.BDY";

// The lines are copied into the header's fixed array without a bounds check, so a caller must not
// pass more than the array holds. Longer texts go in through PutRaw instead.
MessageHeader Msg(std::string from, std::vector<std::string> lines) {
  MessageHeader h;
  h.from = std::move(from);
  h.to = "All";
  h.subject = "Test";
  h.date = "22 Dec 26  01:00:00";
  for (size_t i = 0; i < lines.size(); ++i) h.lines[i] = lines[i];
  h.line_count = static_cast<int16_t>(lines.size());
  return h;
}

// Copies only the first line_count entries, because a read may leave older text in the slots after
// them.
std::vector<std::string> Lines(const MessageHeader& h) {
  return {h.lines.begin(), h.lines.begin() + h.line_count};
}

class VxBaseTest : public ::testing::Test {
 protected:
  // The directory is made first because the area files are created inside it. The path is a plain
  // prefix of the file names and so carries its own trailing backslash.
  void SetUp() override {
    ASSERT_TRUE(fs_.MakeDir("MSG").ok());
    vx_.SetMessageBasePath("MSG\\");
  }
  // Uses EXPECT because ASSERT needs a function that returns void. A failed read is recorded as a
  // test failure and the caller goes on with an empty string.
  std::string File(std::string_view path) {
    auto r = fs_.ReadFile(path);
    EXPECT_TRUE(r.ok()) << r.status().ToString();
    return r.ok() ? *r : "";
  }
  // Opens the area as a side effect, creating its files when they are missing. The failure value
  // is -1 because 0 is a valid answer, that of an empty area.
  int32_t Highest() {
    auto h = vx_.HighestVxMessage(kTag);
    EXPECT_TRUE(h.ok()) << h.status().ToString();
    return h.ok() ? *h : -1;
  }
  // Stores a raw text (as the tosser does) with the given record fields.
  void PutRaw(int32_t n, std::string_view text, VxIndexRecord r = {}) {
    // The append and the index write below act on the current area, so it is opened here. An
    // ASSERT that fails in this helper leaves only the helper; the calling test runs on.
    ASSERT_TRUE(vx_.OpenVxArea(kTag).ok());
    if (r.from.empty()) r.from = "Raw";
    auto off = vx_.AppendVxBody(text);
    ASSERT_TRUE(off.ok()) << off.status().ToString();
    // The text has to be appended first, since the record stores the offset it landed at. The cast
    // of the length loses nothing: a text over 65535 bytes was refused by the append and has
    // already ended the helper.
    r.body_offset = *off;
    r.body_length = static_cast<uint16_t>(text.size());
    ASSERT_TRUE(vx_.WriteVxIndex(n, r).ok());
  }

  // Must stay declared before vx_, which keeps a reference to it. Members are destroyed in reverse
  // order, so vx_ can still close its files while the file system exists.
  MemFileSystem fs_;
  VxBase vx_{fs_};
};

TEST(VxFileNameTest, ReplacesSeparatorsOnly) {
  EXPECT_EQ(VxFileName("COMP.LANG"), "COMP$LANG");
  EXPECT_EQ(VxFileName("A:B\\C/D"), "A$B$C$D");
  // Neither case nor length is touched. Different tags can share a stem, though: "COMP.LANG" and
  // "COMP/LANG" both give "COMP$LANG".
  EXPECT_EQ(VxFileName("MixedCase_LongerThanEight"), "MixedCase_LongerThanEight");
}

TEST_F(VxBaseTest, OpeningANewAreaCreatesEmptyIndexAndOneZeroBlock) {
  EXPECT_EQ(Highest(), 0);
  EXPECT_EQ(File(kIdx), "");
  EXPECT_EQ(File(kBdy), std::string(1024, '\0'));
  MessageHeader h;
  ASSERT_TRUE(vx_.ReadMessage(kTag, 1, &h).ok());
  EXPECT_EQ(h.from, "DELETED");
  EXPECT_EQ(h.to, "DELETED");
}

TEST_F(VxBaseTest, WritingPastTheEndFillsZeroRecords) {
  ASSERT_TRUE(vx_.WriteMessage(kTag, 5, Msg("Al", {"Hi"})).ok());
  EXPECT_EQ(Highest(), 5);
  std::string idx = File(kIdx);
  // Message 5 sits at record 5, and record 0 takes space too, so the file has 6 records of 195
  // bytes, 1170 in all. The first 975 bytes are the skipped records 0 to 4.
  ASSERT_EQ(idx.size(), 6 * kVxIndexRecordSize);
  EXPECT_EQ(idx.substr(0, 5 * kVxIndexRecordSize), std::string(5 * kVxIndexRecordSize, '\0'));
  for (int32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    MessageHeader h;
    // Set to a wrong value beforehand, so that the 0 expected below proves the read reset it.
    h.line_count = 3;
    ASSERT_TRUE(vx_.ReadMessage(kTag, n, &h).ok());
    EXPECT_EQ(h.from, "DELETED");
    // A skipped number has a zero record in the file, so only From is replaced and To stays empty.
    // Number 6 below has no record at all and gets "DELETED" in both fields.
    EXPECT_EQ(h.to, "");
    EXPECT_EQ(h.line_count, 0);
  }
  MessageHeader past;
  past.lines[0] = "kept";
  ASSERT_TRUE(vx_.ReadMessage(kTag, 6, &past).ok());
  EXPECT_EQ(past.from, "DELETED");
  EXPECT_EQ(past.to, "DELETED");
  EXPECT_EQ(past.line_count, 0);
  EXPECT_EQ(past.lines[0], "kept");  // lines are left alone for a deleted message
}

TEST_F(VxBaseTest, RoundTripOfHeaderFields) {
  // Each string is longer than its field: 36 and 40 characters against 35, 80 against 72, 20
  // against 19. The numbers include both ends of the signed 16-bit range, to catch a lost sign or
  // a swapped field.
  MessageHeader in = Msg(std::string(36, 'F'), {"x"});
  in.to = std::string(40, 'T');
  in.subject = std::string(80, 'S');
  in.date = std::string(20, 'D');
  in.dest_node = -5;
  in.orig_node = 32767;
  in.cost = 1;
  in.orig_net = 250;
  in.dest_net = -32768;
  in.attribute = 0xFFFF;
  in.reply_to = 3;
  in.next_reply = 9;
  ASSERT_TRUE(vx_.WriteMessage(kTag, 1, in).ok());
  MessageHeader out;
  ASSERT_TRUE(vx_.ReadMessageHeader(kTag, 1, &out).ok());
  EXPECT_EQ(out.from, std::string(35, 'F'));
  EXPECT_EQ(out.to, std::string(35, 'T'));
  EXPECT_EQ(out.subject, std::string(72, 'S'));
  EXPECT_EQ(out.date, std::string(19, 'D'));
  EXPECT_EQ(out.dest_node, -5);
  EXPECT_EQ(out.orig_node, 32767);
  EXPECT_EQ(out.cost, 1);
  EXPECT_EQ(out.orig_net, 250);
  EXPECT_EQ(out.dest_net, -32768);
  EXPECT_EQ(out.attribute, 0xFFFF);
  EXPECT_EQ(out.reply_to, 3);
  EXPECT_EQ(out.next_reply, 9);
  EXPECT_EQ(out.line_count, 0);
}

TEST_F(VxBaseTest, TextRoundTrips) {
  std::vector<std::string> many;
  for (int i = 0; i < 150; ++i) many.push_back("line " + std::to_string(i));
  std::string many_raw = JoinBodyLines(many);
  // Texts are split at CR. "A\r\n\rB\r" gives "A", a lone LF and "B", and the lone LF is dropped;
  // in "A\r\nB\r\n" the first LF stays at the head of "\nB" and the last one stands alone and
  // goes. The 120-character line is cut, not wrapped: its last 35 characters do not show up as a
  // second line.
  struct Case {
    const char* name;
    std::string raw;  // stored as is
    std::vector<std::string> lines;
  } const kCases[] = {
      {"LF-only line dropped", "A\r\n\rB\r", {"A", "B"}},
      {"CR LF pairs", "A\r\nB\r\n", {"A", "\nB"}},
      {"final empty line lost", "A\r\r", {"A"}},
      {"120-character line cut to 85", std::string(120, 'x') + "\r", {std::string(85, 'x')}},
      {"150 lines keep 100", many_raw, std::vector<std::string>(many.begin(), many.begin() + 100)},
  };
  int32_t n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PutRaw(++n, c.raw);
    MessageHeader h;
    ASSERT_TRUE(vx_.ReadMessage(kTag, n, &h).ok());
    EXPECT_THAT(Lines(h), ElementsAreArray(c.lines));
  }
}

TEST_F(VxBaseTest, WriteMessageJoinsAtMost100Lines) {
  // Every line is stored with exactly one CR, whether it came with none, one or two. The empty
  // third line becomes a lone CR and survives the reading back, since it is not the last line.
  MessageHeader in = Msg("Al", {"soft", "hard\r", "", "end\r\r"});
  ASSERT_TRUE(vx_.WriteMessage(kTag, 1, in).ok());
  VxIndexRecord r;
  ASSERT_TRUE(vx_.ReadVxIndex(1, &r).ok());
  std::string body;
  ASSERT_TRUE(vx_.ReadVxBody(r.body_offset, r.body_length, &body).ok());
  EXPECT_EQ(body, "soft\rhard\r\rend\r");
  MessageHeader out;
  ASSERT_TRUE(vx_.ReadMessage(kTag, 1, &out).ok());
  EXPECT_THAT(Lines(out), ElementsAreArray({"soft", "hard", "", "end"}));

  in.line_count = 300;  // damaged count: capped
  // All slots are filled because an empty line at the end is lost on reading, which would bring
  // the count below 100.
  for (auto& line : in.lines) line = "y";
  ASSERT_TRUE(vx_.WriteMessage(kTag, 2, in).ok());
  ASSERT_TRUE(vx_.ReadMessage(kTag, 2, &out).ok());
  EXPECT_EQ(out.line_count, 100);
}

TEST_F(VxBaseTest, BodiesPackIntoBlocks) {
  ASSERT_TRUE(vx_.OpenVxArea(kTag).ok());
  auto first = vx_.AppendVxBody("abc\r");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, 0);
  auto second = vx_.AppendVxBody("de\r");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, 4);
  // Exactly the rest of the block: it fills it, the next text starts a new block.
  auto fill = vx_.AppendVxBody(std::string(1024 - 7, 'f'));
  ASSERT_TRUE(fill.ok());
  EXPECT_EQ(*fill, 7);
  EXPECT_EQ(File(kBdy).size(), 1024u);
  auto next = vx_.AppendVxBody("g\r");
  ASSERT_TRUE(next.ok());
  // 4 + 3 + 1017 bytes fill the first block exactly, so this text starts at 1024 and the file
  // grows to two blocks. The 2500 bytes that follow run from 1026 up to 3526, which needs four
  // blocks, 4096 bytes.
  EXPECT_EQ(*next, 1024);
  EXPECT_EQ(File(kBdy).size(), 2048u);
  // Across two block boundaries.
  std::string big(2500, 'b');
  big.back() = '\r';
  auto across = vx_.AppendVxBody(big);
  ASSERT_TRUE(across.ok());
  EXPECT_EQ(*across, 1026);
  EXPECT_EQ(File(kBdy).size(), 4096u);
  std::string back;
  ASSERT_TRUE(vx_.ReadVxBody(*across, big.size(), &back).ok());
  EXPECT_EQ(back, big);
  // An empty text takes no space.
  auto empty = vx_.AppendVxBody("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, 1026 + 2500);
  EXPECT_EQ(File(kBdy).size(), 4096u);
}

TEST_F(VxBaseTest, AppendRefusesWhatCannotBeStored) {
  ASSERT_TRUE(vx_.OpenVxArea(kTag).ok());
  // One byte more than the 16-bit length field of a record can express.
  EXPECT_TRUE(vx_.AppendVxBody(std::string(65536, 'x')).status().IsInvalidArgument());
  // The explicit length keeps the NUL in the string; built from the literal alone it would stop at
  // "ab".
  EXPECT_TRUE(vx_.AppendVxBody(std::string("ab\0", 3)).status().IsInvalidArgument());
  EXPECT_EQ(File(kBdy), std::string(1024, '\0'));
}

TEST_F(VxBaseTest, BodyFileCutShortIsPaddedAgain) {
  PutRaw(1, "hello\r");
  // Ten bytes keep the whole of "hello\r", which takes six, and cut only the zero padding after
  // it.
  ASSERT_TRUE(fs_.TruncateTo(kBdy, 10).ok());
  // Without the reset the next open would find the same stem current and keep the open files, so
  // the check of the body file on opening would not be exercised.
  vx_.ResetVxArea();
  PutRaw(2, "world\r");
  EXPECT_EQ(File(kBdy).size(), 1024u);
  MessageHeader h;
  ASSERT_TRUE(vx_.ReadMessage(kTag, 1, &h).ok());
  EXPECT_THAT(Lines(h), ElementsAreArray({"hello"}));
  ASSERT_TRUE(vx_.ReadMessage(kTag, 2, &h).ok());
  EXPECT_THAT(Lines(h), ElementsAreArray({"world"}));
}

TEST_F(VxBaseTest, DamagedRecordsReadWhatFitsAndChangeNothing) {
  PutRaw(1, "real\r");
  // The body file is one block holding "real\r" and zeros. From offset 1020 only 4 bytes are left,
  // so 60000 yields four NULs. From offset 0 a length of 40000 yields the 1024 bytes there are:
  // "real", then 1019 NULs without a CR, cut to 85. A range wholly outside the file gives an empty
  // text, which reads as one empty line.
  struct Case {
    const char* name;
    int32_t offset;
    uint16_t length;
    std::vector<std::string> lines;
  } const kCases[] = {
      {"offset past the end", 5000, 10, {""}},
      {"negative offset", -100, 10, {""}},
      {"length past the end", 1020, 60000, {std::string(4, '\0')}},
      {"length over the buffer", 0, 40000, {"real", std::string(85, '\0')}},
  };
  int32_t n = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VxIndexRecord r;
    r.from = "Bad";
    r.body_offset = c.offset;
    r.body_length = c.length;
    ASSERT_TRUE(vx_.WriteVxIndex(++n, r).ok());
    // Taken after the bad record is stored, so the comparison below covers the read alone: reading
    // a damaged record must not repair or pad anything.
    const std::string idx = File(kIdx), bdy = File(kBdy);
    MessageHeader h;
    ASSERT_TRUE(vx_.ReadMessage(kTag, n, &h).ok());
    EXPECT_EQ(h.from, "Bad");
    EXPECT_THAT(Lines(h), ElementsAreArray(c.lines));
    EXPECT_EQ(File(kIdx), idx);
    EXPECT_EQ(File(kBdy), bdy);
  }
}

TEST_F(VxBaseTest, NumbersAtOrBelowZeroReadAsDeleted) {
  PutRaw(1, "x\r");
  for (int32_t n : {0, -1, -32768}) {
    SCOPED_TRACE(n);
    MessageHeader h;
    ASSERT_TRUE(vx_.ReadMessage(kTag, n, &h).ok());
    EXPECT_EQ(h.from, "DELETED");
    ASSERT_TRUE(vx_.ReadMessageHeader(kTag, n, &h).ok());
    EXPECT_EQ(h.from, "DELETED");
  }
  // Record 0 exists in the file but is never a message, so WriteMessage refuses it, while the
  // low-level WriteVxIndex refuses only negative numbers.
  EXPECT_TRUE(vx_.WriteMessage(kTag, 0, Msg("Al", {})).IsInvalidArgument());
  EXPECT_TRUE(vx_.WriteVxIndex(-1, VxIndexRecord()).IsInvalidArgument());
}

TEST_F(VxBaseTest, IndexTruncatedMidRecordReadsCompleteRecordsOnly) {
  PutRaw(1, "a\r");
  PutRaw(2, "b\r");
  // Leaves 578 of 585 bytes: records 0 and 1 are whole and record 2 lacks its last 7 bytes. The
  // count rounds down to 2 records, hence the highest number 1.
  ASSERT_TRUE(fs_.TruncateTo(kIdx, 3 * kVxIndexRecordSize - 7).ok());
  EXPECT_EQ(Highest(), 1);
  MessageHeader h;
  ASSERT_TRUE(vx_.ReadMessage(kTag, 2, &h).ok());
  EXPECT_EQ(h.from, "DELETED");
  // The next new message replaces the torn record.
  auto n = vx_.WriteNewMessage(kTag, Msg("New", {"c"}));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(File(kIdx).size(), 3 * kVxIndexRecordSize);
}

TEST_F(VxBaseTest, DeleteZeroesTheRecordAndKeepsTheNumber) {
  PutRaw(1, "a\r");
  PutRaw(2, "b\r");
  const std::string bdy = File(kBdy);
  ASSERT_TRUE(vx_.DeleteMessage(kTag, 1).ok());
  EXPECT_EQ(Highest(), 2);
  std::string want(kVxIndexRecordSize, '\0');
  // From is stored as a length byte, 7, and its characters at the start of the record. The literal
  // is split because a hex escape takes in every hex digit that follows, and "D" and "E" are hex
  // digits.
  want.replace(0, 8,
               "\x07"
               "DELETED");
  EXPECT_EQ(File(kIdx).substr(kVxIndexRecordSize, kVxIndexRecordSize), want);
  EXPECT_EQ(File(kBdy), bdy);
  MessageHeader h;
  ASSERT_TRUE(vx_.ReadMessage(kTag, 1, &h).ok());
  EXPECT_TRUE(h.IsDeleted());
  // Numbers not in the index are left alone.
  ASSERT_TRUE(vx_.DeleteMessage(kTag, 9).ok());
  ASSERT_TRUE(vx_.DeleteMessage(kTag, 0).ok());
  EXPECT_EQ(Highest(), 2);
}

TEST_F(VxBaseTest, UpdateKeepsTextReservedBytesAndALinkMadeMeanwhile) {
  VxIndexRecord r;
  r.reserved1 = {9, 8};
  r.reserved2 = {1, 2, 3, 4, 5, 6};
  PutRaw(1, "body\r", r);
  VxIndexRecord before;
  ASSERT_TRUE(vx_.ReadVxIndex(1, &before).ok());

  MessageHeader h;
  // Read before the other VxBase sets the link, so this copy carries NextReply 0 when it is
  // written back below. That order is what the test is about: the 0 must not erase the stored 4.
  ASSERT_TRUE(vx_.ReadMessageHeader(kTag, 1, &h).ok());
  // Meanwhile another process links a reply.
  VxBase other(fs_);
  other.SetMessageBasePath("MSG\\");
  MessageHeader theirs;
  ASSERT_TRUE(other.ReadMessageHeader(kTag, 1, &theirs).ok());
  theirs.next_reply = 4;
  ASSERT_TRUE(other.UpdateMessageHeader(kTag, 1, theirs).ok());

  h.subject = "Edited";
  h.attribute = attr::kPrivate;
  ASSERT_TRUE(vx_.UpdateMessageHeader(kTag, 1, h).ok());
  VxIndexRecord after;
  ASSERT_TRUE(vx_.ReadVxIndex(1, &after).ok());
  EXPECT_EQ(after.subject, "Edited");
  EXPECT_EQ(after.attribute, attr::kPrivate);
  EXPECT_EQ(after.next_reply, 4);
  EXPECT_EQ(after.body_offset, before.body_offset);
  EXPECT_EQ(after.body_length, before.body_length);
  EXPECT_EQ(after.reserved1, before.reserved1);
  EXPECT_EQ(after.reserved2, before.reserved2);
  EXPECT_TRUE(vx_.UpdateMessageHeader(kTag, 7, h).IsNotFound());
}

TEST_F(VxBaseTest, WriteNewMessageNumbersAfterTheHighest) {
  // Creates records 0 to 3 in one step, so the highest number is 3 although 1 and 2 were never
  // stored. New messages go after the highest and do not fill such gaps.
  ASSERT_TRUE(vx_.WriteMessage(kTag, 3, Msg("Al", {"x"})).ok());
  for (int32_t want : {4, 5}) {
    auto n = vx_.WriteNewMessage(kTag, Msg("Bo", {"y" + std::to_string(want)}));
    ASSERT_TRUE(n.ok()) << n.status().ToString();
    EXPECT_EQ(*n, want);
  }
  std::string raw =
      "tossed\r\x01"
      "PATH: 1/1\r";
  auto n = vx_.WriteNewMessage(kTag, Msg("Cy", {}), &raw);
  ASSERT_TRUE(n.ok());
  VxIndexRecord r;
  // The low-level reads need an open area; the WriteNewMessage above has left this one current.
  ASSERT_TRUE(vx_.ReadVxIndex(*n, &r).ok());
  std::string body;
  ASSERT_TRUE(vx_.ReadVxBody(r.body_offset, r.body_length, &body).ok());
  EXPECT_EQ(body, raw);
}

TEST_F(VxBaseTest, WriteNewMessageRefusesPastTheLastNumber) {
  // One write at the last number fills the area, because the index grows with zero records up to
  // it, about 6.4 MB. Only the highest number counts: the unused numbers below it do not make
  // room.
  ASSERT_TRUE(vx_.WriteMessage(kTag, kMaxMessageNumber, Msg("Al", {"x"})).ok());
  const std::string idx = File(kIdx);
  const Status full = vx_.WriteNewMessage(kTag, Msg("Bo", {"y"})).status();
  EXPECT_TRUE(full.IsFull()) << full.ToString();
  EXPECT_EQ(full.message(), "area COMP$LANG is full (32767 messages)");
  EXPECT_EQ(File(kIdx), idx);
}

TEST_F(VxBaseTest, NewMessageWaitsForTheAreaLockOfAnotherWriter) {
  // Creates the area's files first, since the second handle below opens only an existing index.
  ASSERT_TRUE(vx_.OpenVxArea(kTag).ok());
  auto holder = fs_.Open(kIdx, platform::Access::kReadWrite, platform::Create::kOpenExisting);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(
      (*holder)
          ->Lock(kWholeFileLockByte, 1, platform::LockMode::kExclusive, platform::Wait::kNoWait)
          .ok());
  // The fake refuses instead of waiting; nothing may be stored without the lock.
  EXPECT_FALSE(vx_.WriteNewMessage(kTag, Msg("Al", {"x"})).ok());
  EXPECT_FALSE(vx_.AppendVxBody("x\r").ok());
  EXPECT_EQ(File(kIdx), "");
  EXPECT_EQ(File(kBdy), std::string(1024, '\0'));
  ASSERT_TRUE((*holder)->Unlock(kWholeFileLockByte, 1).ok());
  EXPECT_TRUE(vx_.WriteNewMessage(kTag, Msg("Al", {"x"})).ok());
}

TEST_F(VxBaseTest, RecordRewritesTakeTheRecordLock) {
  PutRaw(1, "a\r");
  PutRaw(2, "b\r");
  auto holder = fs_.Open(kIdx, platform::Access::kReadWrite, platform::Create::kOpenExisting);
  ASSERT_TRUE(holder.ok());
  // Locks bytes 390 to 584, which are record 2 alone. Record 1 lies before them and the next new
  // message, record 3, starts at 585, so both can still be written at the end of the test.
  ASSERT_TRUE((*holder)
                  ->Lock(2 * kVxIndexRecordSize, kVxIndexRecordSize,
                         platform::LockMode::kExclusive, platform::Wait::kNoWait)
                  .ok());
  const std::string idx = File(kIdx), bdy = File(kBdy);
  MessageHeader h = Msg("Changed", {});
  EXPECT_FALSE(vx_.UpdateMessageHeader(kTag, 2, h).ok());
  EXPECT_FALSE(vx_.DeleteMessage(kTag, 2).ok());
  EXPECT_FALSE(vx_.WriteMessage(kTag, 2, h).ok());
  EXPECT_EQ(File(kIdx), idx);
  EXPECT_EQ(File(kBdy), bdy);
  // Other records and new messages are not held up.
  EXPECT_TRUE(vx_.UpdateMessageHeader(kTag, 1, h).ok());
  EXPECT_TRUE(vx_.WriteNewMessage(kTag, h).ok());
}

TEST_F(VxBaseTest, FailedWritesKeepWhatWasStored) {
  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    SCOPED_TRACE(fail_at);
    auto n = vx_.WriteNewMessage(kTag, Msg("Keep", {"kept " + std::to_string(fail_at)}));
    ASSERT_TRUE(n.ok());
    // Arms the short write at a different point each round, so that storing one message is
    // interrupted at different steps. What an earlier round tore stays in the files for the later
    // ones.
    fs_.FailAfter(fail_at, MemFileSystem::Fault::kShortWrite);
    auto failed = vx_.WriteNewMessage(kTag, Msg("Lost", {"never"}));
    fs_.ClearFault();
    MessageHeader h;
    ASSERT_TRUE(vx_.ReadMessage(kTag, *n, &h).ok());
    EXPECT_EQ(h.from, "Keep");
    EXPECT_THAT(Lines(h), ElementsAreArray({"kept " + std::to_string(fail_at)}));
    // The write is allowed to succeed, as the armed fault may not be reached. The earlier message
    // has to be intact either way.
    if (!failed.ok()) {
      // Whatever the torn write left, the next writer stores a whole message.
      auto next = vx_.WriteNewMessage(kTag, Msg("Next", {"fine"}));
      ASSERT_TRUE(next.ok());
      ASSERT_TRUE(vx_.ReadMessage(kTag, *next, &h).ok());
      EXPECT_THAT(Lines(h), ElementsAreArray({"fine"}));
    }
  }
}

TEST_F(VxBaseTest, IndexCacheGivesTheSameRecordsAndSeesOwnWrites) {
  for (int i = 1; i <= 40; ++i) PutRaw(i, "m" + std::to_string(i) + "\r");
  vx_.SetIndexCache(true);
  // With 32 records to a block, 1 and 31 are in block 0 and 32, 33 and 40 in block 1. Number 41
  // falls in block 1 too but past the end of the index, and 5 makes the cache go back to block 0.
  for (int32_t n : {1, 31, 32, 33, 40, 41, 5}) {
    SCOPED_TRACE(n);
    MessageHeader h;
    ASSERT_TRUE(vx_.ReadMessage(kTag, n, &h).ok());
    if (n <= 40) {
      EXPECT_THAT(Lines(h), ElementsAreArray({"m" + std::to_string(n)}));
    } else {
      EXPECT_TRUE(h.IsDeleted());
    }
  }
  MessageHeader h;
  // This read caches the block of record 3. If the update below did not invalidate it, the read
  // after it would still return the old subject.
  ASSERT_TRUE(vx_.ReadMessageHeader(kTag, 3, &h).ok());
  h.subject = "changed";
  ASSERT_TRUE(vx_.UpdateMessageHeader(kTag, 3, h).ok());
  ASSERT_TRUE(vx_.ReadMessageHeader(kTag, 3, &h).ok());
  EXPECT_EQ(h.subject, "changed");
  // A record appended by another process after the block was cached is read.
  VxBase other(fs_);
  other.SetMessageBasePath("MSG\\");
  auto n = other.WriteNewMessage(kTag, Msg("Other", {"o"}));
  ASSERT_TRUE(n.ok());
  ASSERT_TRUE(vx_.ReadMessage(kTag, *n, &h).ok());
  EXPECT_EQ(h.from, "Other");
  // A block read that fails is reported and leaves nothing cached that would
  // read as zero (deleted) records afterwards.
  ASSERT_TRUE(vx_.ReadMessage(kTag, 2, &h).ok());
  fs_.FailReadAfter(1);
  EXPECT_FALSE(vx_.ReadMessage(kTag, 35, &h).ok());
  ASSERT_TRUE(vx_.ReadMessage(kTag, 2, &h).ok());
  EXPECT_THAT(Lines(h), ElementsAreArray({"m2"}));
}

TEST_F(VxBaseTest, ReopeningTheSameStemKeepsTheFiles) {
  ASSERT_TRUE(vx_.OpenVxArea("COMP.LANG").ok());
  ASSERT_TRUE(vx_.OpenVxArea("COMP/LANG").ok());  // same stem
  EXPECT_EQ(vx_.current_stem(), "COMP$LANG");
  ASSERT_TRUE(vx_.OpenVxArea("OTHER").ok());
  EXPECT_TRUE(fs_.Exists("MSG\\OTHER.IDX"));
  vx_.CloseVxArea();
  EXPECT_FALSE(vx_.area_open());
  EXPECT_EQ(vx_.current_stem(), "OTHER");
  // Closing keeps the stem but not the files, so the call is refused for want of an open area. The
  // null pointer shows that this check comes before anything is written to the output.
  EXPECT_TRUE(vx_.ReadVxIndex(1, nullptr).IsInvalidArgument());
}

TEST_F(VxBaseTest, ANewBasePathOpensTheAreaThere) {
  PutRaw(1, "old place\r");
  ASSERT_TRUE(fs_.MakeDir("OTHER").ok());
  vx_.SetMessageBasePath("OTHER\\");
  // The stem is the same as before, so comparing stems alone would keep the old files open and
  // give 1 here. The 0 shows that a change of path makes the next open start afresh.
  EXPECT_EQ(Highest(), 0);
  EXPECT_TRUE(fs_.Exists("OTHER\\COMP$LANG.IDX"));
}

}  // namespace
}  // namespace kite::msgbase
