/*
 * Checks the mailbox layout, the posting rules and whole chat sessions played from a scripted line
 * on a simulated clock. Most tests queue keys and idle time, run menu command 152 to its end, then
 * look at the output and at the mailboxes left behind. Other nodes have no session of their own: a
 * test marks their mailbox as present, and a hook can post for them while node 1 is chatting.
 */
#include "host/nodes/chat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "host/nodes/nodes_fixture.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(ChatRecord, GoldenBytesAndRoundTrip) {
  ChatRecord r;
  r.in_chat = 1;
  r.channel = 7;
  r.lines[1] = "hi";
  r.names[1] = "Bob";
  // Ten characters over the width, to show that encoding cuts the line and does not run into the
  // next slot.
  r.lines[9] = std::string(90, 'x');  // cut to its 80
  std::array<uint8_t, kChatRecordSize> buf{};
  EncodeChatRecord(r, buf);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[1], 7);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0);  // slot of node 1: empty
  EXPECT_EQ(buf[84], 2);
  EXPECT_EQ(buf[85], 'h');
  EXPECT_EQ(buf[86], 'i');
  // The length byte of node 10's slot, at 732, holds the cut length and not 90.
  EXPECT_EQ(buf[3 + 9 * 81], 80);
  EXPECT_EQ(buf[844], 3);
  EXPECT_EQ(buf[845], 'B');
  EXPECT_EQ(buf[847], 'b');
  EXPECT_EQ(buf[kChatRecordSize - 1], 0);
  ChatRecord back = DecodeChatRecord(buf);
  // The cut characters cannot come back, so the expected record is shortened before the
  // comparison.
  r.lines[9].resize(80);
  EXPECT_EQ(back, r);
  buf[844] = 200;  // a length over the width is clipped
  EXPECT_EQ(DecodeChatRecord(buf).names[1].size(), 30u);
}

// A line that runs `hook` when the caller "types" byte 1 (which the chat
// ignores), so that another node can act in the middle of a chat.
class HookLine : public platform::ScriptedLine {
 public:
  std::function<void()> hook;
  std::optional<uint8_t> TryRead() override {
    auto c = ScriptedLine::TryRead();
    // The hook runs before the chat receives the byte, so what it posts is waiting by the next
    // poll.
    if (c && *c == 1 && hook) hook();
    return c;
  }
};

// The session under test is on node 1 and types through hook_line_.
class ChatTest : public NodesTest {
 protected:
  void SetUp() override {
    RegisterNodes(registry_);
    s_ = MakeSession(1, &hook_line_);
  }
  // Opened on first use, because opening creates the file and one test needs it to be absent.
  ChatFile& File() {
    if (!file_) file_ = std::move(ChatFile::Open(fs_).value());
    return *file_;
  }
  void InChat(int node, uint8_t channel) {
    ASSERT_TRUE(File()
                    .Update(node,
                            [&](ChatRecord& r) {
                              r.in_chat = 1;
                              r.channel = channel;
                              return true;
                            })
                    .ok());
  }
  std::string Out() { return hook_line_.output(); }

  HookLine hook_line_;
  std::unique_ptr<ChatFile> file_;
};

TEST_F(ChatTest, AloneInAChannelSeesOwnLinesAndLeavesClean) {
  hook_line_.AddInput("hello\r");
  // Idle time spans several 200 ms polls, so the line is shown before the caller quits.
  hook_line_.AddIdle(1000);
  hook_line_.AddInput("/q\r");
  Run(152);
  const std::string out = Out();
  EXPECT_THAT(out, HasSubstr("Welcome to Multiuser Chat!"));
  EXPECT_THAT(out, HasSubstr("Type \"/HELP\" for a list of commands."));
  EXPECT_THAT(out, HasSubstr("[System]"));
  EXPECT_THAT(out, HasSubstr("John Smith has entered."));
  EXPECT_THAT(out, HasSubstr("[JOHN SMITH]"));
  EXPECT_THAT(out, HasSubstr("hello"));
  EXPECT_EQ(File().Read(1)->in_chat, 0);
  EXPECT_FALSE(Node(1).in_chat);
  // RunChat turned the pause off for the chat and has to put it back.
  EXPECT_TRUE(s_->io().page_pause());
}

TEST_F(ChatTest, WhatFollowsALongChatStartsAPageOfItsOwn) {
  // The two help texts alone run to 28 lines, enough to carry a line count over into the menu if
  // the chat left one behind.
  hook_line_.AddInput("/help\r/help\r/time\r/q\r");
  Run(152);
  ASSERT_THAT(Out(), HasSubstr("You have 60 minutes remaining today."));
  EXPECT_EQ(s_->io().page_line(), 1);
  // A menu of ten rows after the chat shows whole.
  for (int i = 0; i < 10; ++i) s_->io().SendLine("menu row");
  EXPECT_THAT(Out(), Not(HasSubstr("<More>")));
}

TEST_F(ChatTest, LinesTravelBothWaysAsPrintableTextOnly) {
  // Node 2 must be marked before the run, or node 1's lines would pass its mailbox by.
  InChat(2, 1);
  hook_line_.hook = [&] {
    // Control bytes sit in both the text and the sender's name, since each is shown on the other
    // caller's screen.
    ASSERT_TRUE(PostLine(File(), 2, 1, "hi \x1b[2Jback\a", "MARY\x1b[5m JONES").ok());
  };
  hook_line_.AddInput("hi mary\r");
  hook_line_.AddIdle(1000);
  hook_line_.AddInput("\x01");
  hook_line_.AddIdle(1000);
  hook_line_.AddInput("/quit\r");
  Run(152);
  const std::string out = Out();
  // The escape byte becomes a dot and the rest of the sequence stays as plain text.
  EXPECT_THAT(out, HasSubstr("[MARY.[5m JONES]"));
  EXPECT_THAT(out, HasSubstr("hi .[2Jback."));
  EXPECT_THAT(out, Not(HasSubstr("\x1b[2J")));
  EXPECT_THAT(out, Not(HasSubstr("\a")));
  // Node 2's mailbox got the line under node 1's slot, then the leaving
  // notice over it (one line per sender waits).
  const ChatRecord two = *File().Read(2);
  EXPECT_EQ(two.lines[0], "John Smith has left.");
  EXPECT_EQ(two.names[0], "System");
}

TEST_F(ChatTest, OnlyTheNewestLineOfASenderWaits) {
  InChat(2, 1);
  // In the chat, but on channel 9, so the lines posted on channel 1 must miss it.
  InChat(3, 9);
  ASSERT_TRUE(PostLine(File(), 1, 1, "first", "A").ok());
  ASSERT_TRUE(PostLine(File(), 1, 1, "second", "A").ok());
  ASSERT_TRUE(PostLine(File(), 1, 1, "", "A").ok());  // nothing posted
  EXPECT_EQ(File().Read(2)->lines[0], "second");
  EXPECT_EQ(File().Read(3)->lines[0], "");  // another channel
}

TEST_F(ChatTest, CommandsAreUpperCasedAndUnknownWordsSaySo) {
  hook_line_.AddInput("/send\r/bogus\r/h\r/t\r/exit\r");
  Run(152);
  const std::string out = Out();
  size_t unrecognized = 0;
  for (size_t p = out.find("Unrecognized command."); p != std::string::npos;
       p = out.find("Unrecognized command.", p + 1)) {
    ++unrecognized;
  }
  // Only "/bogus" counts here; "/send" is a known word and gets its own answer.
  EXPECT_EQ(unrecognized, 1u);
  EXPECT_THAT(out, HasSubstr(" - - - Multi-User Chat help - - -"));
  EXPECT_THAT(out, HasSubstr("/INFO......How to get chat to work for you"));
  EXPECT_THAT(out, HasSubstr("You have 60 minutes remaining today."));
  EXPECT_THAT(out, HasSubstr("/SEND is not available in this chat; type /HELP for the commands."));
}

TEST_F(ChatTest, AChannelThatCannotBeTakenSaysWhy) {
  struct Case {
    const char* typed;
    const char* told;
  };
  const Case kCases[] = {
      {"300\r", "There is no channel 300: channels are 1 to 255."},
      {"abc\r", "There is no channel abc: channels are 1 to 255."},
      {"-4\r", "There is no channel -4: channels are 1 to 255."},
      {"\r", "You are in channel 1 already."},
      {"1\r", "You are in channel 1 already."},
  };
  // The cases share one session and one file, so the output is cleared each time and every run has
  // to end on channel 1 again.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    hook_line_.ClearOutput();
    InChat(2, 1);
    // The first return sends the command, the next text answers the channel question, and "/q"
    // ends the run.
    hook_line_.AddInput(std::string("/c\r") + c.typed + "/q\r");
    Run(152);
    EXPECT_THAT(Out(), HasSubstr(c.told));
    // Node 2 heard nobody leave for another channel, only the leaving at /q.
    EXPECT_EQ(File().Read(2)->lines[0], "John Smith has left.");
    EXPECT_EQ(Node(1).chat_channel, 1);
  }
}

TEST_F(ChatTest, ALineOfSeventySevenTakesNoMoreKeys) {
  // The 78th key is answered with a bell and is neither stored nor echoed.
  hook_line_.AddInput(std::string(78, 'x') + "\r/q\r");
  Run(152);
  EXPECT_THAT(Out(), HasSubstr(std::string(77, 'x') + "\a"));
  EXPECT_THAT(Out(), Not(HasSubstr(std::string(78, 'x'))));
}

TEST_F(ChatTest, ChannelSwitchAnnouncesOnlyARealChange) {
  InChat(2, 1);
  InChat(3, 5);
  // Zero means channel 1, where the caller already is, so this first command changes nothing; the
  // second one moves to channel 5.
  hook_line_.AddInput("/c\r0\r");
  hook_line_.AddIdle(1000);
  hook_line_.AddInput("/c\r5\r");
  hook_line_.AddIdle(1000);
  hook_line_.hook = [&] { EXPECT_EQ(Node(1).chat_channel, 5); };
  // Byte 1 fires the hook while the chat is still running, which shows that the node record
  // changed at the switch.
  hook_line_.AddInput("\x01/l\r/q\r");
  Run(152);
  EXPECT_THAT(Out(), HasSubstr("Switch to which channel (1-255) [1] ? "));
  EXPECT_THAT(Out(), HasSubstr("Users in the current channel:"));
  EXPECT_THAT(Out(), HasSubstr("   John Smith"));
  // Node 3 (channel 5) heard the arrival last of all but the leaving.
  EXPECT_EQ(File().Read(3)->lines[0], "John Smith has left.");
  EXPECT_EQ(File().Read(2)->lines[0], "John Smith has left.");
}

TEST_F(ChatTest, ByeAsksAndRequestsTheLogoff) {
  // No "/q" follows: the confirmed logoff has to end the chat by itself.
  hook_line_.AddInput("/b\ry\r");
  Run(152);
  EXPECT_THAT(Out(), HasSubstr("Log off the system, are you sure (Y/N) ? "));
  EXPECT_TRUE(s_->logoff_requested);
}

TEST_F(ChatTest, ANodeAboveTenIsToldPlainlyAndWritesNothing) {
  platform::ScriptedLine line;
  auto high = MakeSession(11, &line);
  Run(*high, 152);
  EXPECT_THAT(line.output(), HasSubstr("Sorry, multiuser chat is not available on node 11."));
  // The refusal comes before the file is opened, so none is created. File() must not be called in
  // this test for the same reason.
  EXPECT_FALSE(fs_.Exists(kChatFileName));
}

TEST_F(ChatTest, AStaleInChatMarkIsClearedWhenTheNodeStarts) {
  InChat(1, 3);
  // Leaves a waiting line as well as the mark, so the comparison below proves that the whole
  // mailbox is emptied.
  ASSERT_TRUE(PostLine(File(), 2, 3, "old", "X").ok());
  ClearStaleChat(*s_);
  EXPECT_EQ(*File().Read(1), ChatRecord{});
}

TEST_F(ChatTest, AMailboxFileCutInsideARecordStillOpens) {
  // Record 1 of a node in the chat, then half of record 2: the making of the
  // file stopped in the middle of a write.
  ChatRecord kept;
  kept.in_chat = 1;
  kept.channel = 4;
  kept.lines[2] = "still waiting";
  std::array<uint8_t, kChatRecordSize> buf{};
  // Record 0 is all zeros and takes the first 1,123 bytes, which puts the kept record at index 1.
  std::string bytes(kChatRecordSize, '\0');
  EncodeChatRecord(kept, buf);
  bytes.append(reinterpret_cast<const char*>(buf.data()), buf.size());
  // Nonzero filler, so that merely padding the cut record to full length would not pass for an
  // empty one.
  bytes.append(kChatRecordSize / 2, '\x07');
  ASSERT_TRUE(fs_.WriteFile(kChatFileName, bytes).ok());
  auto opened = ChatFile::Open(fs_);
  ASSERT_TRUE(opened.ok()) << opened.status().ToString();
  EXPECT_EQ(*(*opened)->Read(1), kept);
  EXPECT_EQ(*(*opened)->Read(2), ChatRecord{});
  // The cut record is made whole and the missing ones are added, up to 20 x 1,123 = 22,460 bytes.
  EXPECT_EQ(fs_.ReadFile(kChatFileName)->size(), kChatFileRecords * kChatRecordSize);
  // And the chat works on it.
  ASSERT_TRUE(PostLine(**opened, 3, 4, "hello", "Ann").ok());
  EXPECT_EQ((*opened)->Read(1)->lines[2], "hello");
}

TEST_F(ChatTest, ACallerWhoHangsUpInTheChatLeavesIt) {
  InChat(2, 1);
  hook_line_.AddInput("x");
  hook_line_.DropCarrierAtEnd();
  // The exception has to get through Run, yet the checks below show that Leave was carried out on
  // the way.
  EXPECT_THROW(Run(152), SessionEnded);
  EXPECT_EQ(File().Read(1)->in_chat, 0);
  EXPECT_EQ(File().Read(2)->lines[0], "John Smith has left.");
}

TEST_F(ChatTest, WaitingInTheChatSleepsBetweenPolls) {
  hook_line_.AddIdle(60000);
  hook_line_.AddInput("/q\r");
  const int64_t start = clock_.MonotonicMs();
  Run(152);
  // A minute of waiting is about 300 polls of 200 ms, each one sleep.
  EXPECT_GE(clock_.MonotonicMs() - start, 60000);
  // Leaves room above the 300 expected sleeps, while a loop that woke much more often than once
  // per poll would exceed it.
  EXPECT_LE(clock_.sleep_calls(), 400);
}

}  // namespace
}  // namespace kite::host
