// Throughput of a 200 KB ANSI screen sent through SessionIo to a caller over
// loopback telnet (the caller reads in another thread). Goal: >= 20 MB/s.
#include <chrono>
#include <cstdio>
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

// About 200 KB of coloured text lines with box characters, as an .ANS screen has.
std::string AnsiScreen() {
  std::string s;
  int colour = 0;
  while (s.size() < 200 * 1024) {
    s += "\033[" + std::to_string(colour % 2) + ";" + std::to_string(30 + colour % 8) + "m";
    s += "\xDA\xC4\xC4\xBF Message area ";
    s += std::to_string(colour);
    s += " \xB3 some text of a listing line that fills the width \xB3\xB0\xB1\xB2\r\n";
    ++colour;
  }
  return s;
}

int Run(bool with_console) {
  Result<bench::LoopbackCall> call = bench::OpenLoopbackCall();
  if (!call.ok()) return 1;

  platform::LinuxClock clock;
  platform::LinuxInputWaiter waiter(&clock);
  platform::LinuxTelnetLine line(call->conn.fd);
  platform::Platform p;
  p.clock = &clock;
  p.line = &line;
  p.waiter = &waiter;
  platform::FakeConsole console(true);
  if (with_console) p.console = &console;  // the sysop's screen mirrors everything
  host::IoSettings settings;
  settings.port_speed = 19200;
  host::SessionIo io(p, settings, nullptr);
  if (!io.OpenPort().ok()) return 1;
  io.SetAnsi(true);
  io.SetPagePause(false);

  const std::string screen = AnsiScreen();
  constexpr int kRepeats = 50;
  constexpr std::string_view kEnd = "--end of bench--";
  size_t received = 0;
  std::thread caller([&] {
    auto got = call->client->ReadUntil(kEnd, 60000);
    if (got.ok()) received = got->size();
  });

  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < kRepeats; ++r) {
    // Screens are sent the way a text file is shown: line by line.
    size_t pos = 0;
    while (pos < screen.size()) {
      const size_t eol = screen.find("\r\n", pos);
      io.SendLine(std::string_view(screen).substr(pos, eol - pos));
      pos = eol + 2;
    }
  }
  io.SendText(kEnd);
  line.FlushOutput();
  caller.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double mb = static_cast<double>(screen.size()) * kRepeats / (1024.0 * 1024.0);
  std::printf("output %s: %d x %zu bytes (%.1f MB) in %.3f s = %.1f MB/s (%zu bytes received)\n",
              with_console ? "with console   " : "without console", kRepeats, screen.size(), mb,
              secs, mb / secs, received);
  line.Deinit();
  platform::CloseDescriptor(call->conn.fd);
  return 0;
}

}  // namespace

int main() {
  if (Run(false) != 0 || Run(true) != 0) return 1;
  std::printf("goal: >= 20 MB/s\n");
  return 0;
}
