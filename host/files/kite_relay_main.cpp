// kite-relay PROGRAM [ARGS...]: runs a file-transfer program (sz, rz) on the
// caller's connection, which the board hands to its transfer batch files as
// standard input and output. On a telnet connection (KITE_LINE=telnet:...)
// the program's bytes are relayed with IAC doubled one way and telnet
// commands taken out the other, so that every byte value crosses intact; on
// any other line the program simply runs in its place.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/telnet_relay.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kite-relay PROGRAM [ARGS...]\n");
    return 2;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!kite::platform::LineIsTelnet(std::getenv("KITE_LINE"))) {
    kite::Status s = kite::platform::ExecProgram(args);
    std::fprintf(stderr, "kite-relay: %s\n", s.ToString().c_str());
    return 127;
  }
  kite::Result<int> code = kite::platform::RunTelnetRelay(0, 1, args);
  if (!code.ok()) {
    std::fprintf(stderr, "kite-relay: %s\n", code.status().ToString().c_str());
    return 127;
  }
  return *code;
}
