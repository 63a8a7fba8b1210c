// CPU time of a caller who sits in the multi-user chat for 10 s on a telnet
// connection and types nothing: once alone in a quiet channel, once while
// another node posts a line every second. The node polls its mailbox every
// 200 ms and sleeps on the line in between. Goal: below 0.5 % of one core.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "bench/loopback_call.h"
#include "host/core/board_files.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/nodes/chat.h"
#include "host/nodes/nodes_subsystem.h"
#include "msgbase/config/control_file.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_input_waiter.h"
#include "platform/linux/linux_line_telnet.h"

using namespace kite;

namespace {

double ChatRun(const std::string& board, bool busy_channel, int seconds) {
  Result<bench::LoopbackCall> call = bench::OpenLoopbackCall();
  if (!call.ok()) return -1;

  platform::DriveMap drives;
  drives.board_dir = board;
  platform::LinuxFileSystem fs(drives);
  platform::LinuxClock clock;
  platform::LinuxInputWaiter waiter(&clock);
  platform::LinuxTelnetLine line(call->conn.fd);
  platform::Platform p;
  p.fs = &fs;
  p.clock = &clock;
  p.line = &line;
  p.waiter = &waiter;
  host::HostRegistry registry;
  host::RegisterNodes(registry);
  host::Session s(p, registry);
  s.control = msgbase::ParseControlFile(
      "CONFERENCETABLE\r\n1 Main 1 0 0 W 0 B 0\r\nENDCONFERENCETABLE\r\n"
      "ACCESSTABLE\r\n50 Caller 0 0 1 60\r\nENDACCESSTABLE\r\n");
  s.conference = *s.control.FindConference(1);
  s.node = 1;
  s.access = s.control.ApplicableAccess(50);
  host::IoSettings settings;
  settings.port_speed = 19200;
  s.set_io(std::make_unique<host::SessionIo>(p, settings, &s));
  if (!s.io().OpenPort().ok()) return -1;
  s.nodes = std::move(host::NodeFile::Open(fs).value());
  s.caller_log = std::move(host::CallerLog::Open(fs, 1, nullptr).value());
  s.user.name = "IDLE CALLER";
  s.user.access_level = 50;
  s.logged_on = true;
  s.io().StartTimer(host::kTimerLogon);

  std::atomic<bool> done{false};
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    call->client->Send("/q\r");
  });
  std::thread other([&] {
    if (!busy_channel) return;
    auto file = host::ChatFile::Open(fs);
    if (!file.ok()) return;
    for (int i = 0; !done; ++i) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      (void)host::PostLine(**file, 2, 1, "line " + std::to_string(i), "OTHER NODE");
    }
  });
  // The other node's thread is asleep nearly all the time; its posts are
  // counted with the caller's node, which is the stricter figure.
  const std::clock_t cpu0 = std::clock();
  const auto wall0 = std::chrono::steady_clock::now();
  host::RunChat(s);
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  done = true;
  caller.join();
  other.join();
  std::printf("chat %s: %.2f s wall, %.4f s CPU = %.3f %% of one core\n",
              busy_channel ? "with a line a second" : "quiet channel       ", wall, cpu,
              100.0 * cpu / wall);
  line.Deinit();
  platform::CloseDescriptor(call->conn.fd);
  return 100.0 * cpu / wall;
}

}  // namespace

int main() {
  std::string dir = "/tmp/kite-chat-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::printf("cannot make a scratch board folder\n");
    return 1;
  }
  ChatRun(dir, false, 10);
  ChatRun(dir, true, 10);
  std::printf("goal: < 0.5 %%\n");
  return 0;
}
