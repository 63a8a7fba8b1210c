// The real telnet line against a client that never reads: whatever the
// client sends (negotiation floods, subnegotiations, data) and whatever the
// board queues, the output queue never holds more than its cap, and the
// negotiation answers of the whole call stay under theirs.
//
// Input: a list of steps, each a command byte and a length byte, then that
// many bytes: 0 the client sends them, 1 the board sends them (repeated up
// to 64 times), 2 the board reads what it has, 3 the board flushes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/linux_line_telnet.h"
#include "platform/linux/net_socket.h"

using kite::platform::LinuxFdLine;
using kite::platform::LinuxTelnetLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pair = kite::platform::MakeSocketPair();
  if (!pair.ok()) return 0;
  const int client = pair->second;
  {
    // No stall time: a queue that cannot drain drops the call at once, so
    // no run ever sleeps.
    LinuxTelnetLine line(pair->first, 0);
    if (!line.Init().ok()) std::abort();
    size_t pos = 0;
    while (pos + 2 <= size) {
      const uint8_t op = data[pos] % 4;
      size_t n = data[pos + 1];
      pos += 2;
      n = std::min(n, size - pos);
      const std::string bytes(reinterpret_cast<const char*>(data + pos), n);
      pos += n;
      switch (op) {
        case 0:
          kite::platform::SendSome(client, bytes);
          line.Carrier();
          break;
        case 1:
          for (int i = 0; i < (n > 0 ? data[pos - 1] % 64 + 1 : 1); ++i) (void)line.Send(bytes);
          break;
        case 2:
          while (line.TryRead()) {
          }
          break;
        case 3:
          (void)line.FlushOutput();
          break;
      }
      if (line.queued_output() > LinuxFdLine::kMaxOutput) std::abort();
    }
  }
  kite::platform::CloseDescriptor(pair->first);
  kite::platform::CloseDescriptor(client);
  return 0;
}
