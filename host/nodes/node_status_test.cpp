/*
 * Checks the activity texts, the cleaning of names, the two node lists and paging on a board in
 * memory. The fixture's own session is JOHN SMITH on node 1; other nodes come from a second
 * session or from a NodeRecord written straight into the node file. A written record is enough,
 * since the code under test knows other nodes only through that file. The tests then look at the
 * text sent to the line and read the records back.
 */
#include "host/nodes/node_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/nodes/node_text.h"
#include "host/nodes/nodes_fixture.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

// The codes try ranges and the gaps between them: 36 opens 36..37, 45 lies inside 38..47, 161
// closes 160..161, and 50, 135 and 700 belong to no range. Only menu 1 has a name, so 600, which
// asks for menu 100, gives an empty one and leaves two blanks in "at the  menu". The expected
// texts must match the table letter for letter, spelling included.
TEST(ActivityText, TableCodesMenusDoorsAndUnknown) {
  msgbase::HostConfig config;
  config.menu_names[1] = "Main";
  struct Case {
    int code;
    const char* door;
    const char* text;
  } const kCases[] = {
      {0, "", "logging on"},
      {36, "", "maintaining conferences"},
      {45, "", "displaying statistics"},
      {50, "", "Unknown"},
      {53, "", "swiching message areas"},
      {102, "", "listing directories"},
      {131, "", "sysop file maint function"},
      {135, "", "Unknown"},
      {152, "", "in multiuser chat"},
      {161, "", "voting"},
      {12, "Space\x1b[2JGame", "In Door: Space.[2JGame"},
      {254, "busy elsewhere", "busy elsewhere"},
      {501, "", "at the Main menu"},
      {600, "", "at the  menu"},
      {700, "", "Unknown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    NodeRecord r;
    r.activity = static_cast<uint16_t>(c.code);
    r.door_name = c.door;
    EXPECT_EQ(ActivityText(r, config), c.text);
  }
}

TEST(NodeText, PrintableDropsControlsAndHighBytes) {
  // The literal is split after \x9b because a hex escape takes in all hex digits that follow, and
  // "b" is one. ESC, the bell and 0x9B each become one dot; the "[5m" behind the ESC stays as
  // plain text.
  EXPECT_EQ(Printable("a\x1b[5m\a\x9b" "b"), "a.[5m..b");
  EXPECT_EQ(ShownName("JOHN\x07 SMITH"), "John. Smith");
}

class NodeStatusTest : public NodesTest {};

TEST_F(NodeStatusTest, WhoIsOnShowsEveryNodeInUseWithItsActivity) {
  platform::ScriptedLine other_line;
  auto other = MakeSession(2, &other_line, "MARY\x1b[31m JONES");
  // 52 is "reading messages" in the table. Update changes this one field, so `in_use` and the name
  // set by MakeSession remain.
  ASSERT_TRUE(s_->nodes->Update(2, [](NodeRecord& r) { r.activity = 52; }).ok());
  NodeRecord chatting;
  chatting.in_use = true;
  chatting.in_chat = true;
  chatting.chat_channel = 7;
  chatting.user_name = "CHATTY";
  // Node 10 is the last one shown; together with node 11 below it pins both sides of the limit.
  ASSERT_TRUE(s_->nodes->Write(chatting, 10).ok());
  NodeRecord door;
  door.in_use = true;
  door.user_name = "DOORMAN";
  door.activity = 12;
  door.door_name = "Space Game";
  ASSERT_TRUE(s_->nodes->Write(door, 3).ok());
  NodeRecord beyond = door;
  // This record is in use as well, so nothing but kShownNodes can keep it off the list.
  ASSERT_TRUE(s_->nodes->Write(beyond, 11).ok());
  Run(151);
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("Who's on other nodes: "));
  EXPECT_THAT(out, HasSubstr("JOHN SMITH"));
  EXPECT_THAT(out, HasSubstr(" is currently at the Main menu"));
  EXPECT_THAT(out, HasSubstr("MARY.[31m JONES"));
  EXPECT_THAT(out, HasSubstr(" is currently reading messages"));
  EXPECT_THAT(out, HasSubstr(" is currently in door Space Game"));
  EXPECT_THAT(out, HasSubstr(" is currently chatting in channel 7"));
  EXPECT_THAT(out, Not(HasSubstr("Node: 11")));
  // The " J" ties the check to the name, so that a colour sequence sent by the board itself would
  // not count as a failure.
  EXPECT_THAT(out, Not(HasSubstr("\x1b[31m J")));
}

TEST_F(NodeStatusTest, SystemStatusListsLogonTimesAtColumn35) {
  line_.ClearOutput();
  // The label goes out in two colours and the time in a third. With ANSI on, colour sequences
  // could stand between the pieces, and neither the search for the row nor the offset of 34 would
  // hold.
  s_->io().SetAnsi(false);
  Run(163);
  const std::string out = line_.output();
  EXPECT_THAT(out, HasSubstr("Current system status: "));
  const std::string row = "Node: 1  JOHN SMITH";
  const size_t at = out.find(row);
  ASSERT_NE(at, std::string::npos) << out;
  // Offset 34 is column 35, and 19 is the length of the logon time that MakeSession stores.
  EXPECT_EQ(out.substr(at + 34, 19), "25 Dec 26  05:00:00");
}

TEST_F(NodeStatusTest, PageAsksAgainForBadNumbersAndMarksTheTarget) {
  platform::ScriptedLine other_line;
  auto other = MakeSession(2, &other_line, "MARY JONES");
  // 0, 25 and x are each refused and asked again, 2 is taken and y confirms it: four prompts in
  // all.
  line_.AddInput("0\r25\rx\r2\ry\r");
  PageNode(*s_);
  const std::string out = line_.output();
  size_t prompts = 0;
  for (size_t p = out.find("Page which node #"); p != std::string::npos;
       p = out.find("Page which node #", p + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 4u);
  EXPECT_THAT(out, HasSubstr("Page Mary Jones (Y/N) ? "));
  EXPECT_THAT(out, HasSubstr("Sending a page to Mary Jones."));
  EXPECT_THAT(out, HasSubstr("The page will be recieved as soon as Mary Jones returns to one"));
  // The mark is the number of the sending node, which is 1 here.
  EXPECT_EQ(Node(2).paged_by, 1);
}

TEST_F(NodeStatusTest, PagesOfNodeTenOrFreeOrBusyNodesAreNotSentAndSaySo) {
  NodeRecord ten;
  ten.in_use = true;
  // In use and at a menu: the number 10 alone is the reason this node cannot be paged.
  ten.at_menu = true;
  ten.user_name = "TEN";
  ASSERT_TRUE(s_->nodes->Write(ten, 10).ok());
  NodeRecord busy = ten;
  busy.at_menu = false;
  busy.user_name = "MARY JONES";
  ASSERT_TRUE(s_->nodes->Write(busy, 3).ok());
  struct Case {
    const char* answer;
    const char* told;
  };
  // 12 is accepted by the prompt's own range of 1 to 24 and refused after it. Node 5 has no record
  // written, so it reads as free. The x case needs the q behind it, because a bad answer only
  // brings the prompt back.
  const Case kCases[] = {
      {"10\r", "Pages reach nodes 1 to 9 only."},
      {"12\r", "Pages reach nodes 1 to 9 only."},
      {"5\r", "Nobody is on node 5."},
      {"3\r", "Mary Jones on node 3 is busy and cannot be paged now."},
      {"x\rq\r", "There is no node X."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    line_.ClearOutput();
    line_.AddInput(c.answer);
    PageNode(*s_);
    EXPECT_THAT(line_.output(), Not(HasSubstr("Sending a page")));
    EXPECT_THAT(line_.output(), HasSubstr(c.told));
  }
  EXPECT_EQ(Node(10).paged_by, 0);
  EXPECT_EQ(Node(3).paged_by, 0);
}

TEST_F(NodeStatusTest, PageNoticeIsClearedWhetherAcceptedOrNot) {
  platform::ScriptedLine other_line;
  auto other = MakeSession(2, &other_line, "MARY JONES");
  ASSERT_TRUE(s_->nodes->Update(1, [](NodeRecord& r) { r.paged_by = 2; }).ok());
  // The answer tried is a refusal; the field has to be 0 afterwards all the same, as CheckPage
  // clears it before it looks at the answer.
  line_.AddInput("n\r");
  CheckPage(*s_);
  EXPECT_THAT(line_.output(),
              HasSubstr("You are being paged to enter CHAT by Mary Jones on node #2!"));
  EXPECT_THAT(line_.output(), HasSubstr("\a\a"));
  EXPECT_EQ(Node(1).paged_by, 0);
  line_.ClearOutput();
  CheckPage(*s_);  // nothing waiting: nothing shown
  EXPECT_EQ(line_.output(), "");
}

TEST_F(NodeStatusTest, ARecordUpdateHoldsTheRecordLockFromReadToWrite) {
  // A second handle on the same file plays the part of another node that wants the record.
  auto other = fs_.Open(msgbase::kNodeFileName, platform::Access::kReadWrite,
                        platform::Create::kOpenExisting);
  ASSERT_TRUE(other.ok());
  Status during;
  ASSERT_TRUE(s_->nodes
                  ->Update(1,
                           [&](NodeRecord& r) {
                             // Record 1 starts one record size into the file, so offset and length
                             // are the same number. kNoWait matters: the lock is asked for while
                             // Update still holds it, and a waiting request could not be granted
                             // until this callback returns.
                             during = (*other)->Lock(msgbase::kNodeRecordSize,
                                                     msgbase::kNodeRecordSize,
                                                     platform::LockMode::kExclusive,
                                                     platform::Wait::kNoWait);
                             r.activity = 77;
                           })
                  .ok());
  EXPECT_TRUE(during.IsBusy()) << during.ToString();
  EXPECT_EQ(Node(1).activity, 77);
  // The activity mark of the dispatcher keeps a page that came in meanwhile.
  ASSERT_TRUE(s_->nodes->Update(1, [](NodeRecord& r) { r.paged_by = 3; }).ok());
  // The page was stored just before, so a mark that wrote back an older copy of the record would
  // set `paged_by` to 0 again.
  s_->MarkActivity(505, true);
  EXPECT_EQ(Node(1).paged_by, 3);
  EXPECT_EQ(Node(1).activity, 505);
}

}  // namespace
}  // namespace kite::host
