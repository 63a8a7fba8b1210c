// The sysop's end of a node's console socket (what kite-console runs): the
// terminal put in raw mode, the node's screen copied to it and the sysop's
// keys to the node, until the sysop detaches or the node ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/status.h"

namespace kite::platform {

// Ctrl-] detaches (as telnet's escape does); the call goes on.
inline constexpr uint8_t kDetachKey = 0x1D;

// Attaches the terminal on `in_fd`/`out_fd` to the console socket at `path`.
// OK when the sysop detached or the node ended the call; NotFound when no
// node listens there; IOError otherwise.
Status AttachConsole(const std::string& path, int in_fd, int out_fd);

// Waits up to `timeout_ms` for a line typed on `in_fd` (the terminal in its
// normal mode); nullopt when none came (or the input ended: *eof).
std::optional<std::string> ReadLineWithin(int in_fd, int timeout_ms, bool* eof);

// Makes `folder` the current folder (the board folder every name is in).
Status ChangeToFolder(const std::string& folder);

// True when a process listens on the socket at `path`.
bool ConsoleListening(const std::string& path);

}  // namespace kite::platform
