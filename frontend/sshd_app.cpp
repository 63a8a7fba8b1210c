// kite-telnetd --ssh: the same front end for SSH callers. Each call's SSH
// protocol runs in a relay process of its own (platform/linux/ssh_relay.h);
// the board gets the relay's socket as its telnet line, so node allocation,
// limits, logging, the door cycle and shutdown are the telnet front end's.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/settings.h"
#include "frontend/telnetd_app.h"
#include "platform/linux/net_socket.h"
#include "platform/linux/ssh_relay.h"

namespace kite::frontend {

namespace {

std::string SshUsage() {
  return "usage: kite-telnetd --ssh ADDR:PORT --host-key FILE [options]\n"
         "  --ssh ADDR:PORT        address SSH callers reach; [IPv6]:PORT for IPv6\n"
         "  --host-key FILE        the server's SSH host key; made (mode 0600) when missing\n"
         "  --ssh-user NAME        let in only this SSH user name (default: any); there is\n"
         "                         never an SSH password: callers log on at the board\n"
         "and every option of plain kite-telnetd but --listen:\n" +
         TelnetdUsage();
}

}  // namespace

// Sorts the words in two: the SSH options are kept here, and the rest go through ParseTelnetdArgs,
// so both modes check them alike. The SSH address then takes the place of the telnet one, and
// source.take puts a relay between each caller and the board. Returns 2 for bad options or paths,
// 1 when the host key cannot be opened, and otherwise what RunFrontEnd returns.
int RunSshd(const std::string& self, const std::vector<std::string>& args,
            platform::FileSystem* fs) {
  std::string ssh_address, host_key;
  platform::SshRelayOptions relay;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--ssh" || a == "--host-key" || a == "--ssh-user") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "kite-telnetd: %s needs a value\n%s", a.c_str(), SshUsage().c_str());
        return 2;
      }
      // The conditional below yields the chosen string itself, not a copy, so the assignment
      // reaches it. That needs all three to have the same type.
      const std::string& v = args[++i];
      (a == "--ssh" ? ssh_address : a == "--host-key" ? host_key : relay.guest_user) = v;
    } else if (a == "--listen") {
      // settings.listen is overwritten with the SSH address further down, so an accepted --listen
      // would be silently ignored.
      std::fprintf(stderr, "kite-telnetd: --listen is for telnet; SSH listens on --ssh\n");
      return 2;
    } else {
      // Unknown words go along too, and ParseTelnetdArgs refuses them.
      rest.push_back(a);
    }
  }
  Result<TelnetdSettings> parsed = ParseTelnetdArgs(rest);
  if (!parsed.ok()) {
    std::fprintf(stderr, "kite-telnetd: %s\n%s", parsed.status().message().c_str(),
                 SshUsage().c_str());
    return 2;
  }
  TelnetdSettings settings = *parsed;
  // Answered before the address and key are checked, so help does not need a key file.
  if (settings.help) {
    std::fputs(SshUsage().c_str(), stdout);
    return 0;
  }
  Result<ListenAddress> listen = ParseListenAddress(ssh_address);
  // A missing --ssh address needs no test of its own: the empty text has no colon and fails in
  // ParseListenAddress. When both are wrong, the missing key is reported.
  if (!listen.ok() || host_key.empty()) {
    std::fprintf(stderr, "kite-telnetd: %s\n%s",
                 host_key.empty() ? "--host-key FILE is needed with --ssh"
                                  : listen.status().message().c_str(),
                 SshUsage().c_str());
    return 2;
  }
  settings.listen = *listen;
  if (!PrepareSettings(self, "kite-telnetd", *fs, &settings)) return 2;

  bool created = false;
  // Opened before RunFrontEnd binds the port, so a bad key ends the program before a caller can
  // connect.
  auto server = platform::SshServer::Open(host_key, &created);
  if (!server.ok()) {
    std::fprintf(stderr, "kite-telnetd: %s\n", server.status().ToString().c_str());
    return 1;
  }
  std::fprintf(stderr, "kite-telnetd: %s host key %s: %s\n", created ? "made a new" : "using the",
               host_key.c_str(), (*server)->fingerprint().c_str());

  CallSource source;
  source.program = "kite-telnetd";
  source.first_start_waits = true;
  // Owns conn.fd on every path. The relay is started with conn.fd and pair->second; pair->first is
  // returned as the board's line and belongs to the front end from then on. Capturing by reference
  // works because RunFrontEnd returns before server and relay go out of scope.
  source.take = [&](const platform::AcceptedConnection& conn, FrontEndHost& host) -> int {
    auto pair = platform::MakeLinePair();
    if (!pair.ok()) {
      host.Log(host.TimeText() + " " + conn.peer.Text() + ": " + pair.status().ToString());
      platform::CloseDescriptor(conn.fd);
      return -1;
    }
    auto relay_pid = (*server)->StartRelay(conn.fd, pair->second, relay);
    // Both are closed here whether or not the relay started. If this process kept pair->second
    // open, the board's end would not see end of file once the relay is gone.
    platform::CloseDescriptor(conn.fd);
    platform::CloseDescriptor(pair->second);
    if (!relay_pid.ok()) {
      host.Log(host.TimeText() + " " + conn.peer.Text() + ": " + relay_pid.status().ToString());
      platform::CloseDescriptor(pair->first);
      return -1;
    }
    return pair->first;
  };
  return RunFrontEnd(settings, fs, source);
}

}  // namespace kite::frontend
