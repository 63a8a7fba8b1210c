// The sysop's questions to the callers: vote topics (VOTETABLE with its
// OPTIONTABLE answers), one vote per caller and topic kept in the user
// record and tallied from the whole user file on demand, and current-events
// topics (TOPICTABLE), whose comments become messages in the topic's area
// (through the MessageComposer service). Commands 156 to 161.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kite::host {

class Session;
class HostRegistry;

struct VoteTally {
  std::array<uint64_t, 11> counts{};  // [1..10]
  uint64_t voted = 0;
};

void ListTopics(Session& s);        // 156
void CurrentEvents(Session& s);     // 157
void ListVoteTopics(Session& s);    // 158
void ShowResults(Session& s);       // 159
void Vote(Session& s);              // 160
void LogonQuestions(Session& s);    // 161

// Tallies vote topic n over records 1 to the last (`dot` once every 30).
VoteTally TallyVote(Session& s, int n, const std::function<void()>& dot);
// The results of vote topic n, as the ballot and 159 show them.
void ShowTally(Session& s, int n);
// The ballot for vote topic n.
void Ballot(Session& s, int n);

void RegisterVoting(HostRegistry& registry);

}  // namespace kite::host
