/*
 * Sets up sessions on fake devices, scripts the caller's typing and reports whether a call ended
 * early.
 */
#include "host/testing/fake_board.h"

#include <gtest/gtest.h>

#include <string>

#include "host/io/session_ended.h"
#include "host/io/session_io.h"
#include "msgbase/config/control_file.h"

namespace kite::host {

std::unique_ptr<Session> FakeBoard::NewSession(std::string_view control_text, int node) {
  auto s = std::make_unique<Session>(fake.platform, registry);
  s->control = ParseControlFile(control_text);
  s->node = node;
  s->port = 1;
  IoSettings settings;
  settings.port_speed = 2400;
  s->set_io(std::make_unique<SessionIo>(fake.platform, settings, s.get()));
  Status open = s->io().OpenPort();
  // Records a test failure but does not stop; the session is returned even when the port did not
  // open.
  if (!open.ok()) ADD_FAILURE() << open.ToString();
  return s;
}

void FakeBoard::Type(std::string_view keys, int gap_ms) {
  size_t start = 0;
  while (start < keys.size()) {
    // Cuts after each return or pause mark. The return is sent with its line, the mark is left
    // out: "ab", kPause, "c" gives "ab", 1000 ms idle, "c", gap_ms idle.
    size_t end = keys.find_first_of(std::string("\r") + kPause, start);
    const bool pause = end != std::string_view::npos && keys[end] == kPause;
    end = end == std::string_view::npos ? keys.size() : end + 1;
    fake.line.AddInput(keys.substr(start, end - start - (pause ? 1 : 0)));
    fake.line.AddIdle(pause ? 1000 : gap_ms);
    start = end;
  }
}

bool RunUntilEnded(Session& s, const std::function<void(Session&)>& fn) {
  try {
    // Only SessionEnded is caught; other exceptions reach the test.
    fn(s);
  } catch (const SessionEnded&) {
    return true;
  }
  return false;
}

}  // namespace kite::host
