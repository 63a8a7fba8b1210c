// For the editor tests: the session output and input on a scripted caller
// with a fake clock (no console, no files).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/io/session_io.h"
#include "platform/fake/fake_platform.h"

namespace kite::host {

struct ScriptedCaller {
  ScriptedCaller() {
    platform = platform::Platform{};
    platform.clock = &clock;
    platform.line = &line;
    platform.waiter = &waiter;
    IoSettings settings;
    settings.port_speed = 2400;
    io = std::make_unique<SessionIo>(platform, settings, nullptr);
    EXPECT_TRUE(io->OpenPort().ok());
  }

  platform::FakePlatform fake;
  platform::FakeClock& clock = fake.clock;
  platform::FakeInputWaiter& waiter = fake.waiter;
  platform::ScriptedLine& line = fake.line;
  platform::Platform& platform = fake.platform;
  std::unique_ptr<SessionIo> io;
};

}  // namespace kite::host
