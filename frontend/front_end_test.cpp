/*
 * Drives FrontEnd event by event against two in-memory fakes, so no socket, process or file is
 * touched and time is whatever number a test passes in. A test opens calls through the fixture,
 * reports child exits using the pids the fake host handed out, and then reads what the fakes
 * recorded: starts, notices, hang-ups, signals, log lines and node claims. Conditions on the
 * board, such as a waiting door file or a node in use, are set directly in the fake files. Their
 * timing matters, because a connection already consults node claims and discards a door file left
 * on its node.
 */
#include "frontend/front_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kite::frontend {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using Env = std::vector<std::pair<std::string, std::string>>;

// One successful start as FrontEnd requested it, together with the pid that a test must later
// report as ended.
struct Started {
  std::vector<std::string> argv;
  Env env;
  int fd;
  int pid;
};

// Records each effect instead of performing it. Children never end by themselves: a test has to
// pass their pid to OnChildExit.
class FakeHost : public FrontEndHost {
 public:
  Result<int> Start(const std::vector<std::string>& argv, const Env& env, int fd) override {
    // A failed start uses up neither a pid nor an entry in started, so started.size() counts
    // successful starts only.
    if (fail_starts > 0) {
      --fail_starts;
      return Status::IOError("cannot start " + argv[0], 2);
    }
    int pid = next_pid++;
    started.push_back({argv, env, fd, pid});
    return pid;
  }
  void Refuse(int fd, std::string_view notice) override { refused[fd] = std::string(notice); }
  void HangUp(int fd) override { hung_up.push_back(fd); }
  void Close(int fd) override { closed.push_back(fd); }
  void Signal(int pid, platform::ChildSignal s) override { signals.push_back({pid, s}); }
  void StopListening() override { listening = false; }
  void Log(std::string_view line) override { logs.emplace_back(line); }
  std::string TimeText() override { return "2026-12-22 01:00:00"; }

  // Number of coming Start calls that fail before starts succeed again. Setting it after the board
  // has started makes the door the first thing to fail.
  int fail_starts = 0;
  int next_pid = 100;
  std::vector<Started> started;
  // Keyed by connection, holding the last notice sent to it.
  std::map<int, std::string> refused;
  std::vector<int> hung_up;
  std::vector<int> closed;
  std::vector<std::pair<int, platform::ChildSignal>> signals;
  std::vector<std::string> logs;
  bool listening = true;
};

// Board folder state held in maps and sets. Tests fill it to stage a situation, and the front end
// changes it through the interface.
class FakeBoardFiles : public BoardFiles {
 public:
  Result<std::optional<std::string>> TakeDoorFile(int node) override {
    auto it = doors.find(node);
    if (it == doors.end()) return std::optional<std::string>();
    // The entry is removed before its content is judged, so even a bad door file is taken only
    // once.
    std::string s = it->second;
    doors.erase(it);
    if (s == "<bad>") return Status::Corruption("KITEDOR.BAT: not a plain file");
    return std::optional<std::string>(s);
  }
  void DiscardDoorFile(int node) override {
    // Only a file that was really there is recorded, so the routine discard at the start of each
    // call leaves no trace on a node without one.
    if (doors.erase(node)) discarded.push_back(node);
  }
  Result<bool> NodeInUse(int node) override {
    if (node_file_broken) return Status::IOError("NODES.KT3", 5);
    return in_use.count(node) > 0;
  }
  Status ClearNodeInUse(int node) override {
    // Recorded even when the node was not marked in use, so tests can tell whether the front end
    // asked for the clearing at all.
    cleared.push_back(node);
    in_use.erase(node);
    return Status::OK();
  }
  Result<bool> ClaimNode(int node) override {
    if (claims_broken) return Status::IOError("TELNETD.LCK", 13);
    if (claimed_elsewhere.count(node) > 0) return false;
    claimed.insert(node);
    return true;
  }
  Status ReleaseNode(int node) override {
    claimed.erase(node);
    return Status::OK();
  }

  std::map<int, std::string> doors;
  std::set<int> in_use;
  std::vector<int> discarded;
  std::vector<int> cleared;
  std::set<int> claimed;            // by this front end
  std::set<int> claimed_elsewhere;  // by another front end on the board
  bool node_file_broken = false;
  bool claims_broken = false;
};

// The limits count by address without the port, so two peers with the same last byte and different
// ports are one caller to them.
platform::PeerAddress Peer(uint8_t last, int port = 40000) {
  platform::PeerAddress p;
  p.bytes = {10, 0, 0, last};
  p.ip = "10.0.0." + std::to_string(last);
  p.port = port;
  return p;
}

platform::ChildExit Exited(int pid, int code = 0) { return {pid, false, code}; }
platform::ChildExit Killed(int pid, int sig) { return {pid, true, sig}; }

class FrontEndTest : public ::testing::Test {
 protected:
  FrontEndTest() {
    settings_.kite3_path = "/opt/kite/kite3";
    settings_.first_node = 1;
    settings_.last_node = 3;
    settings_.max_per_address = 10;
    settings_.rate_count = 100;
    // Needed even for the default settings: it creates the first FrontEnd, which copies settings_
    // at that moment. Later changes to settings_ have no effect until the next Reset.
    Reset();
  }
  // Rebuilds the front end after a test changed settings_.
  void Reset() { front_ = std::make_unique<FrontEnd>(settings_, &host_, &files_); }
  // Connects fd from its own address, so that only the test's limit applies.
  int Call(int fd, int64_t now = 0) {
    front_->OnConnection(fd, Peer(static_cast<uint8_t>(fd)), now);
    // This is the pid of the latest successful start. When the call is refused, it is therefore
    // the pid of an earlier call, or -1 if nothing has been started.
    return host_.started.empty() ? -1 : host_.started.back().pid;
  }
  const Started& Last() { return host_.started.back(); }

  TelnetdSettings settings_;
  FakeHost host_;
  FakeBoardFiles files_;
  // Declared after the fakes so that it is destroyed before them, since it holds pointers to both.
  std::unique_ptr<FrontEnd> front_;
};

TEST_F(FrontEndTest, StartsKite3OnTheLowestFreeNodeWithTheConnectionAsItsLine) {
  settings_.first_node = 3;
  settings_.last_node = 5;
  settings_.speed = 19200;
  settings_.port = 2;
  Reset();
  Call(7);
  ASSERT_EQ(host_.started.size(), 1u);
  EXPECT_THAT(Last().argv, ElementsAre("/opt/kite/kite3", "3", "19200", "2"));
  // The caller's address goes with it, for the board's caller log.
  EXPECT_THAT(Last().env,
              ElementsAre(std::pair<std::string, std::string>("KITE_LINE", "telnet:0"),
                          std::pair<std::string, std::string>("KITE_CALLER_ADDRESS", "10.0.0.7")));
  EXPECT_EQ(Last().fd, 7);
  EXPECT_TRUE(front_->nodes().IsBusy(3));
  EXPECT_EQ(front_->active_calls(), 1);
}

TEST_F(FrontEndTest, NodeInUseInTheNodeFileIsSkipped) {
  files_.in_use = {1, 3};
  Call(7);
  EXPECT_EQ(Last().argv[1], "2");
  // Emptied so that any entry after the next call would be a new start. Node 2 stays busy in the
  // front end's own table, while nodes 1 and 3 are in use in the node file.
  host_.started.clear();
  Call(8);
  EXPECT_TRUE(host_.started.empty());
  EXPECT_EQ(host_.refused[8], kBusyNotice) << "node 3 is taken elsewhere";
}

TEST_F(FrontEndTest, NodesClaimedByAnotherFrontEndAreSkippedAndOwnClaimsReleased) {
  files_.claimed_elsewhere = {1};
  files_.in_use = {2};  // a console session: no claim of ours may stay on it
  // Node 1 is refused at the claim. Node 2 is claimed, found in use in the node file and released
  // again, which leaves node 3.
  int pid = Call(7);
  EXPECT_EQ(Last().argv[1], "3");
  EXPECT_EQ(files_.claimed, std::set<int>{3});
  front_->OnChildExit(Exited(pid), 0);
  EXPECT_TRUE(files_.claimed.empty()) << "the claim ends with the call";

  host_.fail_starts = 1;
  Call(8);
  EXPECT_TRUE(files_.claimed.empty()) << "nor does a claim outlive a failed start";
}

TEST_F(FrontEndTest, WithoutTheClaimFileTheNodeFileAloneDecides) {
  files_.claims_broken = true;
  files_.in_use = {1};
  Call(7);
  EXPECT_EQ(Last().argv[1], "2");
  // The first log line is the failed claim on node 1. The node file then rules that node out, and
  // node 2 is accepted although its claim fails as well.
  EXPECT_THAT(host_.logs.front(), HasSubstr("TELNETD.LCK"));
}

TEST_F(FrontEndTest, UnreadableNodeFileDoesNotLockCallersOut) {
  files_.node_file_broken = true;
  Call(7);
  ASSERT_EQ(host_.started.size(), 1u);
  EXPECT_EQ(Last().argv[1], "1");
  EXPECT_THAT(host_.logs.front(), HasSubstr("node file"));
}

TEST_F(FrontEndTest, BusyNoticeWhenEveryNodeIsTakenAndAFreedNodeIsReused) {
  int p1 = Call(7);
  int p2 = Call(8);
  int p3 = Call(9);
  Call(10);
  EXPECT_EQ(host_.started.size(), 3u);
  EXPECT_EQ(host_.refused[10], kBusyNotice);
  EXPECT_THAT(host_.logs.back(), HasSubstr("10.0.0.10:40000 refused: all nodes busy"));

  // The call began at 0 ms, so 65,000 ms is logged as 65 s. Exit code 0 without a door file is a
  // regular end, for which the node file is left alone.
  front_->OnChildExit(Exited(p2), 65'000);
  EXPECT_THAT(host_.hung_up, ElementsAre(8));
  EXPECT_THAT(host_.closed, ElementsAre(8));
  EXPECT_THAT(host_.logs.back(), HasSubstr("10.0.0.8:40000 node 2: call ended after 65 s"));
  EXPECT_TRUE(files_.cleared.empty()) << "kite3 freed its own node";
  Call(11);
  EXPECT_EQ(Last().argv[1], "2");
  (void)p1;
  (void)p3;
}

TEST_F(FrontEndTest, PerAddressLimitLeavesNodesForOtherHosts) {
  settings_.max_per_address = 2;
  Reset();
  front_->OnConnection(7, Peer(1, 5001), 0);
  front_->OnConnection(8, Peer(1, 5002), 0);
  int second = Last().pid;
  front_->OnConnection(9, Peer(1, 5003), 0);
  EXPECT_EQ(host_.started.size(), 2u);
  EXPECT_EQ(host_.refused[9], kTooManyNotice);
  EXPECT_THAT(host_.logs.back(), HasSubstr("refused: 2 calls already open from 10.0.0.1"));

  front_->OnConnection(10, Peer(2), 0);
  EXPECT_EQ(Last().argv[1], "3") << "another host still gets the last node";

  // Ending this call frees both node 2 and one of the two places its address may hold. Without the
  // first, all three nodes would still be busy.
  front_->OnChildExit(Exited(second), 1000);
  front_->OnConnection(11, Peer(1, 5004), 1000);
  EXPECT_EQ(Last().fd, 11) << "after one call ends the host may call again";
}

TEST_F(FrontEndTest, RateLimitRefusesAHostThatCallsTooOften) {
  settings_.rate_count = 2;
  settings_.rate_seconds = 60;
  Reset();
  // The comma operator makes the connection happen before the pid is read. Each call ends before
  // the next begins, so only the rate limit can refuse the third.
  int a = (front_->OnConnection(7, Peer(1), 0), Last().pid);
  front_->OnChildExit(Exited(a), 100);
  int b = (front_->OnConnection(8, Peer(1), 200), Last().pid);
  front_->OnChildExit(Exited(b), 300);
  front_->OnConnection(9, Peer(1), 400);
  EXPECT_EQ(host_.refused[9], kTooFrequentNotice);
  EXPECT_THAT(host_.logs.back(), HasSubstr("more than 2 calls in 60 s from 10.0.0.1"));
  // At 60,401 ms the admitted calls from 0 and 200 ms are both more than 60 s old, and so is the
  // refused attempt at 400 ms.
  front_->OnConnection(10, Peer(1), 400 + 60'001);
  EXPECT_EQ(Last().fd, 10);
}

TEST_F(FrontEndTest, ExitDoorRunsWithTheLineThenKite3Resumes) {
  int board = Call(7);
  // Set after the call has started, because OnConnection discards a door file it finds on the
  // node.
  files_.doors[1] = "GAME.EXE 28800 45 0 JOHN SMITH 1\n";
  front_->OnChildExit(Exited(board), 10'000);
  ASSERT_EQ(host_.started.size(), 2u);
  // With sh -c, the argument after the command text becomes $0, so the shell runs under the name
  // of the batch file.
  EXPECT_THAT(Last().argv,
              ElementsAre("/bin/sh", "-c", "GAME.EXE 28800 45 0 JOHN SMITH 1\n", "KITEDOR1.BAT"));
  EXPECT_EQ(Last().fd, 7);
  EXPECT_TRUE(Last().env.empty());
  EXPECT_TRUE(host_.closed.empty()) << "the caller stays connected through the door";
  EXPECT_TRUE(front_->nodes().IsBusy(1));

  // The door's own exit code does not matter: the caller goes back to the board.
  front_->OnChildExit(Exited(Last().pid, 3), 20'000);
  ASSERT_EQ(host_.started.size(), 3u);
  // The last argument is 255 instead of the port, which marks a resumed board. The speed is the
  // default from the settings.
  EXPECT_THAT(Last().argv, ElementsAre("/opt/kite/kite3", "1", "28800", "255"));
  EXPECT_EQ(Last().fd, 7);
  EXPECT_EQ(Last().env.size(), 2u);

  front_->OnChildExit(Exited(Last().pid), 30'000);
  EXPECT_THAT(host_.closed, ElementsAre(7));
  EXPECT_FALSE(front_->nodes().IsBusy(1));
  // The duration runs from the first connection through board, door and resumed board, since the
  // session moves from pid to pid with its start time and door count.
  EXPECT_THAT(host_.logs.back(), HasSubstr("node 1: call ended after 30 s, 1 door"));
}

TEST_F(FrontEndTest, DoorThatCannotStartSendsTheCallerBackToTheBoard) {
  int board = Call(7);
  files_.doors[1] = "MISSING.EXE\n";
  host_.fail_starts = 1;
  front_->OnChildExit(Exited(board), 0);
  // Two successful starts: the first board and the resumed one. The failed door start between them
  // appears only in the log.
  ASSERT_EQ(host_.started.size(), 2u);
  EXPECT_EQ(Last().argv[3], "255");
  EXPECT_THAT(host_.logs.back(), HasSubstr("cannot run the door"));
}

TEST_F(FrontEndTest, AbnormalEndFreesTheNodeEverywhereAndDropsItsDoorFile) {
  const struct {
    const char* name;
    platform::ChildExit (*make)(int pid);
    const char* how;
  } kCases[] = {
      {"killed", [](int pid) { return Killed(pid, 9); }, "kite3 killed by signal 9"},
      {"run-time error", [](int pid) { return Exited(pid, 5); }, "kite3 ended with exit code 5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The fakes are assigned in place, so their addresses stay the same, and Reset then drops the
    // sessions and busy nodes of the previous case.
    host_ = FakeHost();
    files_ = FakeBoardFiles();
    Reset();
    int pid = Call(7);
    // Marked only after the call, otherwise node 1 would have been skipped. Call(8) below gets
    // node 1 only if this mark has been cleared.
    files_.in_use.insert(1);  // kite3 logged the caller on, then died
    files_.doors[1] = "GAME.EXE\n";
    front_->OnChildExit(c.make(pid), 0);
    EXPECT_EQ(host_.started.size(), 1u) << "no door after a failed kite3";
    EXPECT_THAT(files_.discarded, ElementsAre(1));
    EXPECT_THAT(files_.cleared, ElementsAre(1));
    EXPECT_FALSE(front_->nodes().IsBusy(1));
    EXPECT_THAT(host_.closed, ElementsAre(7));
    EXPECT_THAT(host_.logs.back(), HasSubstr(c.how));
    Call(8);
    EXPECT_EQ(Last().argv[1], "1") << "the node is free for the next caller";
  }
}

TEST_F(FrontEndTest, BadDoorFileEndsTheCallAndFreesTheNode) {
  int pid = Call(7);
  files_.doors[1] = "<bad>";
  front_->OnChildExit(Exited(pid), 0);
  EXPECT_EQ(host_.started.size(), 1u);
  // The board exited with 0 here, yet the node is cleared, because a door exit leaves it marked in
  // use and no resumed board will free it.
  EXPECT_THAT(files_.cleared, ElementsAre(1));
  EXPECT_THAT(host_.logs.back(), HasSubstr("door not run"));
}

TEST_F(FrontEndTest, StaleDoorFileIsRemovedBeforeANewCall) {
  files_.doors[2] = "OLD.EXE\n";
  Call(7);
  Call(8);
  // The first call lands on node 1, where nothing is waiting; the second reaches node 2 and
  // removes the old file before its board starts.
  EXPECT_THAT(files_.discarded, ElementsAre(2));
}

TEST_F(FrontEndTest, Kite3ThatCannotStartGetsANoticeAndFreesTheNode) {
  host_.fail_starts = 1;
  Call(7);
  EXPECT_EQ(host_.refused[7], kCannotStartNotice);
  EXPECT_FALSE(front_->nodes().IsBusy(1));
  // The text comes from the front end's own log line. The fake's error names the full path and
  // would not match.
  EXPECT_THAT(host_.logs.back(), HasSubstr("cannot start kite3"));
  EXPECT_EQ(front_->active_calls(), 0);
}

TEST_F(FrontEndTest, UnknownChildIsIgnored) {
  Call(7);
  // The fake host numbers children from 100, so 4242 belongs to no session.
  front_->OnChildExit(Exited(4242), 0);
  EXPECT_EQ(front_->active_calls(), 1);
  EXPECT_TRUE(host_.closed.empty());
}

TEST_F(FrontEndTest, StopLetsCallsFinishWithinGraceThenHangsUpTerminatesAndKills) {
  settings_.grace_seconds = 30;
  Reset();
  int a = Call(7);
  int b = Call(8);
  front_->OnStop(1000);
  EXPECT_FALSE(host_.listening);
  EXPECT_FALSE(front_->Finished());
  // Stop at 1,000 ms plus 30 s of grace gives 31,000 ms.
  EXPECT_EQ(front_->NextDeadlineMs(), 31'000);
  Call(9, 2000);
  EXPECT_EQ(host_.refused[9], kBusyNotice) << "no new calls while stopping";

  // A call that ends inside the grace time ends as usual, through a door too.
  files_.doors[1] = "GAME.EXE\n";
  // The call now runs under the door's pid, so the later timer stages signal that pid and not the
  // board's.
  front_->OnChildExit(Exited(a), 5000);
  ASSERT_EQ(Last().argv[0], "/bin/sh");
  int door = Last().pid;

  front_->OnTimer(30'999);
  EXPECT_TRUE(host_.hung_up.empty());
  front_->OnTimer(31'000);
  EXPECT_THAT(host_.hung_up, UnorderedElementsAre(7, 8))
      << "the lines drop at the end of the grace time";
  EXPECT_TRUE(host_.signals.empty()) << "kite3 first sees the carrier drop";

  // One OnTimer call advances the shutdown by at most one stage, and the next deadline counts from
  // the time passed in: terminate at 36,000 ms, kill at 41,000 ms.
  front_->OnTimer(31'000 + kHangupToTerminateMs);
  ASSERT_EQ(host_.signals.size(), 2u);
  EXPECT_EQ(host_.signals[0].second, platform::ChildSignal::kTerminate);
  front_->OnTimer(31'000 + kHangupToTerminateMs + kTerminateToKillMs);
  ASSERT_EQ(host_.signals.size(), 4u);
  EXPECT_EQ(host_.signals[3].second, platform::ChildSignal::kKill);

  // After the hang-up a door is not followed by a resumed kite3; its node is freed.
  size_t starts = host_.started.size();
  front_->OnChildExit(Exited(door), 42'000);
  EXPECT_EQ(host_.started.size(), starts);
  // Checked before the second call ends, because its kill by signal clears node 2 as well.
  EXPECT_THAT(files_.cleared, ElementsAre(1));
  EXPECT_FALSE(front_->Finished());
  front_->OnChildExit(Killed(b, 9), 42'000);
  EXPECT_TRUE(front_->Finished());
  EXPECT_EQ(front_->NextDeadlineMs(), -1);
}

TEST_F(FrontEndTest, SecondStopDropsTheLinesAtOnce) {
  settings_.grace_seconds = 600;
  Reset();
  Call(7);
  front_->OnStop(0);
  EXPECT_TRUE(host_.hung_up.empty());
  // The second stop brings the deadline forward from 600,000 ms to 10 ms and runs the timer
  // itself, so the hang-up needs no separate OnTimer call.
  front_->OnStop(10);
  EXPECT_THAT(host_.hung_up, ElementsAre(7));
}

TEST_F(FrontEndTest, StopWithoutCallsIsFinishedAtOnce) {
  // Finished needs only the stopping state and an empty session map, so the grace time is not
  // waited out when nobody is connected.
  front_->OnStop(0);
  EXPECT_TRUE(front_->Finished());
}

}  // namespace
}  // namespace kite::frontend
