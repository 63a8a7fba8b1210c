/*
 * Plays scripted callers against the message reader and checks the screen text, the lastread mark
 * and the stored headers it leaves behind. A test posts messages through the fixture, gives Run a
 * string of keystrokes with the command to drive, and then examines the results. The keys are
 * consumed in order, so a string has to fit the prompts that the command puts up. ReadingTest runs
 * over two storage formats, while the table test of IsShownLine at the end needs no session.
 */
#include <gtest/gtest.h>

#include "host/messages/message_session_fixture.h"

namespace kite::host {
namespace {

using msgbase::AreaFormat;
using msgbase::MessageHeader;

class ReadingTest : public MessageSessionTest {
 protected:
  // Five messages in area 1; message 3 is deleted.
  void PostFive() {
    for (int i = 1; i <= 5; ++i) {
      Post(*s_, "Mary Jones", "All", "Subject " + std::to_string(i),
           {"Body of message " + std::to_string(i)});
    }
    // Deletion leaves the numbering alone: the prompts still show 1..5 and message 4 keeps its
    // number. A failing ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(Base(*s_).DeleteMessage(AreaTag(*s_), AreaDir(*s_), 3).ok());
  }
};

TEST_P(ReadingTest, ReadsForwardAndBackwardAndStoresTheLastread) {
  PostFive();
  s_->user.last_read[1] = 1;
  // Enter: lastread 1; Enter: 2; Enter: skips deleted 3 -> 4; P: back to 2; Q.
  Run("\r\r\rP\rQ\r", ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("Read [Local chat] [1,1..5]"), std::string::npos);
  EXPECT_NE(out.find("Read [Local chat] [2,1..5]"), std::string::npos);
  EXPECT_NE(out.find("Read [Local chat] [4,1..5]"), std::string::npos);
  EXPECT_EQ(out.find("Read [Local chat] [3,1..5]"), std::string::npos);
  EXPECT_NE(out.find("Body of message 4"), std::string::npos);
  // The mark follows the message shown last and may go down: 4 was reached first, yet going back
  // leaves 2.
  EXPECT_EQ(s_->user.last_read[1], 2);
  EXPECT_FALSE(ended_);
}

// The cases share one session, so the mark is set anew for each. With 30002 as the mark, reading
// starts at 2, the second Enter skips deleted 3 and lands on 4, and 30004 is stored: the 30000 on
// top survives. The refused 9 exceeds the highest number, 5, and leaves the mark at 1.
TEST_P(ReadingTest, EndsOfTheAreaAndTheIgnoreMark) {
  PostFive();
  struct Case {
    const char* name;
    uint16_t lastread;
    const char* keys;
    const char* expect;
    uint16_t stored;
  };
  const Case kCases[] = {
      {"past the end: highest", 5, "\r\rQ\r", "Highest message.", 5},
      {"before the start: lowest", 1, "\rP\rQ\r", "Lowest message.", 1},
      {"ignored area keeps its mark", 30002, "\r\rQ\r", "[4,1..5]", 30004},
      {"typed start number", 0, "5\rQ\r", "Body of message 5", 5},
      {"number beyond high refused", 1, "\r9\rQ\r", "Invalid message number!", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    s_->user.last_read[1] = c.lastread;
    Run(c.keys, ReadLoop);
    EXPECT_NE(Output().find(c.expect), std::string::npos);
    EXPECT_EQ(s_->user.last_read[1], c.stored);
  }
}

TEST_P(ReadingTest, EmptyAreaSaysSoInsteadOfAskingARange) {
  Run("Q\r", ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("No messages in this area."), std::string::npos);
  EXPECT_EQ(out.find("Enter starting message"), std::string::npos);
}

// Message 1 is private and message 2 public. Starting on 2 and then typing 1 asks for the private
// one directly, and a caller who may not see it is told that it has been deleted. The callers'
// names are in capitals and the message names are not, so the match must disregard case.
TEST_P(ReadingTest, PrivateMessageHiddenFromAThirdCaller) {
  Post(*s_, "Mary Jones", "John Smith", "Secret", {"For John only"}, msgbase::attr::kPrivate);
  Post(*s_, "Mary Jones", "All", "Public", {"For everyone"});
  struct Case {
    const char* user;
    bool sees;
  };
  for (const Case& c : {Case{"PETER PAN", false}, Case{"JOHN SMITH", true},
                        Case{"MARY JONES", true}, Case{"BOARD KEEPER", true}}) {
    SCOPED_TRACE(c.user);
    BecomeUser(c.user);
    Run("2\r1\rQ\r", ReadLoop);
    const std::string out = Output();
    EXPECT_EQ(out.find("For John only") != std::string::npos, c.sees);
    EXPECT_EQ(out.find("Message has been deleted.") != std::string::npos, !c.sees);
  }
  // Moving on skips it for Peter.
  BecomeUser("PETER PAN");
  // From message 2, P finds only the hidden message 1 below, so the reader reports the low end.
  Run("2\rP\rQ\r", ReadLoop);
  EXPECT_NE(Output().find("Lowest message."), std::string::npos);
}

// "John Smithers" begins with the caller's full name, so comparing only a prefix would mark that
// message too. The keys step through all three messages.
TEST_P(ReadingTest, ReceivedMarkNeedsTheWholeName) {
  const int to_john = Post(*s_, "Mary Jones", "John Smith", "Hi", {"one"});
  const int to_johnny = Post(*s_, "Mary Jones", "John Smithers", "Hi", {"two"});
  s_->user.alias = "J";  // a one-character alias never matches
  const int to_j = Post(*s_, "Mary Jones", "J", "Hi", {"three"});
  Run("1\r\r\rQ\r", ReadLoop);
  EXPECT_TRUE(Stored(*s_, to_john).attribute & msgbase::attr::kReceived);
  EXPECT_FALSE(Stored(*s_, to_johnny).attribute & msgbase::attr::kReceived);
  EXPECT_FALSE(Stored(*s_, to_j).attribute & msgbase::attr::kReceived);
}

TEST_P(ReadingTest, ReceivedMarkOnANetmailKeepsItsZonesAndPoints) {
  ASSERT_TRUE(SelectArea(*s_, 4));  // netmail: a Fido folder on every board
  const int n = Post(*s_, "Mary Jones", "John Smith", "Routed", {"from afar"});
  const std::string path = msgbase::FidoMessagePath(AreaDir(*s_), n);
  // The five values all differ, so a field that is zeroed or swapped when the received mark is
  // written back shows up in the checks below.
  auto set_routing = [](msgbase::FidoMsgHeader& h) {
    h.orig_zone = 2;
    h.dest_zone = 1;
    h.orig_point = 7;
    h.dest_point = 3;
    h.times_read = 4;
    return Status::OK();
  };
  ASSERT_TRUE(msgbase::RewriteFidoHeader(*platform_.fs, path, set_routing).ok());
  Run(std::to_string(n) + "\rQ\r", ReadLoop);
  ASSERT_NE(Output().find("from afar"), std::string::npos);
  msgbase::FidoMsgHeader stored;
  // The rewrite function serves as a reader here: the callback copies the header out and changes
  // nothing.
  ASSERT_TRUE(msgbase::RewriteFidoHeader(*platform_.fs, path, [&](msgbase::FidoMsgHeader& h) {
                stored = h;
                return Status::OK();
              }).ok());
  EXPECT_TRUE(stored.attribute & msgbase::attr::kReceived);
  EXPECT_EQ(stored.orig_zone, 2);
  EXPECT_EQ(stored.dest_zone, 1);
  EXPECT_EQ(stored.orig_point, 7);
  EXPECT_EQ(stored.dest_point, 3);
  EXPECT_EQ(stored.times_read, 4);
}

TEST_P(ReadingTest, KillNeedsTheWholeName) {
  const int own = Post(*s_, "John Smith", "All", "Mine", {"mine"});
  const int other = Post(*s_, "John Smithers", "All", "Not mine", {"not mine"});
  Run(std::to_string(other) + "\rK\rY\r" + std::to_string(own) + "\rK\rY\rQ\r", ReadLoop);
  EXPECT_FALSE(Stored(*s_, other).IsDeleted());
  EXPECT_TRUE(Stored(*s_, own).IsDeleted());
}

TEST_P(ReadingTest, ForeignControlBytesAreShownHarmless) {
  // The name carries a clear-screen sequence, the subject a lone bell, and the text a colour
  // sequence and a title sequence ended by a bell. Removing both sequences whole turns the text
  // into "evil red text".
  Post(*s_, "Mary\x1b[2J", "All", "Sub\x07ject", {"evil \x1b[31mred\x1b]0;title\x07 text"});
  Run("1\rQ\r", ReadLoop);
  const std::string out = Output();
  // Sequences in a message are removed whole: no colour, no title, no clear.
  EXPECT_NE(out.find("evil red text"), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_EQ(out.find("[2J"), std::string::npos);
  EXPECT_NE(out.find("Mary"), std::string::npos);
}

TEST_P(ReadingTest, ControlLinesAreNotShown) {
  Post(*s_, "Mary Jones", "All", "Echo",
       {"\x01MSGID: 1:2/3 1234", "Shown text", "--- Tosser", " * Origin: Far (1:2/3)",
        "SEEN-BY: 1/2", "\x01PATH: 1/2"});
  Run("1\rQ\r", ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("Shown text"), std::string::npos);
  EXPECT_NE(out.find(" * Origin: Far"), std::string::npos);
  for (const char* hidden : {"MSGID", "--- Tosser", "SEEN-BY", "PATH"}) {
    EXPECT_EQ(out.find(hidden), std::string::npos) << hidden;
  }
}

TEST_P(ReadingTest, LongTextPausesAtRow21) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("Line number " + std::to_string(i));
  Post(*s_, "Mary Jones", "All", "Long", lines);
  // Header 4 rows + blank: text starts on row 6; the pause comes after 16 lines.
  Run("1\rCQ\r", ReadLoop);
  const std::string out = Output();
  const size_t pause = out.find("[C]ontinue,[S]top,[N]onstop ? ");
  ASSERT_NE(pause, std::string::npos);
  EXPECT_NE(out.rfind("Line number 16", pause), std::string::npos);
  EXPECT_EQ(out.rfind("Line number 17", pause), std::string::npos);
  // S stops the text.
  Run("1\rSQ\r", ReadLoop);
  EXPECT_EQ(Output().find("Line number 17"), std::string::npos);
}

TEST_P(ReadingTest, MarkReadMarkedAndUnmark) {
  PostFive();
  // The second M on message 1 adds no duplicate, so three M commands leave two entries. They are
  // pairs of area and message number, in the order of marking.
  Run("1\rM\rM\r\rM\rQ\r", ReadLoop);
  ASSERT_EQ(Messages(*s_).marked.size(), 2u);
  EXPECT_EQ(Messages(*s_).marked[0], std::make_pair(1, 1));
  EXPECT_EQ(Messages(*s_).marked[1], std::make_pair(1, 2));
  Output();
  // Enter goes from the first marked message to the second, U drops that one and leaves 1 of 1,
  // and the last U empties the list and ends the command.
  Run("\rU\rU\r", ReadMarked);
  const std::string out = Output();
  EXPECT_NE(out.find("Read Marked [Local chat] [1 of 2]"), std::string::npos);
  EXPECT_NE(out.find("Read Marked [Local chat] [2 of 2]"), std::string::npos);
  EXPECT_NE(out.find("Read Marked [Local chat] [1 of 1]"), std::string::npos);
  EXPECT_NE(out.find("No more marked messages!"), std::string::npos);
  EXPECT_TRUE(Messages(*s_).marked.empty());
  Run("", ReadMarked);
  EXPECT_NE(Output().find("No marked messages!"), std::string::npos);
}

// The filter matches inside the subject and without regard to case: "test" accepts messages 1 and
// 3, so one Enter goes from 1 to 3.
TEST_P(ReadingTest, SearchFilterSkipsOnNext) {
  Post(*s_, "Mary Jones", "All", "A test here", {"one"});
  Post(*s_, "Mary Jones", "All", "Other", {"two"});
  Post(*s_, "Mary Jones", "All", "TEST again", {"three"});
  Run("3\rtest\r99\r", SearchSettings);
  EXPECT_EQ(Messages(*s_).filter.subject, "test");
  Output();
  Run("1\r\rQ\r", ReadLoop);
  EXPECT_EQ(s_->user.last_read[1], 3);
}

TEST_P(ReadingTest, CaptureAppendsToTheMailFile) {
  Post(*s_, "Mary Jones", "All", "Capture me", {"\x01MSGID: x", "Kept line"});
  Run("1\rC\rC\rQ\r", ReadLoop);
  const std::string pack = fs_.ReadFile("PACK1.KT3").value();
  // The text must follow the subject and one blank line directly, so the control line has to be
  // left out altogether, not replaced by an empty line.
  EXPECT_NE(pack.find("Subject: Capture me\r\n\r\nKept line\r\n"), std::string::npos);
  EXPECT_EQ(pack.find("MSGID"), std::string::npos);
  // Searching on from just past the first hit finds the copy made by the second C, which must not
  // overwrite the first.
  EXPECT_NE(pack.find("Kept line", pack.find("Kept line") + 1), std::string::npos);
}

TEST_P(ReadingTest, AreaSelection) {
  struct Case {
    const char* name;
    const char* keys;
    int area;
    const char* expect;
  };
  // An empty expected text is found in any output, so the two successful cases rest on the area
  // number alone.
  const Case kCases[] = {
      {"by number", "2\r", 2, ""},
      {"by name", "echo chat\r", 2, ""},
      {"level too low", "3\rQ\r", 1, "Invalid area number!"},
      {"list", "L\rQ\r", 1, "4. "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SelectArea(*s_, 1);
    Run(c.keys, SelectAreaCommand);
    EXPECT_EQ(s_->area_number, c.area);
    EXPECT_NE(Output().find(c.expect), std::string::npos);
  }
  // In a conference its areas are the visible ones, whatever their levels.
  s_->conference.areas = {1, 3, 4};
  // Area 3 was refused for its level in the table above, but is accepted as a member of the
  // conference. Area 2 goes the other way and leaves the session in 3.
  Run("3\r", SelectAreaCommand);
  EXPECT_EQ(s_->area_number, 3);
  Run("2\rQ\r", SelectAreaCommand);
  EXPECT_EQ(s_->area_number, 3);
  EXPECT_NE(Output().find("Invalid area number!"), std::string::npos);
  s_->conference.areas = {2};
  Run("", SelectAreaCommand);
  EXPECT_NE(Output().find("Sorry, but you cannot select an area from within this subboard."),
            std::string::npos);
}

TEST_P(ReadingTest, MessageWrittenOnOneNodeIsReadOnAnother) {
  std::unique_ptr<Session> other = NewSession(2, "MARY JONES");
  const int n = Post(*other, "Mary Jones", "John Smith", "From node 2", {"Cross-node text"});
  Run(std::to_string(n) + "\rQ\r", ReadLoop);
  EXPECT_NE(Output().find("Cross-node text"), std::string::npos);
}

// Runs the ReadingTest cases once per format. Any value other than kVx is named Fido, so a third
// format needs a name of its own, since GoogleTest insists on unique names.
INSTANTIATE_TEST_SUITE_P(Formats, ReadingTest,
                         ::testing::Values(AreaFormat::kVx, AreaFormat::kFido),
                         [](const auto& info) {
                           return info.param == AreaFormat::kVx ? "Vx" : "Fido";
                         });

// One leading space does not make a control line visible, but two do: " --- tear" is hidden and "
// --- deep" is shown.
TEST(IsShownLineTest, Table) {
  struct Case {
    const char* line;
    bool shown;
  };
  const Case kCases[] = {
      {"plain", true},      {"\x01MSGID", false},   {" \x01X", false},   {"SEEN-BY: 1/2", false},
      {" PATH: 1", false},  {"AREA:FOO", false},    {"--- tear", false}, {" --- tear", false},
      {"  --- deep", true}, {" * Origin: x", true}, {"", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsShownLine(c.line), c.shown);
  }
}

}  // namespace
}  // namespace kite::host
