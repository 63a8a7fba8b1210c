// A telnet call over loopback for the benchmarks that serve it in this
// process: the caller's end and the accepted end the board's line reads.
#pragma once

#include <memory>
#include <utility>

#include "platform/linux/net_socket.h"

namespace kite::bench {

struct LoopbackCall {
  std::unique_ptr<platform::NetListener> listener;
  std::unique_ptr<platform::NetClient> client;  // the caller
  platform::AcceptedConnection conn;            // the board's end; its fd is the caller's to close
};

// Listens on a free loopback port, connects to it and takes the connection
// (waiting up to 5 s for it).
inline Result<LoopbackCall> OpenLoopbackCall() {
  auto listener = platform::NetListener::Open("127.0.0.1", 0);
  if (!listener.ok()) return listener.status();
  auto client = platform::NetClient::Connect("127.0.0.1", (*listener)->port(), 2000);
  if (!client.ok()) return client.status();
  Result<platform::AcceptedConnection> conn = Status::NotFound("no connection came");
  for (int i = 0; i < 100 && !conn.ok(); ++i) {
    platform::WaitReadable({(*listener)->fd()}, 50);
    conn = (*listener)->Accept();
  }
  if (!conn.ok()) return conn.status();
  return LoopbackCall{std::move(*listener), std::move(*client), *conn};
}

}  // namespace kite::bench
