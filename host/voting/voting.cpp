/*
 * Lets callers vote on numbered topics and comment on current events, and works out results when
 * they are asked for. One shared prompt reads an answer and hands its number to the ballot, the
 * results or the comment, which look it up themselves and refuse a number that is not there. A
 * vote is one slot in the caller's own record, so voting again replaces the earlier answer and
 * there are no running totals to keep in step. The ballot changes the session's copy and saves it
 * at once, because the tally counts from the user file and would miss an unsaved vote.
 */
#include "host/voting/voting.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "host/core/menu.h"
#include "host/core/services/message_composer.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::RightAligned;

// Table names are written with '_' for a space, as area names are.
std::string Shown(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// The answer to one of the "Topic Number ..., [L] to list, or [Q] to quit"
// prompts: 'L', 'Q', a number, or 0 for anything else.
struct Choice {
  char letter = 0;
  long number = 0;
  bool empty = true;  // nothing typed
};

// Trims and capitalises the answer first, so " l" lists as "L" does. A typed 0 and a word both
// give number 0; `empty` is what lets callers refuse those aloud and pass over a bare Enter.
Choice Ask(SessionIo& io, std::string_view prompt) {
  Colored(io, 11, prompt);
  const std::string answer = msgbase::UpperCase(msgbase::Trim(io.InputText()));
  Choice c;
  c.empty = answer.empty();
  if (answer == "L" || answer == "Q") {
    c.letter = answer[0];
  } else {
    c.number = TextToNumber(answer);
  }
  return c;
}

// Only an answer that begins with Y agrees; Enter alone counts as no.
bool YesTo(SessionIo& io, std::string_view question) {
  io.SendText(question);
  return msgbase::UpperCase(msgbase::Trim(io.InputText())).starts_with("Y");
}

// A topic may name no text file, or one that cannot be found; either way nothing is shown and the
// command goes on.
void ShowFileIfAny(Session& s, const std::string& name) {
  if (!name.empty() && !FindTextFileVariant(s, name).empty()) ShowTextFile(s, name);
}

void Comment(Session& s, int t) {
  SessionIo& io = s.io();
  const TopicEntry* topic = s.control.FindTopic(t);
  if (topic == nullptr || t < 1) {
    ColoredLine(io, 12, "Not Found.");
    return;
  }
  io.SendLine();
  ShowFileIfAny(s, topic->text_file);
  io.SendLine();
  if (!YesTo(io, "Comment on this topic (Y/N) ? ")) return;
  // Checked after the caller agrees but before the editor opens, so nobody types a comment that
  // has no area to go to. Leaving here also skips the offer to vote.
  if (s.control.FindArea(topic->area) == nullptr) {
    ColoredLine(io, 12, "Area not found - Aborted! Please inform sysop!");
    s.Log("   topic " + std::to_string(t) + " names no message area");
    return;
  }
  MessageComposer* composer = s.Service<MessageComposer>();
  if (composer == nullptr) {
    io.SendLine("Comments cannot be written on this board.");
    s.Log("   no message editor for a topic comment");
    return;
  }
  MessageDraft draft;
  draft.area = topic->area;
  draft.to = "All";
  draft.subject = Shown(topic->name);
  // The draft opens with the topic's description as a quote and a spacer line, and the caller's
  // text follows them.
  draft.lines = {"> " + topic->description, "   "};
  draft.intro = "Enter comment now. Type a blank line to exit entry mode.";
  if (composer->ComposeAndSave(s, draft) != 0) {
    s.Log("   commented on topic " + std::to_string(t));
  }
  // Offered even when the comment was not saved. A vote number of 0 means the topic has no ballot
  // linked to it.
  if (topic->vote != 0 && YesTo(io, "Do you wish to VOTE on this topic as well (Y/N) ? ")) {
    Ballot(s, topic->vote);
  }
}

}  // namespace

// Reads the user records afresh on each call and keeps no totals between calls. A failed read is
// fatal, so a partial count is never returned as a result. An empty `dot` is allowed.
VoteTally TallyVote(Session& s, int n, const std::function<void()>& dot) {
  VoteTally t;
  auto count = s.users->Count();
  if (!count.ok()) ThrowFatal(count.status());
  for (uint32_t i = 1; i < *count; ++i) {
    auto r = s.users->Read(i);
    if (!r.ok()) ThrowFatal(r.status());
    const uint8_t answer = r->vote_answer[static_cast<size_t>(n)];
    // Slot value 0 means not voted. The range check also keeps a stray value from indexing past
    // the eleven counters or adding to `voted`.
    if (answer >= 1 && answer <= 10) {
      ++t.counts[answer];
      ++t.voted;
    }
    if (i % 30 == 0 && dot) dot();
  }
  return t;
}

void ShowTally(Session& s, int n) {
  SessionIo& io = s.io();
  // The range is checked before the lookup because n later indexes the caller's `vote_answer`.
  const VoteEntry* v = n >= 1 && n <= msgbase::kMaxVote ? s.control.FindVote(n) : nullptr;
  if (v == nullptr) {
    ColoredLine(io, 12, "Not found.");
    return;
  }
  Colored(io, 14, "Standby, Tabulating.....");
  int dots = 0;
  const VoteTally t = TallyVote(s, n, [&] {
    io.SendText(".");
    ++dots;
  });
  // Backspace, blank, backspace rubs out one progress dot, so exactly as many are sent as were
  // printed.
  for (int i = 0; i < dots; ++i) io.SendText("\b \b");
  io.SendLine();
  io.SendLine("TOPIC: " + v->description);
  io.SendLine();
  ColoredLine(io, 2, "Num  You  Votes  (%)  Name");
  ColoredLine(io, 2, "---  ---  -----  ---  ----------------------------------");
  // The caller's mark comes from the session's record while the counts come from the file; the two
  // agree because the ballot saves each vote at once.
  const uint8_t mine = s.user.vote_answer[static_cast<size_t>(n)];
  for (size_t a = 1; a <= 10; ++a) {
    if (v->answers[a].empty()) continue;
    const uint64_t c = t.counts[a];
    // Rounds to the nearest whole percent in integers: 2 of 3 votes give (400 + 3) / 6 = 67, and 1
    // of 3 gives 203 / 6 = 33. With no votes the division is avoided and the share is 0. Votes for
    // an answer that no longer has text still count in the total, so the shown shares can add up
    // to less than 100.
    const uint64_t pct = t.voted == 0 ? 0 : (c * 200 + t.voted) / (t.voted * 2);
    ColoredLine(io, 15,
                RightAligned(std::to_string(a), 3) + "  " + (mine == a ? " *   " : "     ") +
                    RightAligned(std::to_string(c), 5) + "  " +
                    RightAligned(std::to_string(pct), 3) + "  " + v->answers[a]);
  }
}

void Ballot(Session& s, int n) {
  SessionIo& io = s.io();
  const VoteEntry* v = n >= 1 && n <= msgbase::kMaxVote ? s.control.FindVote(n) : nullptr;
  if (v == nullptr) {
    ColoredLine(io, 12, "Not found.");
    return;
  }
  ShowFileIfAny(s, v->text_file);
  ShowTally(s, n);
  // A vote does not end the ballot. The caller can list the new result or choose again, and leaves
  // with Q.
  for (;;) {
    const Choice c = Ask(io, "Option to choose, [L] to list, or [Q] to quit ? ");
    if (c.letter == 'Q') return;
    if (c.letter == 'L') {
      ShowTally(s, n);
      continue;
    }
    // The range test must come first, since it guards the index into `answers`.
    if (c.number < 1 || c.number > 10 || v->answers[static_cast<size_t>(c.number)].empty()) {
      // Said as for a topic number that is not there, not passed over in silence.
      if (!c.empty) ColoredLine(io, 12, "Not found.");
      continue;
    }
    s.user.vote_answer[static_cast<size_t>(n)] = static_cast<uint8_t>(c.number);
    // At once and merged under the record's lock: the vote must not wait
    // for the end of the call, nor undo another node's change.
    FatalIfError(s.SaveCurrentUser());
    s.Log("   voted on topic " + std::to_string(n));
    io.SendLine("Done.");
  }
}

void ListVoteTopics(Session& s) {
  SessionIo& io = s.io();
  ColoredLine(io, 2, "Num  Name                  Description                               ");
  ColoredLine(io, 2, "---  --------------------  ------------------------------------------");
  for (const VoteEntry& v : s.control.votes) {
    ColoredLine(io, 15,
                RightAligned(std::to_string(v.number), 3) + "  " + msgbase::Fit(Shown(v.name), 20) +
                    "  " + v.description);
  }
}

void ListTopics(Session& s) {
  SessionIo& io = s.io();
  ColoredLine(io, 2,
              "Num  Name                  Description                                       ");
  ColoredLine(io, 2,
              "---  --------------------  --------------------------------------------------");
  for (const TopicEntry& t : s.control.topics) {
    // The name is padded to 22, which takes in the two-blank gap after the 20-wide column of the
    // heading.
    ColoredLine(io, 15,
                RightAligned(std::to_string(t.number), 3) + "  " + msgbase::Fit(Shown(t.name), 22) +
                    t.description);
  }
}

namespace {

// The topic prompt of the vote, results and current-events commands: L lists,
// Q leaves, a number is acted on; any other answer is said not to be a topic.
void TopicPrompt(Session& s, std::string_view prompt, void (*list)(Session&),
                 void (*act)(Session&, int), bool blank_line_first = false) {
  // Leaving a ballot with Q comes back to this prompt, so a second Q is needed to leave the
  // command.
  for (;;) {
    if (blank_line_first) s.io().SendLine();
    const Choice c = Ask(s.io(), prompt);
    if (c.letter == 'Q') return;
    if (c.letter == 'L') {
      list(s);
    } else if (c.number != 0) {
      // Negative and unknown numbers are passed on too; each action has to refuse them itself.
      act(s, static_cast<int>(c.number));
    } else if (!c.empty) {
      ColoredLine(s.io(), 12, "Not found.");
    }
  }
}

}  // namespace

void ShowResults(Session& s) {
  ListVoteTopics(s);
  TopicPrompt(s, "Topic Number to show, [L] to list, or [Q] to quit ? ", ListVoteTopics, ShowTally);
}

void Vote(Session& s) {
  ListVoteTopics(s);
  TopicPrompt(s, "Topic Number to vote on, [L] to list, or [Q] to quit ? ", ListVoteTopics, Ballot);
}

void LogonQuestions(Session& s) {
  SessionIo& io = s.io();
  for (const VoteEntry& v : s.control.votes) {
    // The number is checked here because the next test indexes the caller's answers with it.
    if (!v.mandatory || v.number < 1 || v.number > msgbase::kMaxVote) continue;
    // Leaving the ballot with Q stores nothing, so the slot stays 0 and the question is put again
    // the next time this command runs.
    if (s.user.vote_answer[v.number] != 0) continue;
    io.SendLine("Please give us your opinion on the following: ");
    io.SendLine();
    Ballot(s, v.number);
  }
}

void CurrentEvents(Session& s) {
  SessionIo& io = s.io();
  const int saved = io.color();
  io.SetColor(5);
  io.SendLine();
  io.SendLine("Current Events:");
  io.SendLine();
  // The colour is restored before the list, so only the heading is affected.
  io.SetColor(saved);
  ListTopics(s);
  TopicPrompt(s, "Topic Number to comment on, [L] to list, or [Q] to quit ? ", ListTopics, Comment,
              true);
}

void RegisterVoting(HostRegistry& r) {
  r.Command(156, ListTopics, {.help = "list the current-events topics"});
  r.Command(157, CurrentEvents, {.help = "current events: comment on a topic"});
  r.Command(158, ListVoteTopics, {.help = "list the vote topics"});
  r.Command(159, ShowResults, {.help = "results of a vote"});
  r.Command(160, Vote, {.help = "vote on a topic"});
  r.Command(161, LogonQuestions, {.help = "logon: the questions not yet answered"});
}

}  // namespace kite::host
