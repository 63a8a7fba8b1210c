// A board on fakes for session tests: the whole seam (platform::FakePlatform),
// the registry the subsystems under test fill, and sessions on it. Linked by
// tests only (kite_host_testing).
//
//   FakeBoard board;
//   RegisterSimpleCommands(board.registry);
//   auto s = board.NewSession(kControl);
//   board.Type("y\r");
//   board.registry.commands.Find(1)->run(*s, 1);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

#include "host/core/registry.h"
#include "host/core/session.h"
#include "host/core/startup.h"
#include "platform/fake/fake_platform.h"

namespace kite::host {

// In FakeBoard::Type's keys: no key; the caller waits a second there.
inline constexpr char kPause = '\xfe';

class FakeBoard {
 public:
  explicit FakeBoard(platform::LineKind kind = platform::LineKind::kFake) : fake(kind) {}

  // A session at `node` on the control file `control_text`, on port 1 with
  // its line opened at 2400 bps; nobody logged on yet, no board file open.
  std::unique_ptr<Session> NewSession(std::string_view control_text, int node = 1);

  // The caller types `keys`: each line (up to and with its "\r") `gap_ms`
  // after the one before, as a caller types after reading: keys waiting while
  // a screen is shown would be taken as that screen's keys. kPause waits a
  // second instead of 1 ms.
  void Type(std::string_view keys, int gap_ms = 1);

  platform::FakePlatform fake;
  HostRegistry registry;
};

// A test fixture on a FakeBoard, with the usual short names for its parts.
// `Base` is ::testing::Test or a ::testing::TestWithParam<...>.
template <typename Base = ::testing::Test>
class FakeBoardTest : public Base {
 protected:
  explicit FakeBoardTest(platform::LineKind kind = platform::LineKind::kFake) : board_(kind) {}

  FakeBoard board_;
  platform::FakeClock& clock_ = board_.fake.clock;
  platform::MemFileSystem& fs_ = board_.fake.fs;
  platform::ScriptedLine& line_ = board_.fake.line;
  platform::FakeConsole& console_ = board_.fake.console;
  platform::FakeSpeaker& speaker_ = board_.fake.speaker;
  platform::FakePasswordHasher& hasher_ = board_.fake.hasher;
  platform::Platform& platform_ = board_.fake.platform;
  HostRegistry& registry_ = board_.registry;
  std::unique_ptr<Session> s_;
};

// A fixture for whole runs of kite3 (RunKite3) on fakes, with nobody at the
// console; options_ are the test's to fill.
class FakeKite3Test : public ::testing::Test {
 protected:
  FakeKite3Test() { platform_.console = &console_; }

  platform::FakePlatform fake_;
  platform::FakeClock& clock_ = fake_.clock;
  platform::MemFileSystem& fs_ = fake_.fs;
  platform::ScriptedLine& line_ = fake_.line;
  platform::FakePasswordHasher& hasher_ = fake_.hasher;
  platform::FakePrinter& printer_ = fake_.printer;
  platform::Platform& platform_ = fake_.platform;
  platform::FakeConsole console_{false};
  RunOptions options_;
};

// Runs fn(s); true when the call ended on the way (the script ran dry, the
// carrier dropped, the caller logged off).
bool RunUntilEnded(Session& s, const std::function<void(Session&)>& fn);

}  // namespace kite::host
