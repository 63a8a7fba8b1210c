/*
 * Checks the scripted caller and the fake waiter together, on fake time that moves only when a
 * wait uses it. The line tests cover the ways a script ends a call or holds input back; the waiter
 * tests cover which source wakes a wait and how much time it costs.
 */
#include "platform/fake/scripted_line.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"

namespace kite::platform {
namespace {

// Stops at an idle gap or lost carrier as well as at the end of the script, so the result shows
// how far the caller got.
std::string ReadAll(ScriptedLine& line) {
  std::string s;
  while (auto c = line.TryRead()) s.push_back(static_cast<char>(*c));
  return s;
}

TEST(ScriptedLineTest, CarrierDropsAfterTheChosenByte) {
  ScriptedLine line;
  line.AddInput("abcdef");
  line.DropCarrierAfter(3);
  EXPECT_EQ(ReadAll(line), "abc");
  EXPECT_FALSE(line.Carrier());
  EXPECT_FALSE(line.Send(std::string_view("x")).ok());
  // A send refused for lack of carrier must leave no trace in the output.
  EXPECT_EQ(line.output(), "");
}

TEST(ScriptedLineTest, IdleGapsHoldInputBackUntilTimePasses) {
  FakeClock clock;
  FakeInputWaiter waiter(&clock);
  ScriptedLine line;
  line.AddInput("a");
  line.AddIdle(90000);
  line.AddInput("b");
  const WaitSet set{&line, nullptr};
  EXPECT_EQ(ReadAll(line), "a");
  EXPECT_FALSE(line.CharWaiting());
  // A wait shorter than the gap times out and uses up part of it.
  const int64_t t0 = clock.MonotonicMs();
  EXPECT_EQ(waiter.WaitAny(set, t0 + 60000), WaitResult::kTimeout);
  EXPECT_EQ(clock.MonotonicMs() - t0, 60000);
  // The deadline is 60000 ms away, but only 30000 of the gap remain, so the line wins.
  EXPECT_EQ(waiter.WaitAny(set, t0 + 120000), WaitResult::kLine);
  EXPECT_EQ(clock.MonotonicMs() - t0, 90000);  // woke when the caller typed
  EXPECT_EQ(ReadAll(line), "b");
}

TEST(ScriptedLineTest, EndOfScriptAndStalledOutput) {
  ScriptedLine line;
  line.AddInput("q");
  line.DropCarrierAtEnd();
  // The unread byte keeps the script from being at its end, so carrier is still up.
  EXPECT_TRUE(line.Carrier());
  EXPECT_EQ(ReadAll(line), "q");
  EXPECT_FALSE(line.Carrier());

  ScriptedLine stalled;
  stalled.FailSendAfter(2);
  EXPECT_TRUE(stalled.Send(std::string_view("1")).ok());
  EXPECT_TRUE(stalled.Send(std::string_view("2")).IsIOError());
  EXPECT_FALSE(stalled.Carrier());
  // Only the first send is recorded; the failing one adds nothing.
  EXPECT_EQ(stalled.output(), "1");
}

TEST(FakeInputWaiterTest, ConsoleKeysAndPlainDeadlines) {
  FakeClock clock;
  FakeInputWaiter waiter(&clock);
  FakeConsole console;
  const WaitSet set{nullptr, &console};
  EXPECT_EQ(waiter.WaitAny(set, clock.MonotonicMs() + 1000), WaitResult::kTimeout);
  EXPECT_EQ(waiter.waited_ms(), 1000);
  console.AddExtended(scan::kAltH);
  EXPECT_EQ(waiter.WaitAny(set, clock.MonotonicMs() + 1000), WaitResult::kConsole);
  // The key was already waiting, so the total stays at the 1000 ms of the first wait.
  EXPECT_EQ(waiter.waited_ms(), 1000);
  EXPECT_EQ(console.ReadKey(), (Key{0, scan::kAltH}));
  console.SetPresent(false);
  // A key queued on an absent console must not end the wait.
  console.AddKeys("x");
  EXPECT_EQ(waiter.WaitAny(set, clock.MonotonicMs() + 5), WaitResult::kTimeout);
}

// The fake keeps the real waiter's contract: a key that the carrier check
// brings in is seen before any time passes.
TEST(FakeInputWaiterTest, KeyReadDuringTheCarrierCheckWakesAtOnce) {
  FakeClock clock;
  FakeInputWaiter waiter(&clock);
  ScriptedLine line;
  line.AddInputAtCarrierCheck("k");
  EXPECT_EQ(waiter.WaitAny(WaitSet{&line, nullptr}, clock.MonotonicMs() + 60000),
            WaitResult::kLine);
  // Zero shows the key was noticed before the clock moved.
  EXPECT_EQ(waiter.waited_ms(), 0);
}

}  // namespace
}  // namespace kite::platform
