// The whole seam on fakes, for tests and in-process runs of whole programs:
//
//   platform::FakePlatform fake;
//   Session s(fake.platform, registry);   // every pointer set
//   fake.line.AddInput("JOHN SMITH\r");
//
// The members are public so that a test scripts the caller, the clock and the
// files directly. `platform` points at all of them but the spelling checker (a
// board without a dictionary, as on a machine that has none): a test that
// wants one sets `platform.spell = &its_checker`, and a test of a missing
// piece sets its pointer to null.
#pragma once

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/fake_password_hasher.h"
#include "platform/fake/fake_printer.h"
#include "platform/fake/fake_speaker.h"
#include "platform/fake/mem_file_system.h"
#include "platform/fake/recording_runner.h"
#include "platform/fake/scripted_line.h"
#include "platform/platform.h"

namespace kite::platform {

struct FakePlatform {
  explicit FakePlatform(LineKind kind = LineKind::kFake) : line(kind) {
    platform.fs = &fs;
    platform.clock = &clock;
    platform.runner = &runner;
    platform.line = &line;
    platform.console = &console;
    platform.waiter = &waiter;
    platform.speaker = &speaker;
    platform.hasher = &hasher;
    platform.printer = &printer;
  }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  FakeClock clock;
  MemFileSystem fs{&clock};
  RecordingRunner runner;
  ScriptedLine line;
  FakeConsole console{true};
  FakeInputWaiter waiter{&clock};
  FakeSpeaker speaker;
  FakePasswordHasher hasher;
  FakePrinter printer;
  Platform platform;
};

}  // namespace kite::platform
