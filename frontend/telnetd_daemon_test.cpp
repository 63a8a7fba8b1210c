// kite-telnetd as a program: real sockets, real child processes, a stand-in kite3.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "msgbase/records/node_record.h"
#include "msgbase/records/record_file.h"
#include "platform/linux/daemon_process.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/net_socket.h"

namespace kite::frontend {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kWaitMs = 10'000;

// Prints what it was started with, echoes lines, and on request leaves through an exit door, marks
// its node in use and dies, or says goodbye.
constexpr char kFakeKite3[] = R"sh(#!/bin/sh
echo "KITE3 node=$1 speed=$2 port=$3 line=$KITE_LINE pid=$$ cwd=$(pwd)"
echo "error output of node $1" >&2
while read line; do
  case "$line" in
    door*) printf 'echo DOOR RAN on %s; read x; echo DOOR GOT $x\r\n' "$1" > KITEDOR$1.BAT; exit 0;;
    crash*) printf '\001' | dd of=NODES.KT3 bs=1 seek=$((417*$1)) conv=notrunc 2>/dev/null
            kill -9 $$;;
    bye*) echo GOODBYE; exit 0;;
    *) echo "GOT $line";;
  esac
done
exit 0
)sh";

std::string Telnetd() {
  const char* build = std::getenv("KITE_BUILD_DIR");
  if (build != nullptr) return std::string(build) + "/frontend/kite-telnetd";
  return (fs::read_symlink("/proc/self/exe").parent_path() / "kite-telnetd").string();
}

// Picks the number the next word after `key` in `text` holds, 0 when absent.
int NumberAfter(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

class TelnetdDaemonTest : public ::testing::Test {
 protected:
  TelnetdDaemonTest() {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("telnetd_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         // Builds of several worktrees run these tests at once: a folder each.
         "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "board");
    kite3_ = (dir_ / "fake-kite3").string();
    std::ofstream(kite3_) << kFakeKite3;
    fs::permissions(kite3_, fs::perms::owner_all);
  }
  ~TelnetdDaemonTest() override {
    if (pid_ > 0) {
      platform::SignalChildGroup(pid_, platform::ChildSignal::kKill);
      (void)platform::WaitChild(pid_, kWaitMs);
    }
    fs::remove_all(dir_);
  }

  fs::path board() const { return dir_ / "board"; }

  // Starts kite-telnetd on a port of `host` the system picks, and learns the port from the first
  // log line.
  void Start(std::vector<std::string> extra, const std::string& host = "127.0.0.1") {
    host_ = host;
    std::string listen = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    platform::SpawnRequest r;
    r.argv = {Telnetd(), "--board", board().string(), "--listen", listen + ":0", "--kite3", kite3_};
    r.argv.insert(r.argv.end(), extra.begin(), extra.end());
    auto pipe = platform::MakePipe();
    ASSERT_TRUE(pipe.ok());
    r.stderr_fd = pipe->second;
    auto pid = platform::SpawnChild(r);
    platform::CloseDescriptor(pipe->second);
    ASSERT_TRUE(pid.ok()) << pid.status().ToString();
    pid_ = *pid;
    log_ = platform::NetClient::Adopt(pipe->first);
    std::string line = LogLine("listening on");
    port_ = NumberAfter(line, listen + ":");
    ASSERT_GT(port_, 0) << line;
  }

  std::unique_ptr<platform::NetClient> Dial() {
    auto c = platform::NetClient::Connect(host_, port_, kWaitMs);
    EXPECT_TRUE(c.ok()) << c.status().ToString();
    return c.ok() ? std::move(c.value()) : nullptr;
  }

  // Reads the daemon's log through the end of the first line holding `text`, and returns that line.
  std::string LogLine(const std::string& text) {
    auto got = log_->ReadUntil(text, kWaitMs);
    EXPECT_TRUE(got.ok()) << "log lacks \"" << text << "\"; so far: " << log_->pending();
    if (!got.ok()) return "";
    auto rest = log_->ReadUntil("\n", kWaitMs);
    std::string line = *got + (rest.ok() ? *rest : "");
    size_t start = line.rfind('\n', line.size() - 2);
    return start == std::string::npos ? line : line.substr(start + 1);
  }

  static std::string Expect(platform::NetClient& c, const std::string& text) {
    auto got = c.ReadUntil(text, kWaitMs);
    EXPECT_TRUE(got.ok()) << "caller did not see \"" << text << "\"; got: " << c.pending();
    return got.ok() ? *got : "";
  }

  fs::path dir_;
  std::string kite3_;
  std::string host_;
  int port_ = 0;
  int pid_ = -1;
  std::unique_ptr<platform::NetClient> log_;
};

TEST_F(TelnetdDaemonTest, CallRunsKite3InTheBoardThroughAnExitDoorAndBack) {
  fs::path node_log = dir_ / "nodes.log";
  Start({"--speed", "9600", "--node-log", node_log.string()});
  auto c = Dial();
  ASSERT_NE(c, nullptr);
  std::string hello = Expect(*c, "\n");
  EXPECT_THAT(hello, HasSubstr("KITE3 node=1 speed=9600 port=1 line=telnet:0"));
  EXPECT_THAT(hello, HasSubstr("cwd=" + fs::canonical(board()).string()));

  ASSERT_TRUE(c->Send("door\n").ok());
  Expect(*c, "DOOR RAN on 1\n");
  ASSERT_TRUE(c->Send("hello\n").ok());
  // The batch file's CR is gone, or the door would have read "hello\r".
  EXPECT_THAT(Expect(*c, "DOOR GOT"), HasSubstr("DOOR GOT"));
  EXPECT_EQ(Expect(*c, "\n"), " hello\n");
  EXPECT_THAT(Expect(*c, "\n"), HasSubstr("KITE3 node=1 speed=9600 port=255 line=telnet:0"));
  EXPECT_FALSE(fs::exists(board() / "KITEDOR1.BAT"));

  ASSERT_TRUE(c->Send("bye\n").ok());
  Expect(*c, "GOODBYE\n");
  EXPECT_TRUE(c->WaitClosed(kWaitMs)) << "the call ends when kite3 ends without a door";
  std::string log_line = LogLine("call ended");
  EXPECT_THAT(log_line, HasSubstr("node 1: call ended after"));
  EXPECT_THAT(log_line, HasSubstr(", 1 door"));
  std::ifstream in(node_log);
  std::string node_output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(node_output, "error output of node 1\nerror output of node 1\n")
      << "kite3's error output, both runs, goes to the node log";
  EXPECT_THAT(log_->pending(), Not(HasSubstr("error output")));
}

TEST_F(TelnetdDaemonTest, BusyNoticeAndAKilledKite3FreesItsNode) {
  Start({"--nodes", "1-1"});
  auto first = Dial();
  ASSERT_NE(first, nullptr);
  std::string hello = Expect(*first, "\n");
  int kite3_pid = NumberAfter(hello, "pid=");
  ASSERT_GT(kite3_pid, 0) << hello;

  auto second = Dial();
  ASSERT_NE(second, nullptr);
  // A telnet client talks first; what it sent must not turn the close into a reset that throws the
  // notice away.
  ASSERT_TRUE(second->Send("\xff\xfd\x01\xff\xfb\x18hello\r\n").ok());
  Expect(*second, "All nodes are busy.");
  EXPECT_TRUE(second->WaitClosed(kWaitMs));
  EXPECT_THAT(LogLine("refused"), HasSubstr("refused: all nodes busy"));

  platform::SignalChildGroup(kite3_pid, platform::ChildSignal::kKill);
  EXPECT_TRUE(first->WaitClosed(kWaitMs));
  EXPECT_THAT(LogLine("killed"), HasSubstr("node 1: kite3 killed by signal 9"));

  auto third = Dial();
  ASSERT_NE(third, nullptr);
  EXPECT_THAT(Expect(*third, "\n"), HasSubstr("node=1 "));
}

TEST_F(TelnetdDaemonTest, NodeFileMarksAreHonouredAndAStaleOneIsCleared) {
  platform::LinuxFileSystem lfs;
  std::string nodes = (board() / "NODES.KT3").string();
  {
    auto f = msgbase::RecordFile<msgbase::NodeCodec>::Open(lfs, nodes, platform::Create::kTruncate);
    ASSERT_TRUE(f.ok());
    std::vector<msgbase::NodeRecord> recs(msgbase::kNodeFileRecords);
    recs[2].in_use = true;  // a sysop on the console of node 2
    for (size_t i = 0; i < recs.size(); ++i) ASSERT_TRUE((*f)->Write(i, recs[i]).ok());
  }
  Start({"--nodes", "1-3"});
  auto a = Dial();
  ASSERT_NE(a, nullptr);
  EXPECT_THAT(Expect(*a, "\n"), HasSubstr("node=1 "));
  auto b = Dial();
  ASSERT_NE(b, nullptr);
  EXPECT_THAT(Expect(*b, "\n"), HasSubstr("node=3 "));

  // kite3 on node 1 logs the caller on, then dies before its exit procedures.
  ASSERT_TRUE(a->Send("crash\n").ok());
  EXPECT_TRUE(a->WaitClosed(kWaitMs));
  LogLine("killed by signal 9");
  auto f =
      msgbase::RecordFile<msgbase::NodeCodec>::Open(lfs, nodes, platform::Create::kOpenExisting);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE((*f)->Read(1)->in_use) << "the dead node is free in the node file again";
  EXPECT_TRUE((*f)->Read(2)->in_use) << "the console's node is left alone";
  auto c = Dial();
  ASSERT_NE(c, nullptr);
  EXPECT_THAT(Expect(*c, "\n"), HasSubstr("node=1 "));
}

TEST_F(TelnetdDaemonTest, OneAddressCannotTakeEveryNode) {
  Start({"--nodes", "1-4", "--max-per-address", "2", "--rate", "3/600"});
  auto a = Dial();
  auto b = Dial();
  ASSERT_TRUE(a && b);
  Expect(*a, "\n");
  Expect(*b, "\n");
  auto c = Dial();
  ASSERT_NE(c, nullptr);
  Expect(*c, "Too many calls from your address at once.");
  EXPECT_TRUE(c->WaitClosed(kWaitMs));
  a->Close();
  LogLine("call ended");
  auto d = Dial();  // the fourth attempt in the window
  ASSERT_NE(d, nullptr);
  Expect(*d, "Please wait a minute before calling again.");
  EXPECT_TRUE(d->WaitClosed(kWaitMs));
}

TEST_F(TelnetdDaemonTest, ALogNobodyReadsNeverStallsTheCalls) {
  // Its standard error is a pipe that fills (a stalled ssh session): every refused call adds a
  // line, far more than the pipe holds, and yet each caller is answered at once.
  Start({"--rate", "1/600", "--node-log", (dir_ / "nodes.log").string()});
  auto served = Dial();
  ASSERT_NE(served, nullptr);
  Expect(*served, "KITE3 node=1 ");
  constexpr int kCalls = 3000;
  for (int i = 0; i < kCalls; ++i) {
    auto c = Dial();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->ReadUntil("Please wait a minute", kWaitMs).ok())
        << "call " << i << " was not answered; got: " << c->pending();
  }
  // The reader comes back: the lines kept are there, and those that did not fit are counted.
  EXPECT_THAT(LogLine("log lines dropped"), Not(HasSubstr("refused")));
  ASSERT_TRUE(served->Send("bye\n").ok());
  EXPECT_THAT(LogLine("call ended"), HasSubstr("node 1"));
}

TEST_F(TelnetdDaemonTest, ABoardStartedWhileNobodyReadsTheLogServesItsCaller) {
  // Without --node-log the boards write to the front end's standard error too: kite3 notes every
  // logon there. With that pipe full, a board must go on serving instead of waiting on it.
  Start({"--max-per-address", "1", "--rate", "100000/60"});
  auto first = Dial();
  ASSERT_NE(first, nullptr);
  Expect(*first, "KITE3 node=1 ");
  for (int i = 0; i < 3000; ++i) {
    auto c = Dial();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->ReadUntil("Too many calls", kWaitMs).ok()) << "call " << i;
  }
  first->Close();
  std::unique_ptr<platform::NetClient> next;
  // The front end counts the first call open until it has seen its board end.
  for (int i = 0; i < 200 && next == nullptr; ++i) {
    next = Dial();
    ASSERT_NE(next, nullptr);
    auto line = next->ReadUntil("\n", kWaitMs);
    if (!line.ok() || line->find("KITE3 node=1 ") == std::string::npos) {
      next = nullptr;
      ASSERT_TRUE(platform::WaitChild(pid_, 50).status().IsBusy()) << "kite-telnetd ended";
    }
  }
  ASSERT_NE(next, nullptr) << "the first call never ended: its board waits on the full log";
  ASSERT_TRUE(next->Send("hello\n").ok());
  Expect(*next, "GOT hello");
}

TEST_F(TelnetdDaemonTest, ClosedStandardDescriptorsNeverCarryLogLinesToACaller) {
  // Started by a careless init script with 0, 1 and 2 closed: a connection must not end up as
  // "standard error".
  auto probe = platform::NetListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(probe.ok());
  host_ = "127.0.0.1";
  port_ = (*probe)->port();
  probe->reset();
  platform::SpawnRequest r;
  r.argv = {"/bin/sh",
            "-c",
            "exec <&- >&- 2>&- \"$@\"",
            "sh",
            Telnetd(),
            "--board",
            board().string(),
            "--listen",
            "127.0.0.1:" + std::to_string(port_),
            "--kite3",
            kite3_};
  auto pid = platform::SpawnChild(r);
  ASSERT_TRUE(pid.ok());
  pid_ = *pid;
  std::unique_ptr<platform::NetClient> c;
  for (int i = 0; i < 100 && c == nullptr; ++i) {
    auto try_dial = platform::NetClient::Connect(host_, port_, kWaitMs);
    if (try_dial.ok()) {
      c = std::move(try_dial.value());
    } else {
      // Not listening yet: wait on the child instead of spinning.
      ASSERT_TRUE(platform::WaitChild(pid_, 50).status().IsBusy()) << "kite-telnetd ended";
    }
  }
  ASSERT_NE(c, nullptr);
  EXPECT_THAT(Expect(*c, "\n"), HasSubstr("KITE3 node=1 "));
  ASSERT_TRUE(c->Send("bye\n").ok());
  EXPECT_TRUE(c->WaitClosed(kWaitMs));
  EXPECT_THAT(c->pending(), Not(HasSubstr("call ended")));
  EXPECT_THAT(c->pending(), Not(HasSubstr("error output")));
}

TEST_F(TelnetdDaemonTest, ListensOnIpv6) {
  if (!platform::NetListener::Open("::1", 0).ok()) GTEST_SKIP() << "no IPv6 loopback here";
  Start({}, "::1");
  auto c = Dial();
  ASSERT_NE(c, nullptr);
  EXPECT_THAT(Expect(*c, "\n"), HasSubstr("node=1 "));
  c->Close();
  EXPECT_THAT(LogLine("call ended"), HasSubstr("[::1]:"));
}

TEST_F(TelnetdDaemonTest, SigtermLetsTheCallGoOnForTheGraceTimeThenHangsUp) {
  Start({"--grace", "1"});
  auto c = Dial();
  ASSERT_NE(c, nullptr);
  Expect(*c, "\n");
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  LogLine("stopping");
  EXPECT_FALSE(platform::NetClient::Connect(host_, port_, kWaitMs).ok())
      << "the listener is closed at once";
  ASSERT_TRUE(c->Send("still here\n").ok());
  Expect(*c, "GOT still here\n");
  EXPECT_TRUE(c->WaitClosed(kWaitMs));
  // The stand-in's own error output may reach the log at any point; look for the call's line.
  EXPECT_THAT(LogLine("call ended at shutdown"), HasSubstr("node 1"));
  auto exit = platform::WaitChild(pid_, kWaitMs);
  ASSERT_TRUE(exit.ok());
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  pid_ = -1;
}

// The real board, once it is built and the sample board has its control file: the caller sees the
// logon screen, hangs up, and the node is free again.
TEST_F(TelnetdDaemonTest, RealKite3ShowsTheLogonScreenAndFreesTheNodeAfterHangUp) {
  const char* build = std::getenv("KITE_BUILD_DIR");
  fs::path kite3 = build != nullptr
                       ? fs::path(build) / "host" / "kite3"
                       : fs::read_symlink("/proc/self/exe").parent_path() / ".." / "host" / "kite3";
  fs::path sample = fs::path(KITE_SOURCE_DIR) / "sample";
  if (!fs::exists(kite3) || !fs::exists(sample / "Kite-1.CTL")) {
    GTEST_SKIP() << "needs " << kite3 << " and " << sample / "Kite-1.CTL";
  }
  fs::copy(sample, board(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  kite3_ = fs::canonical(kite3).string();
  Start({"--nodes", "1-2", "--grace", "1"});
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call == 0 ? "first call" : "second call");
    auto c = Dial();
    ASSERT_NE(c, nullptr);
    Expect(*c, "Please enter your FULL name below:");
    c->Close();  // the caller hangs up at the name prompt
    EXPECT_THAT(LogLine(": call ended"), HasSubstr("node 1: call ended"));
  }
  // A call still at the prompt when the front end is told to stop: the line drops after the grace
  // time and kite3 ends the call through its exit procedures.
  auto last = Dial();
  ASSERT_NE(last, nullptr);
  Expect(*last, "Please enter your FULL name below:");
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_TRUE(last->WaitClosed(kWaitMs));
  EXPECT_THAT(LogLine(": call ended"), HasSubstr("node 1: call ended at shutdown"));
  auto exit = platform::WaitChild(pid_, kWaitMs);
  ASSERT_TRUE(exit.ok());
  EXPECT_EQ(exit->code, 0);
  pid_ = -1;

  platform::LinuxFileSystem lfs;
  auto f = msgbase::RecordFile<msgbase::NodeCodec>::Open(lfs, (board() / "NODES.KT3").string(),
                                                         platform::Create::kOpenExisting);
  if (f.ok()) {
    auto rec = (*f)->Read(1);
    ASSERT_TRUE(rec.ok()) << rec.status().ToString();
    EXPECT_FALSE(rec->in_use);
  }
}

}  // namespace
}  // namespace kite::frontend
