/*
 * Drives the voting commands with scripted answers, in both message area formats, and checks the
 * exact screens, the stored votes and the message a comment becomes. The setup builds two vote
 * topics and one current-events topic directly in the control data. The caller is record 2; votes
 * of other users are written straight to the user file, where the tally finds them. The session's
 * record carries over from one run to the next within a test, which is how a second run sees the
 * first one's vote.
 */
#include "host/voting/voting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/messages/message_session_fixture.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

class VotingTest : public MessageSessionTest {
 protected:
  void SetUp() override {
    MessageSessionTest::SetUp();
    RegisterMessageCommands(registry_);
    s_->io().SetPagePause(false);
    VoteEntry colour;
    colour.number = 1;
    colour.name = "Board_colour";
    colour.description = "Which colour scheme do you like best?";
    colour.answers[1] = "Blue and white";
    colour.answers[2] = "Green on black";
    colour.answers[3] = "Amber";
    // Copied after the answers are filled in, so both topics offer the same three. That is why
    // topic 2 asks about food yet lists "Green on black".
    VoteEntry food = colour;
    food.number = 2;
    food.name = "Food";
    food.mandatory = true;
    food.description = "Pizza or pasta?";
    s_->control.votes = {colour, food};
    TopicEntry topic;
    topic.number = 1;
    topic.name = "Board_ideas";
    // Not the caller's current area, which is 1, so the comment test can show that the caller is
    // brought back.
    topic.area = 2;
    topic.vote = 1;
    topic.description = "What should this board carry next?";
    s_->control.topics = {topic};
  }
  // Changes the file only. Used on the caller's own record it would leave the session's copy, and
  // so the "You" mark, as it was.
  void SetVote(uint32_t user, int vote, int answer) {
    UserRecord u = users_->Read(user).value();
    u.vote_answer[static_cast<size_t>(vote)] = static_cast<uint8_t>(answer);
    ASSERT_TRUE(users_->Write(u, user).ok());
  }
};

// Two of three votes show as 67 and one as 33. The caller has not voted, so no row carries a star.
TEST_P(VotingTest, TallyOfAVote) {
  SetVote(1, 1, 2);
  SetVote(3, 1, 2);
  SetVote(4, 1, 3);
  Run("", [](Session& s) { ShowTally(s, 1); });
  EXPECT_EQ(Output(),
            "Standby, Tabulating.....\r\n"
            "TOPIC: Which colour scheme do you like best?\r\n"
            "\r\n"
            "Num  You  Votes  (%)  Name\r\n"
            "---  ---  -----  ---  ----------------------------------\r\n"
            "  1           0    0  Blue and white\r\n"
            "  2           2   67  Green on black\r\n"
            "  3           1   33  Amber\r\n");
  // Nobody has voted on topic 2: every share is 0.
  Run("", [](Session& s) { ShowTally(s, 2); });
  EXPECT_THAT(Output(), HasSubstr("  2           0    0  Green on black\r\n"));
  Run("", [](Session& s) { ShowTally(s, 9); });
  EXPECT_EQ(Output(), "Not found.\r\n");
}

TEST_P(VotingTest, BallotTakesOnlyAnswersWithTextAndWritesTheVoteAtOnce) {
  SetVote(3, 1, 2);
  Run("5\r0\rx\r1\rq\r", [](Session& s) { Ballot(s, 1); });
  const std::string out = Output();
  // Each prompt holds one question mark and so does the topic's description, which is shown once
  // when the ballot opens. A sixth prompt or a second listing would change the count.
  EXPECT_EQ(std::count(out.begin(), out.end(), '?'), 5 + 1);  // five prompts and the question
  // 5 (no text), 0 and x are each refused aloud.
  size_t refused = 0;
  for (size_t at = out.find("Not found.\r\n"); at != std::string::npos;
       at = out.find("Not found.\r\n", at + 1)) {
    ++refused;
  }
  EXPECT_EQ(refused, 3u);
  EXPECT_THAT(out, HasSubstr("Done."));
  // Read back from the file rather than the session, to prove that the vote was saved.
  EXPECT_EQ(users_->Read(2).value().vote_answer[1], 1);
  // The tally moves, and marks the caller's own vote.
  Run("", [](Session& s) { ShowTally(s, 1); });
  const std::string tally = Output();
  // The caller's vote joins the one of record 3, so each answer has 1 of 2: (200 + 2) / 4 = 50.
  EXPECT_THAT(tally, HasSubstr("  1   *       1   50  Blue and white\r\n"));
  EXPECT_THAT(tally, HasSubstr("  2           1   50  Green on black\r\n"));
}

TEST_P(VotingTest, VoteAndResultsMenusListAndQuit) {
  // Lists, opens the ballot of topic 2 and votes 1; the first q leaves the ballot and the second
  // the topic prompt.
  Run("l\r2\r1\rq\rq\r", Vote);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Num  Name                  Description"));
  EXPECT_THAT(out, HasSubstr("  1  Board colour          Which colour scheme do you like best?\r\n"));
  EXPECT_THAT(out, HasSubstr("Topic Number to vote on, [L] to list, or [Q] to quit ? "));
  EXPECT_EQ(users_->Read(2).value().vote_answer[2], 1);
  Run("2\rq\r", ShowResults);
  EXPECT_THAT(Output(), HasSubstr("TOPIC: Pizza or pasta?"));
  // An answer that is no topic number, L or Q is said to be none, at each
  // topic prompt; Enter alone asks again.
  for (auto command : {Vote, ShowResults, CurrentEvents}) {
    Run("r\r\rq\r", command);
    out = Output();
    const size_t said = out.find("Not found.");
    EXPECT_NE(said, std::string::npos) << out;
    // Finding the text just once shows that r was refused and the bare Enter was not.
    EXPECT_EQ(out.find("Not found.", said + 1), std::string::npos) << out;
  }
}

TEST_P(VotingTest, LogonAsksOnlyTheMarkedQuestionsNotYetAnswered) {
  Run("3\rq\r", LogonQuestions);
  std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Please give us your opinion on the following: \r\n\r\n"));
  EXPECT_THAT(out, HasSubstr("TOPIC: Pizza or pasta?"));
  EXPECT_THAT(out, Not(HasSubstr("TOPIC: Which colour")));  // not marked for logon
  EXPECT_EQ(s_->user.vote_answer[2], 3);
  // No input is queued, so the empty output means that the stored answer 3 kept the question from
  // being asked.
  Run("", LogonQuestions);
  EXPECT_EQ(Output(), "");
}

TEST_P(VotingTest, CommentBecomesAMessageInTheTopicsAreaAndOffersTheVote) {
  // In order: topic 1, yes to comment, one line of text, a blank line to end it, s for the editor,
  // yes to vote, answer 2, then q for the ballot and q for the prompt.
  Run("1\ry\rA fine idea.\r\rs\ry\r2\rq\rq\r", CurrentEvents);
  const std::string out = Output();
  EXPECT_THAT(out, HasSubstr("Current Events:"));
  EXPECT_THAT(out, HasSubstr("  1  Board ideas           What should this board carry next?"));
  EXPECT_THAT(out, HasSubstr("Enter comment now. Type a blank line to exit entry mode."));
  EXPECT_THAT(out, HasSubstr("Do you wish to VOTE on this topic as well (Y/N) ? "));
  EXPECT_EQ(users_->Read(2).value().vote_answer[1], 2);
  EXPECT_EQ(s_->area_number, 1);  // back in the caller's own area
  EXPECT_EQ(s_->user.posts, 1);
  ASSERT_TRUE(SelectArea(*s_, 2));
  const msgbase::MessageHeader m = Stored(*s_, 1);
  EXPECT_EQ(m.from, "John Smith");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.subject, "Board ideas");
  // An identification line comes first, then the quoted description and the spacer, then the text
  // the caller typed.
  ASSERT_GE(m.line_count, 4);
  EXPECT_EQ(m.lines[0].substr(0, 17), "\x01MSGID: 8:9999/99");
  EXPECT_EQ(m.lines[1], "> What should this board carry next?");
  EXPECT_EQ(m.lines[2], "   ");
  EXPECT_EQ(m.lines[3], "A fine idea.");
}

TEST_P(VotingTest, CommentOnATopicWithoutItsAreaIsRefused) {
  s_->control.topics[0].area = 99;
  // The q answers the topic prompt: after the refusal neither the editor nor the vote question
  // reads any input.
  Run("1\ry\rq\r", CurrentEvents);
  EXPECT_THAT(Output(), HasSubstr("Area not found - Aborted! Please inform sysop!"));
  Run("7\rq\r", CurrentEvents);
  // The capital F tells this apart from the prompt's own "Not found."; the number 7 did reach the
  // comment step and was refused there.
  EXPECT_THAT(Output(), HasSubstr("Not Found."));
}

// Runs every test of the suite once for each of the two area formats.
INSTANTIATE_TEST_SUITE_P(Formats, VotingTest,
                         testing::Values(msgbase::AreaFormat::kVx, msgbase::AreaFormat::kFido));

}  // namespace
}  // namespace kite::host
