// CPU time of a node that waits for a key for 10 s on a telnet connection,
// without a console (as under the front end) and with one (status bar redraws).
// Goal: well under 0.5 % of one core.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "bench/loopback_call.h"
#include "host/io/session_io.h"
#include "platform/fake/fake_console.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_input_waiter.h"
#include "platform/linux/linux_line_telnet.h"

using namespace kite;

namespace {

// Gives the CPU share in percent, or -1 when the call or the port can't be opened.
double IdleRun(bool with_console, int seconds) {
  Result<bench::LoopbackCall> call = bench::OpenLoopbackCall();
  if (!call.ok()) {
    std::printf("loopback call: %s\n", call.status().ToString().c_str());
    return -1;
  }

  platform::LinuxClock clock;
  platform::LinuxInputWaiter waiter(&clock);
  platform::LinuxTelnetLine line(call->conn.fd);
  platform::FakeConsole console(with_console);
  platform::Platform p;
  p.clock = &clock;
  p.line = &line;
  p.console = &console;
  p.waiter = &waiter;
  host::IoSettings settings;
  settings.port_speed = 19200;
  host::SessionIo io(p, settings, nullptr);
  if (!io.OpenPort().ok()) return -1;

  // This key is what ends WaitKey below. The thread starts before the clocks are read, so the wall
  // time can come out slightly under `seconds`.
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    call->client->Send("x");
  });
  // std::clock adds up the CPU time of all threads in the process, so the caller thread counts
  // too, though it sleeps nearly throughout. 0.02 s of CPU over 10 s of wall time gives 0.2 %.
  const std::clock_t cpu0 = std::clock();
  const auto wall0 = std::chrono::steady_clock::now();
  const uint8_t key = io.WaitKey();
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // The thread uses `call` by reference, so it must end before this function returns; destroying a
  // thread still joinable would also terminate the program.
  caller.join();
  std::printf(
      "idle %s: key '%c' after %.2f s wall, %.4f s CPU = %.3f %% of one core"
      " (%d screen shows)\n",
      with_console ? "with console   " : "without console", key, wall, cpu, 100.0 * cpu / wall,
      console.show_count());
  // The line works on this descriptor, so it is shut down before the descriptor is closed.
  line.Deinit();
  platform::CloseDescriptor(call->conn.fd);
  return 100.0 * cpu / wall;
}

}  // namespace

// The runs follow one another because the CPU clock covers the whole process. The goal is only
// printed: the exit code is 0 whatever the figures.
int main() {
  IdleRun(false, 10);
  IdleRun(true, 10);
  std::printf("goal: < 0.5 %%\n");
  return 0;
}
