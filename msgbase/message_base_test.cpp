/*
 * Runs the message base against an in-memory file system, each test once per area format. The
 * fixture gives two MessageBase objects the same MemFileSystem, so that base_ and other_ act as
 * two nodes on one set of files. Messages go in through New, and Header reads them back from the
 * files, so what one node stored is checked through the other. The later tests cover reply chains,
 * edits based on an old read, and a deletion slipped in just before a lock by ActBeforeLockFs.
 */
#include "msgbase/message_base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/fake/forwarding_file_system.h"
#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

using ::testing::ElementsAreArray;

constexpr std::string_view kTag = "GENERAL";
constexpr std::string_view kDir = "FIDO\\GENERAL";

// Builds a header in memory only; the caller must pass no more lines than h.lines holds, since
// each is copied by index.
MessageHeader Msg(std::string from, std::string subject, std::vector<std::string> lines = {}) {
  MessageHeader h;
  h.from = std::move(from);
  h.to = "All";
  h.subject = std::move(subject);
  h.date = "22 Dec 26  01:00:00";
  for (size_t i = 0; i < lines.size(); ++i) h.lines[i] = lines[i];
  h.line_count = static_cast<int16_t>(lines.size());
  return h;
}

class MessageBaseTest : public ::testing::TestWithParam<AreaFormat> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs_.MakeDir("MSG").ok());
    ASSERT_TRUE(fs_.MakeDir(kDir).ok());
    // Both objects need the same path and format, otherwise other_ would not be working on the
    // files base_ writes.
    for (MessageBase* b : {&base_, &other_}) {
      b->SetMessageBasePath("MSG\\");
      b->SetAreaFormat(GetParam());
    }
  }
  // Returns the new message number, or -1 after a recorded failure. It uses EXPECT because the
  // ASSERT macros need a function that returns void.
  int32_t New(MessageBase& b, const MessageHeader& h) {
    auto n = b.WriteNewMessage(kTag, kDir, h);
    EXPECT_TRUE(n.ok()) << n.status().ToString();
    return n.ok() ? *n : -1;
  }
  // Reads from the files each time through base_, so it also shows what other_ has written since.
  MessageHeader Header(int32_t n) {
    MessageHeader h;
    EXPECT_TRUE(base_.ReadMessageHeader(kTag, kDir, n, &h).ok());
    return h;
  }
  // A chain original -> r1 -> ... -> r<links>, linked one by one.
  std::vector<int32_t> Chain(int links) {
    std::vector<int32_t> chain = {New(base_, Msg("Al", "Topic", {"first"}))};
    for (int i = 0; i < links; ++i) {
      chain.push_back(New(base_, Msg("Re" + std::to_string(i), "Re: Topic")));
      bool linked = false;
      // Passes the original and not the previous reply, so LinkReply has to walk to the end of the
      // chain by itself. Chain(3) returns four numbers, with chain[0] the original and chain[3]
      // the last reply.
      EXPECT_TRUE(base_.LinkReply(kTag, kDir, chain.back(), chain.front(), &linked).ok());
      EXPECT_TRUE(linked);
    }
    return chain;
  }

  // Must stay declared before the two bases: members are built in this order, and both bases are
  // constructed from fs_.
  platform::MemFileSystem fs_;
  MessageBase base_{fs_};
  MessageBase other_{fs_};  // a second node on the same files
};

INSTANTIATE_TEST_SUITE_P(Formats, MessageBaseTest,
                         ::testing::Values(AreaFormat::kVx, AreaFormat::kFido),
                         [](const auto& info) {
                           return info.param == AreaFormat::kVx ? "Vx" : "Fido";
                         });

TEST_P(MessageBaseTest, StoreReadDeleteAndHighest) {
  auto highest = base_.HighestMessage(kTag, kDir);
  ASSERT_TRUE(highest.ok());
  // An area without messages answers 0, not an error.
  EXPECT_EQ(*highest, 0);
  EXPECT_EQ(New(base_, Msg("Al", "One", {"Hello\r", "world\r"})), 1);
  // The second node carries on the numbering of the first: 1 came from base_, so other_ gets 2.
  EXPECT_EQ(New(other_, Msg("Bo", "Two", {"x\r"})), 2);
  MessageHeader h;
  ASSERT_TRUE(base_.ReadMessage(kTag, kDir, 1, &h).ok());
  EXPECT_EQ(h.from, "Al");
  EXPECT_EQ(h.subject, "One");
  // ASSERT, because the lines below are indexed; the stored "\r" at the end of each line is gone
  // after reading.
  ASSERT_GE(h.line_count, 2);
  EXPECT_EQ(h.lines[0], "Hello");
  EXPECT_EQ(h.lines[1], "world");

  // Replaces number 2 in place, so the highest number is still 2 further down.
  ASSERT_TRUE(base_.WriteMessage(kTag, kDir, 2, Msg("Cy", "Replaced", {"new\r"})).ok());
  EXPECT_EQ(Header(2).from, "Cy");

  // Deleting leaves the number in use: message 1 reads as deleted, the highest stays 2 and the
  // next new message becomes 3.
  ASSERT_TRUE(base_.DeleteMessage(kTag, kDir, 1).ok());
  EXPECT_TRUE(Header(1).IsDeleted());
  EXPECT_EQ(Header(1).line_count, 0);
  highest = base_.HighestMessage(kTag, kDir);
  ASSERT_TRUE(highest.ok());
  EXPECT_EQ(*highest, 2);
  EXPECT_EQ(New(base_, Msg("Di", "Three")), 3);
  // Deleting a number that was never written succeeds too.
  ASSERT_TRUE(base_.DeleteMessage(kTag, kDir, 40).ok());
  // Reading outside the stored range is no error either; Header expects ok, and the result counts
  // as deleted.
  for (int32_t n : {0, -1, 99}) EXPECT_TRUE(Header(n).IsDeleted()) << n;
}

// Hands LinkReply the original while three replies already follow it. The new link must land on
// chain[3], and chain[0] must keep pointing at chain[1].
TEST_P(MessageBaseTest, LinkReplyAppendsToTheEndOfAChainOfThree) {
  std::vector<int32_t> chain = Chain(3);
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    EXPECT_EQ(Header(chain[i]).next_reply, chain[i + 1]);
  const int32_t reply = New(base_, Msg("Late", "Re: Topic"));
  bool linked = false;
  ASSERT_TRUE(base_.LinkReply(kTag, kDir, reply, chain[0], &linked).ok());
  EXPECT_TRUE(linked);
  EXPECT_EQ(Header(chain[3]).next_reply, reply);
  EXPECT_EQ(Header(chain[0]).next_reply, chain[1]);
}

TEST_P(MessageBaseTest, LinkReplyLeavesAChainOfFiftyAlone) {
  // 49 links make 50 messages, so chain[49] is the last one and has no next reply.
  std::vector<int32_t> chain = Chain(49);
  EXPECT_EQ(Header(chain[49]).next_reply, 0);
  const int32_t fiftieth = New(base_, Msg("Fifty", "Re: Topic"));
  bool linked = false;
  ASSERT_TRUE(base_.LinkReply(kTag, kDir, fiftieth, chain[0], &linked).ok());
  EXPECT_TRUE(linked);  // 49 links: followed and extended
  // linked is still true from the call before, so the false below shows that LinkReply sets it
  // when it refuses.
  const int32_t more = New(base_, Msg("More", "Re: Topic"));
  ASSERT_TRUE(base_.LinkReply(kTag, kDir, more, chain[0], &linked).ok());
  EXPECT_FALSE(linked);  // 50 links: left alone
  EXPECT_EQ(Header(fiftieth).next_reply, 0);
}

TEST_P(MessageBaseTest, LinkReplyStopsAtLoopsAndHoles) {
  const int32_t a = New(base_, Msg("A", "Loop"));
  const int32_t b = New(base_, Msg("B", "Loop"));
  MessageHeader ha = Header(a), hb = Header(b);
  // Builds the loop a -> b -> a by hand through header updates, as LinkReply would not make one.
  ha.next_reply = static_cast<int16_t>(b);
  hb.next_reply = static_cast<int16_t>(a);
  ASSERT_TRUE(base_.UpdateMessageHeader(kTag, kDir, a, ha).ok());
  ASSERT_TRUE(base_.UpdateMessageHeader(kTag, kDir, b, hb).ok());
  const int32_t r = New(base_, Msg("R", "Re: Loop"));
  // Starts as true so that the false can only come from the call.
  bool linked = true;
  ASSERT_TRUE(base_.LinkReply(kTag, kDir, r, a, &linked).ok());
  EXPECT_FALSE(linked);

  // A chain pointing at a missing or damaged number is not extended.
  for (int16_t bad : {int16_t{77}, int16_t{-3}}) {
    SCOPED_TRACE(bad);
    const int32_t c = New(base_, Msg("C", "Hole"));
    MessageHeader hc = Header(c);
    hc.next_reply = bad;
    ASSERT_TRUE(base_.UpdateMessageHeader(kTag, kDir, c, hc).ok());
    ASSERT_TRUE(base_.LinkReply(kTag, kDir, r, c, &linked).ok());
    EXPECT_FALSE(linked);
    // The broken link is left as found, neither repaired nor overwritten with r.
    EXPECT_EQ(Header(c).next_reply, bad);
  }
  // An original that does not exist gives ok with linked false, not an error.
  ASSERT_TRUE(base_.LinkReply(kTag, kDir, r, 555, &linked).ok());
  EXPECT_FALSE(linked);

  // Linking a reply that is already in the chain, or to itself, makes no loop.
  std::vector<int32_t> chain = Chain(2);
  // chain[1] already follows chain[0]. Appending it again after chain[2] would give chain[1] ->
  // chain[2] -> chain[1].
  ASSERT_TRUE(base_.LinkReply(kTag, kDir, chain[1], chain[0], &linked).ok());
  EXPECT_FALSE(linked);
  // Here the original is also the end of the chain, so a link would make chain[2] point at itself.
  ASSERT_TRUE(base_.LinkReply(kTag, kDir, chain[2], chain[2], &linked).ok());
  EXPECT_FALSE(linked);
  EXPECT_EQ(Header(chain[2]).next_reply, 0);
}

// The header read first still has next_reply 0 when other_ links a reply. Saving that old copy
// must store the new subject without wiping the link.
TEST_P(MessageBaseTest, HeaderUpdateFromAnOlderReadKeepsANewLink) {
  const int32_t original = New(base_, Msg("Al", "Topic"));
  MessageHeader read_before = Header(original);  // a sysop starts editing
  const int32_t reply = New(other_, Msg("Bo", "Re: Topic"));
  ASSERT_TRUE(other_.LinkReply(kTag, kDir, reply, original).ok());
  read_before.subject = "Topic (edited)";
  ASSERT_TRUE(base_.UpdateMessageHeader(kTag, kDir, original, read_before).ok());
  MessageHeader now = Header(original);
  EXPECT_EQ(now.subject, "Topic (edited)");
  EXPECT_EQ(now.next_reply, reply);
  // Unlike a read, an update of a number that was never written reports NotFound.
  EXPECT_TRUE(base_.UpdateMessageHeader(kTag, kDir, 99, now).IsNotFound());
}

// A file system whose files run `before_lock` (once armed) just before a lock is
// taken: another node acting in the moment between a read and the locked rewrite.
class ActBeforeLockFs : public platform::ForwardingFileSystem {
 public:
  explicit ActBeforeLockFs(platform::FileSystem& base) : ForwardingFileSystem(base) {}
  Result<std::unique_ptr<platform::File>> Open(std::string_view path, platform::Access access,
                                               platform::Create create) override {
    // A failed open is passed on unchanged; only an opened file gets wrapped.
    auto f = ForwardingFileSystem::Open(path, access, create);
    if (!f.ok()) return f;
    return std::unique_ptr<platform::File>(std::make_unique<File>(std::move(*f), this));
  }
  // One slot shared by every file opened through this object: whichever file locks first runs it.
  std::function<void()> before_lock;

 private:
  class File : public platform::ForwardingFile {
   public:
    File(std::unique_ptr<platform::File> base, ActBeforeLockFs* fs)
        : ForwardingFile(std::move(base)), fs_(fs) {}
    Status Lock(uint64_t off, uint64_t len, platform::LockMode mode, platform::Wait wait) override {
      // The hook is taken out before it runs, so it fires once and a lock taken inside it cannot
      // start it again. It runs before the real Lock, while this call does not yet hold the lock
      // the other node may need.
      if (auto act = std::exchange(fs_->before_lock, nullptr)) act();
      return ForwardingFile::Lock(off, len, mode, wait);
    }

   private:
    // Not owned; the file system must outlive the files it opened.
    ActBeforeLockFs* fs_;
  };
};

TEST_P(MessageBaseTest, HeaderRewritesNeverBringBackAMessageDeletedMeanwhile) {
  // Forwards to fs_, so reader sees the same files as base_ and other_, but only locks taken by
  // reader set off the hook.
  ActBeforeLockFs hooked(fs_);
  MessageBase reader(hooked);
  reader.SetMessageBasePath("MSG\\");
  reader.SetAreaFormat(GetParam());
  const int32_t n = New(base_, Msg("Al", "Going"));
  const int32_t kept = New(base_, Msg("Bo", "Staying"));
  MessageHeader stale;
  ASSERT_TRUE(reader.ReadMessageHeader(kTag, kDir, n, &stale).ok());
  // Makes sure the old copy dates from before the deletion; otherwise the refusals below would
  // prove nothing.
  ASSERT_FALSE(stale.IsDeleted());

  // Deleted between the read and the mark: the mark is dropped, not written.
  hooked.before_lock = [&] { ASSERT_TRUE(other_.DeleteMessage(kTag, kDir, n).ok()); };
  bool marked = true;
  // The lock inside MarkReceived sets off the deletion by other_. The call still returns ok and
  // reports the dropped mark through marked alone.
  ASSERT_TRUE(reader.MarkReceived(kTag, kDir, n, &marked).ok());
  EXPECT_FALSE(marked);
  EXPECT_TRUE(Header(n).IsDeleted());
  // A header saved from the old read is refused the same way.
  stale.attribute |= attr::kPrivate;
  // The hook is spent by now, so this update meets a message already deleted and says so with
  // NotFound.
  EXPECT_TRUE(reader.UpdateMessageHeader(kTag, kDir, n, stale).IsNotFound());
  EXPECT_TRUE(Header(n).IsDeleted());
  EXPECT_EQ(Header(n).line_count, 0);

  // A message still there gets the bit and nothing else changes.
  ASSERT_TRUE(reader.MarkReceived(kTag, kDir, kept, &marked).ok());
  EXPECT_TRUE(marked);
  MessageHeader now = Header(kept);
  // Compares the whole attribute, not just the one bit, so any other bit set on the way would fail
  // the test.
  EXPECT_EQ(now.attribute, attr::kReceived);
  EXPECT_EQ(now.subject, "Staying");
}

TEST_P(MessageBaseTest, RawTextIsStoredAsGiven) {
  // The literal is split after "\x01" because a hex escape takes all hex digits that follow: the
  // "A" of "AREA" would become part of it.
  const std::string raw =
      "\x01"
      "AREA:GENERAL\rline one\r\x01"
      "PATH: 100/1\r";
  // The header carries no lines of its own, so the lines read back can only come from raw.
  auto n = base_.WriteNewMessage(kTag, kDir, Msg("Toss", "Raw"), &raw);
  ASSERT_TRUE(n.ok());
  MessageHeader h;
  ASSERT_TRUE(base_.ReadMessage(kTag, kDir, *n, &h).ok());
  ASSERT_GE(h.line_count, 3);
  EXPECT_EQ(h.lines[0],
            "\x01"
            "AREA:GENERAL");
  EXPECT_EQ(h.lines[1], "line one");
  EXPECT_EQ(h.lines[2],
            "\x01"
            "PATH: 100/1");
}

}  // namespace
}  // namespace kite::msgbase
